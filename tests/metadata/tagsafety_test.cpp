// Tag saves that die or starve half-way: a save killed at every write call in
// turn leaves the old file or the new one; a full disk at every write call
// leaves the old bytes and mode and says why; old tags whose sizes and flags lie
// never cost audio bytes; hard links and extended attributes survive rewrites.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "metadata/id3v1.h"
#include "metadata/id3v2header.h"
#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "support/mpegfixtures.h"
#include "platform/filerecovery.h"
#include "platform/filesync.h"
#include "support/audiofiles.h"
#include "support/testfiles.h"

using namespace fixtures;
using testsupport::ReadAll;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// Upper bound on the write calls probed; every loop below expects the save to finish before it.
constexpr int kMaxCalls = 400;

Bytes Audio() { return Frames(THeader{}, 417, 40); }

// Only the title varies: a short one fits in the old tag, a 3000-character one forces a rewrite.
TID3Tag Song(const std::string& title) {
  TID3Tag t;
  t.Title = title;
  t.Artist = "Nena";
  t.Album = "99 Luftballons";
  t.Year = "1983";
  t.Track = 3;
  t.Genre = 13;
  return t;
}

Bytes Mp3WithTags() {
  // 600 bytes of padding decide whether a new tag fits in place.
  Bytes file = ID3v2Tag({{"TIT2", {0, 'A', 'l', 't'}}, {"TPE1", {0, 'N', 'e', 'n', 'a'}}}, 600);
  Append(file, Audio());
  Append(file, ID3v1("Alt", "Nena", "Album", "1983", "", 3, 13));
  return file;
}

// Runs `save` in a child that dies at its n-th write call; true when it ran to its end.
bool RunKilledAt(int n, const std::function<void()>& save) {
  // A killed child runs no destructors or cleanup, like a crash; the hook is installed only in the
  // child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    int calls = 0;
    SetWriteCallHook([&](TWriteCall) {
      // SIGKILL cannot be caught, so the save stops exactly at its n-th write call.
      if (++calls == n) ::raise(SIGKILL);
      return true;
    });
    save();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // True only when the child was not killed, that is when the save made fewer than n write calls.
  return !WIFSIGNALED(status);
}

std::vector<std::string> OurFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".melvox-") != std::string::npos) out.push_back(e.path().string());
  return out;
}

// Makes our leftovers look as old as a crash long ago.
void AgeOurFiles(const std::string& folder) {
  // Sets access and modification time an hour back, because TidyFolder leaves young files alone.
  const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const auto& f : OurFiles(folder)) ::utimensat(AT_FDCWD, f.c_str(), old, 0);
}

struct TKillCase {
  std::string Name;
  std::function<void(const std::string& path)> Prepare;  // makes the old file
  std::function<void(const std::string& path)> Save;
  // The hard-link case shows old or new content only after the next run's tidying has restored the
  // backup.
  bool ReadsOldOrNewAtOnce = true;  // false: only after the next run's tidying
};

