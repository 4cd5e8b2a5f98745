// Grouped tag saves and their undo journal: a tag that is already there is
// never written; a journal survives every cut and damage up to the tear; a
// group killed at any write call, or dropped between its writes and its flush,
// leaves every file old or new after recovery, with the audio untouched.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "metadata/id3v1.h"
#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "metadata/tagwritebatch.h"
#include "metadata/writejournal.h"
#include "support/mpegfixtures.h"
#include "platform/filesync.h"
#include "support/testfiles.h"

using namespace fixtures;
using testsupport::ReadAll;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 6;

Bytes Audio(int n) { return Frames(THeader{}, 417, 20 + static_cast<std::size_t>(n)); }

Bytes OldFile(int n) {
  Bytes file = ID3v2Tag({{"TIT2", {0, 'A', 'l', 't'}}}, 2000);
  Append(file, Audio(n));
  Append(file, ID3v1("Alt", "Nena", "Album", "1983", "", 3, 13));
  return file;
}

TID3Tag Song(const std::string& title) {
  TID3Tag t;
  t.Title = title;
  t.Artist = "Nena";
  t.Album = "Fragezeichen";
  t.Year = "1984";
  t.Track = 2;
  t.Genre = 13;
  return t;
}

// Counts the file layer's calls while it lives.
struct TCallCount {
  std::map<TFileCall, int> calls;
  TCallCount() {
    SetFileCallObserver([this](TFileCall c) { ++calls[c]; });
  }
  ~TCallCount() { SetFileCallObserver({}); }
  int operator[](TFileCall c) { return calls[c]; }
};

