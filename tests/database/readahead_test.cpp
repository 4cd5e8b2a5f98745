// Adding with the tags read ahead on a second thread gives the database the
// adding thread alone gives: same songs, same order, same files on disk, also
// when the add is cancelled during the walk or in the middle; the second
// thread never outlives the add.

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>

#include "core/database/readahead.h"
#include "filltestutil.h"
#include "support/wavfiles.h"

using namespace filltest;
namespace fs = std::filesystem;

namespace {

int ThreadCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// Folders of songs with equal artists (their order in the database is then the
// order of adding), a WAV, an empty and a damaged MP3, and a FIFO named like one.
void MakeCollection(const std::string& root) {
  for (int d = 0; d < 4; ++d)
    for (int f = 0; f < 9; ++f)
      WriteMp3(root + "/Band " + std::to_string(d) + "/f" + std::to_string(f) + ".mp3",
               "Band " + std::to_string(d % 2), "Song " + std::to_string(f % 4));
  fs::create_directories(root + "/Band 0/deeper");
  testsupport::WriteToneWav(root + "/Band 0/deeper/tone.wav", 8000, 1, 0.1);
  testsupport::WriteAll(root + "/Band 1/empty.mp3", {});
  testsupport::WriteAll(root + "/Band 1/noise.mp3", testsupport::Bytes(3000, 0x55));
  ::mkfifo((root + "/Band 1/pipe.mp3").c_str(), 0644);
}

struct TRun {
  std::vector<TID3Tag> songs;  // file names relative to the collection
  std::map<std::string, std::pair<std::uintmax_t, TID3Tag>> files;  // size, tag as written
  int added = 0;
  bool busy = true;
};

// Adds a fresh copy of the collection; `cancelAt` (type, value) cancels there.
TRun AddCollection(bool readAhead, bool writeBack, int cancelType = -1, int cancelAt = -1) {
  TFillFixture f;
  const std::string root = f.Music("c");
  MakeCollection(root);
  f.db->SetReadAhead(readAhead);
  f.db->SetRenameAndMoveMP3s(writeBack);
  f.db->OnProgress = [&](TComponent*, int cur, int, int, int, TProgressType type, const std::string&) {
    if (type == cancelType && cur == cancelAt) f.db->CancelOperation();
  };
  f.messages.AnswerExt(0);
  TRun run;
  run.added = f.db->AddFolder(root, true);
  run.busy = f.db->Busy();
  for (int i = 0; i < f.db->Count(); ++i) {
    TID3Tag tag = f.db->Songs(i);
    tag.FileName = tag.FileName.substr(root.size());
    // The moment of adding differs between runs.
    EXPECT_GT(tag.AddTime, 0);
    tag.AddTime = 0;
    run.songs.push_back(tag);
  }
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      TID3Tag written;
      ReadID3Tag(e.path().string(), written, TReadID3TagOptions{});
      written.AddTime = 0;
      written.FileName.clear();
      run.files[e.path().string().substr(root.size())] = {e.file_size(), written};
    }
  return run;
}

void ExpectSame(const TRun& a, const TRun& b) {
  EXPECT_EQ(a.added, b.added);
  ASSERT_EQ(a.songs.size(), b.songs.size());
  for (std::size_t i = 0; i < a.songs.size(); ++i) EXPECT_EQ(a.songs[i], b.songs[i]) << i << " " << a.songs[i].FileName;
  ASSERT_EQ(a.files.size(), b.files.size());
  for (const auto& [name, file] : a.files) {
    ASSERT_TRUE(b.files.count(name)) << name;
    EXPECT_EQ(file.first, b.files.at(name).first) << name;
    EXPECT_EQ(file.second, b.files.at(name).second) << name;
  }
  EXPECT_FALSE(a.busy || b.busy);
}

}  // namespace

TEST(ReadAhead, SameSongsInTheSameOrderAsWithout) {
  REQUIRE_LAME();
  const int threads = ThreadCount();
  for (const bool writeBack : {true, false}) {
    SCOPED_TRACE(writeBack);
    const TRun on = AddCollection(true, writeBack), off = AddCollection(false, writeBack);
    ExpectSame(on, off);
    // 36 MP3s, the WAV, the empty and the damaged MP3; the FIFO is refused.
    EXPECT_EQ(on.added, 39);
    EXPECT_EQ(on.songs.size(), 39u);
  }
  EXPECT_EQ(ThreadCount(), threads);
}

TEST(ReadAhead, CancelledInTheMiddleOrDuringTheWalkAsWithout) {
  REQUIRE_LAME();
  const int threads = ThreadCount();
  // Cancelled while adding: the first 20 files are in.
  const TRun on = AddCollection(true, true, 6, 20), off = AddCollection(false, true, 6, 20);
  ExpectSame(on, off);
  EXPECT_EQ(on.added, 20);
  // Cancelled while walking (at the third folder): nothing is added.
  const TRun walkOn = AddCollection(true, true, 4, 2), walkOff = AddCollection(false, true, 4, 2);
  ExpectSame(walkOn, walkOff);
  EXPECT_EQ(walkOn.added, 0);
  EXPECT_EQ(ThreadCount(), threads);
}

TEST(ReadAhead, HandsOverInOrderAndStopsWhenLeftEarly) {
  REQUIRE_LAME();
  testsupport::TempDir dir;
  std::vector<std::string> keys;
  const std::size_t count = TSongReadAhead::kDepth * 3;
  for (std::size_t i = 0; i < count; ++i) {
    keys.push_back(dir.File("s" + std::to_string(i) + ".mp3"));
    WriteMp3(keys.back(), "A", "T" + std::to_string(i));
  }
  keys.push_back(dir.File("missing.mp3"));
  keys.push_back(":0000ABCD:/cd.mp3");  // a CD key is left to the caller
  const int threads = ThreadCount();
  {
    TSongReadAhead ahead(keys);
    for (std::size_t i = 0; i < count; i += 2) {  // every second one is skipped
      const auto song = ahead.Take(i);
      ASSERT_TRUE(song.has_value()) << i;
      EXPECT_EQ(song->Key, keys[i]);
      EXPECT_EQ(song->Tag.Title, "T" + std::to_string(i));
      EXPECT_TRUE(song->Regular);
    }
    const auto missing = ahead.Take(count);
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->Regular);
    EXPECT_FALSE(ahead.Take(count + 1).has_value());
    EXPECT_FALSE(ahead.Take(count + 2).has_value());  // past the end
  }
  // Left while the second thread waits for room in a full queue: it is woken and joined.
  for (int round = 0; round < 5; ++round) {
    TSongReadAhead ahead(keys);
    if (round % 2 == 1) {
      ASSERT_TRUE(ahead.Take(0).has_value());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(round));
  }
  EXPECT_EQ(ThreadCount(), threads);
}