// Kills the save at every write call in turn; after each kill the file is the
// old one or the new one, and the next run leaves no file of ours behind.
void KillAtEveryWriteCall(const TKillCase& c) {
  SCOPED_TRACE(c.Name);
  testsupport::TempDir dir;
  // The hash of the case name gives each case its own file name.
  const std::string path = dir.File("song" + std::to_string(std::hash<std::string>{}(c.Name) % 1000) + ".mp3");
  c.Prepare(path);
  const Bytes oldBytes = ReadAll(path);
  c.Save(path);
  const Bytes newBytes = ReadAll(path);
  // A save that changed nothing could not tell old from new.
  ASSERT_NE(oldBytes, newBytes);
  int n = 1;
  for (; n < kMaxCalls; ++n) {
    // Each attempt starts from a fresh old file, so the kill at call n hits the same path every
    // time.
    c.Prepare(path);
    ASSERT_EQ(ReadAll(path), oldBytes);
    const bool finished = RunKilledAt(n, [&] { c.Save(path); });
    if (!c.ReadsOldOrNewAtOnce) {
      AgeOurFiles(dir.Path().string());
      // Tidying restores the backup left by an in-place rewrite before the content is checked.
      TidyFolder(dir.Path().string());
    }
    const Bytes now = ReadAll(path);
    EXPECT_TRUE(now == oldBytes || now == newBytes) << "killed at write call " << n;
    AgeOurFiles(dir.Path().string());
    // Tidying again proves no leftover of ours survives, whatever the kill left.
    TidyFolder(dir.Path().string());
    EXPECT_TRUE(OurFiles(dir.Path().string()).empty()) << "killed at write call " << n;
    if (finished) {
      // A save that finished must have written exactly what the unhooked run wrote.
      EXPECT_EQ(now, newBytes);
      break;
    }
  }
  // n above 1 shows the save made at least one write call; n below kMaxCalls shows it finished
  // within the bound.
  EXPECT_GT(n, 1);
  EXPECT_LT(n, kMaxCalls);
}

std::string MakeWmaWithTagAtEnd(const std::string& path) {
  // The static cache and folder mean ffmpeg runs once per process; every later call copies the
  // cached file.
  static std::string cached;
  static testsupport::TempDir cacheDir;
  if (cached.empty()) {
    const std::string made = cacheDir.File("source.wma");
    // A two-second stereo sine encoded as WMA; the tag is then saved at the end of it.
    testsupport::RunChecked("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 -ar 44100 "
                            "-c:a wmav2 -b:a 64k -metadata title=Alt " + testsupport::ShellQuote(made));
    EXPECT_TRUE(SaveID3Tag(made, Song("Alt"), false, true));
    cached = made;
  }
  fs::copy_file(cached, path, fs::copy_options::overwrite_existing);
  return path;
}

}  // namespace

TEST(TagSaveKill, EveryWriteCallLeavesOldOrNewFile) {
  const auto mp3 = [](const std::string& p) { WriteAll(p, Mp3WithTags()); };
  const auto wma = [](const std::string& p) { MakeWmaWithTagAtEnd(p); };
  const auto wav = [](const std::string& p) {
    // A RIFF header with form "WAVE", padded with filler bytes to 4000.
    Bytes riff = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E'};
    riff.resize(4000, 7);
    WriteAll(p, riff);
  };
  const std::string longTitle(3000, 'x');
  const std::vector<TKillCase> cases = {
      {"mp3 fits", mp3, [](const std::string& p) { SaveID3Tag(p, Song("Neu"), false, false); }},
      {"mp3 grows", mp3, [&](const std::string& p) { SaveID3Tag(p, Song(longTitle), false, false); }},
      {"mp3 tag at the end", mp3, [](const std::string& p) { SaveID3Tag(p, Song("Neu"), false, true); }},
      {"wma header in place", wma, [](const std::string& p) { SaveID3Tag(p, Song("Neu"), false, true); }},
      {"wma header grows", wma, [&](const std::string& p) { SaveID3Tag(p, Song(longTitle), false, true); }},
      {"wav", wav, [](const std::string& p) { SaveID3Tag(p, Song("Neu"), false, true); }},
      {"mp3 with a second link", [](const std::string& p) {
         // create_hard_link fails when the link exists, so the last attempt's link is removed
         // first.
         fs::remove(p + ".link");
         WriteAll(p, Mp3WithTags());
         fs::create_hard_link(p, p + ".link");
       },
       [&](const std::string& p) { SaveID3Tag(p, Song(longTitle), false, false); }, false},
  };
  for (const auto& c : cases) KillAtEveryWriteCall(c);
}