bool Holds(const Bytes& file, const Bytes& part) {
  return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

// A folder of songs, the files as they are before and as one save makes them.
struct TSongs {
  testsupport::TempDir dir;
  std::string journals = dir.File("data");
  std::vector<std::string> paths;
  std::vector<Bytes> before, after;
  // `grow`: every other tag outgrows its padding (a new file beside it).
  explicit TSongs(bool grow, int files = kFiles) {
    fs::create_directories(journals);
    for (int n = 0; n < files; ++n) {
      paths.push_back(dir.File("song" + std::to_string(n) + ".mp3"));
      before.push_back(OldFile(n));
      WriteAll(paths.back(), before.back());
      EXPECT_TRUE(SaveID3Tag(paths.back(), TagOf(n, grow), false, false));
      after.push_back(ReadAll(paths.back()));
      WriteAll(paths.back(), before.back());
    }
  }
  static TID3Tag TagOf(int n, bool grow) {
    return Song((grow && n % 2 == 1 ? std::string(3000, 'x') : "Neu ") + std::to_string(n));
  }
  void SaveAllInBatch(bool grow) {
    TTagWriteBatch batch(journals);
    for (std::size_t n = 0; n < paths.size(); ++n) SaveID3Tag(paths[n], TagOf(static_cast<int>(n), grow), false, false);
  }
  // Every file is its old or its new version, its audio untouched, and no file of ours is left.
  void ExpectWhole(const std::string& where) {
    for (std::size_t n = 0; n < paths.size(); ++n) {
      const Bytes now = ReadAll(paths[n]);
      EXPECT_TRUE(now == before[n] || now == after[n]) << where << " Datei " << n;
      EXPECT_TRUE(Holds(now, Audio(static_cast<int>(n)))) << where << " Datei " << n;
    }
    for (const auto& e : fs::directory_iterator(dir.Path()))
      EXPECT_EQ(e.path().filename().string().find(".melvox-"), std::string::npos) << where << " " << e.path();
    for (const auto& e : fs::directory_iterator(journals)) ADD_FAILURE() << where << " " << e.path();
  }
};

// Runs `work` in a child; returns true when it ran to its end.
bool InChild(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<TJournalEntry> SampleEntries() {
  TJournalEntry a;
  a.Path = "/musik/ä.mp3";
  a.Device = 12;
  a.Inode = 345678901234ull;
  a.OldSize = 5000;
  a.NewSize = 5100;
  a.Offset = 10;
  a.OldBytes = {1, 2, 3, 0, 255};
  a.NewLength = 7;
  a.NewChecksum = 0xDEADBEEF;
  TJournalEntry b;
  b.Kind = TJournalEntry::TKind::Rename;
  b.Path = "/musik/b.mp3";
  b.Other = "/musik/.b.mp3.melvox-1-abcdef";
  TJournalEntry c;
  c.Kind = TJournalEntry::TKind::Move;
  c.Path = "/musik/alt.mp3";
  c.Other = "/musik/neu.mp3";
  c.Database = "/daten/db.mxdb";
  return {a, b, c};
}

}  // namespace

TEST(TagSaveUnchanged, SameTagIsNeverOpenedForWriting) {
  for (const bool atEnd : {false, true}) {
    testsupport::TempDir dir;
    const std::string path = dir.File("song.mp3");
    Bytes file = Audio(0);
    Append(file, ID3v1("Alt", "Nena", "Album", "1983", "", 3, 13));
    WriteAll(path, file);
    ASSERT_TRUE(SaveID3Tag(path, Song("Gleich"), false, atEnd));
    struct stat first{};
    ASSERT_EQ(::stat(path.c_str(), &first), 0);
    const Bytes saved = ReadAll(path);
    ::sleep(0);
    for (const bool batched : {false, true}) {
      TCallCount count;
      {
        std::optional<TTagWriteBatch> batch;
        if (batched) batch.emplace(dir.File("data"));
        ASSERT_TRUE(SaveID3Tag(path, Song("Gleich"), false, atEnd));
      }
      EXPECT_EQ(count[TFileCall::OpenForWrite], 0) << atEnd << batched;
      EXPECT_EQ(count[TFileCall::SyncFile] + count[TFileCall::SyncFileSystem], 0) << atEnd << batched;
      struct stat now{};
      ASSERT_EQ(::stat(path.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, first.st_ino);
      EXPECT_EQ(now.st_mtim.tv_sec, first.st_mtim.tv_sec);
      EXPECT_EQ(now.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
      EXPECT_EQ(ReadAll(path), saved);
    }
    // A changed field is written.
    TCallCount count;
    ASSERT_TRUE(SaveID3Tag(path, Song("Anders"), false, atEnd));
    EXPECT_GE(count[TFileCall::OpenForWrite], 1);
    TID3Tag back;
    ReadID3Tag(path, back, TReadID3TagOptions{});
    EXPECT_EQ(back.Title, "Anders");
  }
}

TEST(TagWriteBatch, GroupWritesTheSameBytesWithOneJournalFlushAndOneSyncfs) {
  for (const bool grow : {false, true}) {
    TSongs s(grow);
    TCallCount count;
    s.SaveAllInBatch(grow);
    for (std::size_t n = 0; n < s.paths.size(); ++n) EXPECT_EQ(ReadAll(s.paths[n]), s.after[n]) << grow << n;
    // The journal's flushes (its creation and its entries, with its folder once), one syncfs,
    // and another after the renames.
    EXPECT_LE(count[TFileCall::SyncFile], 2) << grow;
    EXPECT_EQ(count[TFileCall::SyncFileSystem], grow ? 2 : 1) << grow;
    EXPECT_LE(count[TFileCall::SyncFolder], 1) << grow;
    s.ExpectWhole("fertig");
  }
}

TEST(TagWriteBatch, SecondSaveOfAFileInTheGroupSeesTheFirst) {
  TSongs s(false);
  {
    TTagWriteBatch batch(s.journals);
    ASSERT_TRUE(SaveID3Tag(s.paths[0], Song("Eins"), false, false));
    ASSERT_TRUE(SaveID3Tag(s.paths[0], Song("Zwei"), false, false));
    // A file changed behind the batch's back is left alone.
    ASSERT_TRUE(SaveID3Tag(s.paths[1], Song("Drei"), false, false));
    WriteAll(s.paths[1], s.after[1]);
    EXPECT_FALSE(batch.Flush());
    EXPECT_EQ(batch.FailedWrites(), 1);
  }
  TID3Tag back;
  ReadID3Tag(s.paths[0], back, TReadID3TagOptions{});
  EXPECT_EQ(back.Title, "Zwei");
  EXPECT_EQ(ReadAll(s.paths[1]), s.after[1]);
}

TEST(WriteJournal, RoundTripAndEveryCutOrDamageEndsAtTheTear) {
  const auto entries = SampleEntries();
  const Bytes bytes = EncodeJournal(entries);
  EXPECT_EQ(DecodeJournal(bytes), entries);
  std::vector<std::size_t> ends;  // where each entry ends
  std::size_t at = kJournalMagicSize;
  for (const auto& e : entries) ends.push_back(at += EncodeJournalEntry(e).size());
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    const auto got = DecodeJournal(std::span(bytes.data(), cut));
    const auto whole = static_cast<std::size_t>(std::count_if(ends.begin(), ends.end(), [&](std::size_t e) { return e <= cut; }));
    ASSERT_EQ(got.size(), whole) << cut;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), entries.begin())) << cut;
  }
  for (std::size_t flip = 0; flip < bytes.size(); ++flip) {
    Bytes damaged = bytes;
    damaged[flip] ^= 0x10;
    const auto got = DecodeJournal(damaged);
    const auto before = static_cast<std::size_t>(std::count_if(ends.begin(), ends.end(), [&](std::size_t e) { return e <= flip; }));
    EXPECT_EQ(got.size(), flip < kJournalMagicSize ? 0 : before) << flip;
  }
}

TEST(WriteJournalRecovery, JournalCutAtEveryByteLeavesOldFilesAndGoes) {
  TSongs s(false, 3);
  // The journal a group writes first, made by a child that stops before its first write in place.
  ASSERT_FALSE(InChild([&] {
    SetFileCallObserver([](TFileCall c) {
      if (c == TFileCall::OpenForWrite) {
        static int opens = 0;
        if (++opens == 2) ::_exit(3);  // the journal is the first one opened
      }
    });
    s.SaveAllInBatch(false);
  }));
  std::string journal;
  for (const auto& e : fs::directory_iterator(s.journals)) journal = e.path().string();
  ASSERT_FALSE(journal.empty());
  const Bytes full = ReadAll(journal);
  ASSERT_EQ(DecodeJournal(full).size(), static_cast<std::size_t>(2 * 3));  // ID3v2 and ID3v1 regions
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    WriteAll(journal, Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
    EXPECT_EQ(RecoverWriteJournals(s.journals), 0) << cut;
    EXPECT_FALSE(fs::exists(journal)) << cut;
    for (std::size_t n = 0; n < s.paths.size(); ++n) ASSERT_EQ(ReadAll(s.paths[n]), s.before[n]) << cut;
  }
  // The whole journal over files written not at all, wholly, or half.
  for (std::size_t n = 0; n < s.paths.size(); ++n) {
    Bytes now = n % 3 == 1 ? s.after[n] : s.before[n];
    if (n % 3 == 2) std::copy(s.after[n].begin(), s.after[n].begin() + 60, now.begin());
    WriteAll(s.paths[n], now);
  }
  for (int twice = 0; twice < 2; ++twice) {
    WriteAll(journal, full);
    EXPECT_EQ(RecoverWriteJournals(s.journals), twice == 0 ? 1 : 0);
    for (std::size_t n = 0; n < s.paths.size(); ++n)
      EXPECT_EQ(ReadAll(s.paths[n]), n % 3 == 1 ? s.after[n] : s.before[n]) << n;
  }
}

TEST(WriteJournalRecovery, KilledAtEveryWriteCallOfAGroupLeavesOldOrNew) {
  for (const bool grow : {false, true}) {
    TSongs s(grow);
    bool finished = false;
    for (int n = 1; !finished && n < 200; ++n) {
      for (std::size_t k = 0; k < s.paths.size(); ++k) WriteAll(s.paths[k], s.before[k]);
      finished = InChild([&] {
        int calls = 0;
        SetWriteCallHook([&](TWriteCall) {
          if (++calls == n) ::raise(SIGKILL);
          return true;
        });
        s.SaveAllInBatch(grow);
      });
      RecoverWriteJournals(s.journals);
      s.ExpectWhole("Abbruch bei Aufruf " + std::to_string(n) + (grow ? " (neue Dateien)" : ""));
    }
    EXPECT_TRUE(finished);
  }
}

TEST(WriteJournalRecovery, DroppedBetweenWritesAndSyncKeepsCompleteNewBytes) {
  TSongs s(true);
  ASSERT_FALSE(InChild([&] {
    SetFileCallObserver([](TFileCall c) {
      if (c == TFileCall::SyncFileSystem) ::_exit(4);
    });
    s.SaveAllInBatch(true);
  }));
  // In-place regions are complete: kept; new files beside were not renamed yet: removed.
  const int repaired = RecoverWriteJournals(s.journals);
  EXPECT_EQ(repaired, kFiles / 2);
  for (std::size_t n = 0; n < s.paths.size(); ++n)
    EXPECT_EQ(ReadAll(s.paths[n]), n % 2 == 1 ? s.before[n] : s.after[n]) << n;
  s.ExpectWhole("vor syncfs");
  EXPECT_EQ(RecoverWriteJournals(s.journals), -1);
}