TEST(TagSaveKill, BackupOfAKilledInPlaceRewriteIsRestoredByTheNextSave) {
  testsupport::TempDir dir;
  const std::string path = dir.File("a.mp3"), link = dir.File("b.mp3");
  WriteAll(path, Mp3WithTags());
  fs::create_hard_link(path, link);
  const Bytes oldBytes = ReadAll(path);
  // Dies after the backup and some of the in-place writes.
  EXPECT_FALSE(RunKilledAt(4, [&] { SaveID3Tag(path, Song(std::string(3000, 'y')), false, false); }));
  ASSERT_FALSE(OurFiles(dir.Path().string()).empty());
  EXPECT_NE(ReadAll(path), oldBytes);
  // The backup is held by no one: restored at once, whatever its age.
  ASSERT_TRUE(SaveID3Tag(link, Song("Danach"), false, false));
  EXPECT_TRUE(OurFiles(dir.Path().string()).empty());
  EXPECT_EQ(ReadAll(path), ReadAll(link));
  TID3Tag back;
  ReadID3Tag(path, back, TReadID3TagOptions{});
  EXPECT_EQ(back.Title, "Danach");
  // The restore and the save keep the same inode, so both names still share it.
  EXPECT_EQ(fs::hard_link_count(path), 2u);
}

TEST(TagSaveDiskFull, EveryFailedWriteLeavesTheFileAndSaysWhy) {
  for (const bool grows : {false, true}) {
    testsupport::TempDir dir;
    const std::string path = dir.File("song.mp3");
    WriteAll(path, Mp3WithTags());
    ::chmod(path.c_str(), 0444);
    const Bytes oldBytes = ReadAll(path);
    const TID3Tag tag = Song(grows ? std::string(3000, 'z') : "Neu");
    int n = 1;
    for (; n < kMaxCalls; ++n) {
      int calls = 0;
      // The n-th write call reports failure, which the save reports as a full disk.
      SetWriteCallHook([&](TWriteCall) { return ++calls != n; });
      TTagSaveFailure failure;
      const bool saved = SaveID3Tag(path, tag, false, false, failure);
      // Resets the hook before the checks, so the reads below are not affected.
      SetWriteCallHook({});
      if (saved) break;
      EXPECT_EQ(failure, TTagSaveFailure::DiskFull) << n;
      EXPECT_EQ(ReadAll(path), oldBytes) << n;
      // The mode stays 0444 even though saving needs write access for a while.
      EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0444)) << n;
      EXPECT_TRUE(OurFiles(dir.Path().string()).empty()) << n;
    }
    EXPECT_GT(n, 1);
    EXPECT_LT(n, kMaxCalls);
  }
}

TEST(TagSaveReadOnly, FileInAFolderThatTakesNoNewFileKeepsItsMode) {
  // A read-only file in a folder that takes no new file: the save fails, and the mode is the old one.
  testsupport::TempDir dir;
  const fs::path folder = dir.Path() / "ro";
  fs::create_directory(folder);
  const std::string path = (folder / "song.mp3").string();
  WriteAll(path, Mp3WithTags());
  const Bytes oldBytes = ReadAll(path);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // As a user that owns the file but may not write in the folder.
    if (::geteuid() == 0) {
      // Root ignores folder permissions, so the child hands the file to uid 65534 and becomes that
      // user; exit 90 reports that this failed.
      if (::chown(path.c_str(), 65534, 65534) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
    } else {
      ::chmod(folder.c_str(), 0555);
    }
    ::chmod(path.c_str(), 0444);
    TTagSaveFailure failure;
    const bool saved = SaveID3Tag(path, Song(std::string(3000, 'r')), false, false, failure);
    struct stat st{};
    ::stat(path.c_str(), &st);
    ::_exit(saved ? 91 : (st.st_mode & 07777) != 0444 ? 92 : failure == TTagSaveFailure::FolderNotWritable ? 0 : 93);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAll(path), oldBytes);
}

TEST(TagSaveLyingTag, AudioBehindTheTagStaysByteIdentical) {
  const Bytes audio = Audio();
  struct TCase {
    std::string Name;
    Bytes Tag;
  };
  // The footer flag is set, but the tag has no footer.
  Bytes falseFooter = ID3v2Tag({{"TIT2", {0, 'A'}}}, 40, 4, kID3v2FlagFooter);
  Bytes intoAudio = ID3v2Tag({{"TIT2", {0, 'A'}}}, 40, 3);
  // The stored size claims 300 bytes more than the tag holds, reaching into the audio.
  PutSyncsafe32(intoAudio.data() + 6, static_cast<std::uint32_t>(intoAudio.size() - 10 + 300));
  // The extended-header flag is set; the first frame's four id bytes stand where its size is read,
  // giving 127.
  Bytes lyingExtended = ID3v2Tag({{std::string("\0\0\0\x7F", 4), {}}, {"TIT2", {0, 'A'}}}, 40, 3, kID3v2FlagExtended);
  Bytes unsyncIntoAudio = ID3v2Tag({{"TIT2", {0, 'A'}}}, 40, 3, kID3v2FlagUnsync);
  PutSyncsafe32(unsyncIntoAudio.data() + 6, static_cast<std::uint32_t>(unsyncIntoAudio.size() - 10 + 300));
  const std::vector<TCase> cases = {{"false footer flag", falseFooter},
                                    {"size reaching into the audio", intoAudio},
                                    {"extended header that lies", lyingExtended},
                                    {"unsynchronised, size into the audio", unsyncIntoAudio}};
  for (const auto& c : cases) {
    // Sizes 1 and 30 fit the old tag; 2000 does not and forces a move.
    for (const std::size_t titleSize : {std::size_t{1}, std::size_t{30}, std::size_t{2000}}) {
      SCOPED_TRACE(c.Name + ", title of " + std::to_string(titleSize));
      testsupport::TempDir dir;
      const std::string path = dir.File("lie.mp3");
      Bytes file = c.Tag;
      Append(file, audio);
      WriteAll(path, file);
      ASSERT_TRUE(SaveID3Tag(path, Song(std::string(titleSize, 't')), false, false));
      const Bytes now = ReadAll(path);
      ASSERT_GE(now.size(), audio.size() + kID3v1Size);
      // The audio.size() bytes in front of the trailing ID3v1 tag must equal the original audio.
      EXPECT_EQ(Bytes(now.end() - kID3v1Size - static_cast<std::ptrdiff_t>(audio.size()), now.end() - kID3v1Size),
                audio);
      TID3Tag back;
      TReadID3TagOptions options;
      options.CleanOption = false;
      ReadID3Tag(path, back, options);
      EXPECT_EQ(back.Title, std::string(titleSize, 't'));
    }
  }
}

TEST(TagSaveLinks, RewriteKeepsHardLinksInodeAndExtendedAttributes) {
  testsupport::TempDir dir;
  const std::string path = dir.File("a.mp3"), link = dir.File("b.mp3"), single = dir.File("c.mp3");
  WriteAll(path, Mp3WithTags());
  WriteAll(single, Mp3WithTags());
  fs::create_hard_link(path, link);
  // Extended attributes may be unsupported by the file system; they are checked only when both
  // writes worked.
  const bool xattrs = ::setxattr(path.c_str(), "user.melvox.test", "wert", 4, 0) == 0 &&
                      ::setxattr(single.c_str(), "user.melvox.test", "wert", 4, 0) == 0;
  struct stat before{};
  ::stat(path.c_str(), &before);
  // Saving through the link must rewrite in place to keep the inode; the single file checks that
  // attributes survive too.
  const std::string title(3000, 'g');  // grows the tag: the audio moves
  ASSERT_TRUE(SaveID3Tag(link, Song(title), false, false));
  ASSERT_TRUE(SaveID3Tag(single, Song(title), false, false));
  struct stat after{};
  ::stat(path.c_str(), &after);
  // Same inode and two links: the rewrite did not replace the file under the other name.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(ReadAll(path), ReadAll(link));
  EXPECT_EQ(ReadAll(path), ReadAll(single));
  TID3Tag back;
  ReadID3Tag(path, back, TReadID3TagOptions{});
  EXPECT_EQ(back.Title, title);
  EXPECT_TRUE(OurFiles(dir.Path().string()).empty());
  if (xattrs) {
    for (const auto& f : {path, single}) {
      char value[16] = {};
      EXPECT_EQ(::getxattr(f.c_str(), "user.melvox.test", value, sizeof value), 4) << f;
      EXPECT_STREQ(value, "wert");
    }
  }
}

TEST(TagSaveReasons, EachFailureNamesItsReasonInGerman) {
  testsupport::TempDir dir;
  TTagSaveFailure failure;
  EXPECT_FALSE(SaveID3Tag(dir.File("fehlt.mp3"), Song("x"), false, false, failure));
  EXPECT_EQ(failure, TTagSaveFailure::FileMissing);
  EXPECT_FALSE(SaveID3Tag(dir.Path().string(), Song("x"), false, false, failure));
  EXPECT_EQ(failure, TTagSaveFailure::NotRegularFile);
  const std::string fifo = dir.File("pipe.mp3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A FIFO is refused as not a regular file.
  EXPECT_FALSE(SaveID3Tag(fifo, Song("x"), false, false, failure));
  EXPECT_EQ(failure, TTagSaveFailure::NotRegularFile);
  const std::string path = dir.File("ok.mp3");
  WriteAll(path, Mp3WithTags());
  EXPECT_TRUE(SaveID3Tag(path, Song("x"), false, false, failure));
  EXPECT_EQ(failure, TTagSaveFailure::None);
  // Walks every value from FileMissing to Internal, so these values must stay contiguous.
  for (int f = static_cast<int>(TTagSaveFailure::FileMissing); f <= static_cast<int>(TTagSaveFailure::Internal); ++f)
    EXPECT_FALSE(TagSaveFailureText(static_cast<TTagSaveFailure>(f)).empty()) << f;

  // A read that ends in the reset record hands its reason to the caller.
  TTagReadFailure readFailure = TTagReadFailure::Internal;
  TReadID3TagOptions options;
  options.Failure = &readFailure;
  TID3Tag tag;
  ReadID3Tag(fifo, tag, options);
  EXPECT_EQ(readFailure, TTagReadFailure::OpenFailed);
  EXPECT_FALSE(TagReadFailureText(readFailure).empty());
  // A successful read resets the reason to None.
  ReadID3Tag(path, tag, options);
  EXPECT_EQ(readFailure, TTagReadFailure::None);
  EXPECT_EQ(tag.Title, "x");
}

TEST(FolderTidying, LeavesYoungFilesAndFilesHeldOpenAlone) {
  testsupport::TempDir dir;
  const std::string folder = dir.Path().string();
  WriteAll(dir.File("song.mp3"), {1, 2, 3});
  const std::string young = dir.File(".song.mp3.melvox-abc123");
  const std::string stale = dir.File(".song.mp3.melvox-def456");
  const std::string held = dir.File(".song.mp3.melvox-ghi789");
  const std::string foreign = dir.File(".song.mp3.other-abc123");
  for (const auto& f : {young, stale, held, foreign}) WriteAll(f, {9});
  // Ten minutes old counts as stale; the young file keeps its fresh time.
  const timespec old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
  for (const auto& f : {stale, held, foreign}) ::utimensat(AT_FDCWD, f.c_str(), old, 0);
  const int fd = ::open(held.c_str(), O_RDONLY);
  // Only the stale file goes: the young one, the one held open and the one with a foreign name
  // stay.
  EXPECT_EQ(TidyFolder(folder), 1);
  EXPECT_TRUE(fs::exists(young));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(foreign));
  ::close(fd);
  // Once closed, the held file is stale and removed, and the song file is left untouched.
  EXPECT_EQ(TidyFolder(folder), 1);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_EQ(ReadAll(dir.File("song.mp3")), (Bytes{1, 2, 3}));
}
