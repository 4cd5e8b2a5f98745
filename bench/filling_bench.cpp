// Filling the database: adding a generated collection of 5000 MP3 files
// (add-folder) and a no-change update of it, against reading the same files'
// tags alone (ReadID3Tag), and ScanFolder against `find` listing the same tree.
// Whole-program timings, medians of several passes on a warm page cache; the
// tree is made once into /tmp/melvox-fillbench from one short lame file, each
// copy with its own ID3v1 tag. Prints ratios, never a verdict.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/database/musicdatabase.h"
#include "metadata/id3v1.h"
#include "metadata/readid3tag.h"
#include "platform/testruntime.h"
#include "testing/scriptedmessages.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 50;
// 50 folders of 100 files: 5000 files in all.
constexpr int kFilesPerFolder = 100;
// With five passes the median is the third-sorted value.
constexpr int kPasses = 5;
constexpr const char* kRoot = "/tmp/melvox-fillbench";
// The mark is written last, so its presence means the tree is complete; a new mark name forces a
// rebuild.
constexpr const char* kReadyMark = "ready-1";

std::string Tree() { return std::string(kRoot) + "/tree"; }

bool MakeTree() {
  if (fs::exists(std::string(kRoot) + "/" + kReadyMark)) return true;
  // A tree without the mark may be partial, so it is wiped and made from scratch.
  fs::remove_all(kRoot);
  fs::create_directories(Tree());
  const std::string wav = std::string(kRoot) + "/t.wav", mp3 = std::string(kRoot) + "/t.mp3";
  // One 1-second tone is encoded once; every copy shares these audio bytes and differs only in its
  // tag.
  const std::string cmd = "sox -n -r 44100 -c 2 " + wav + " synth 1 sine 440 && lame --quiet -b 128 " + wav + " " + mp3;
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(mp3, std::ios::binary);
  const std::vector<char> audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (int d = 0; d < kFolders; ++d) {
    const std::string folder = Tree() + "/Artist " + std::to_string(d);
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      TID3Tag tag;
      tag.Artist = "Artist Number " + std::to_string(d);
      tag.Title = "Song Title " + std::to_string(f);
      // Album cycles through 7 values, year through 1960 to 2009, genre through 0 to 79.
      tag.Album = "Album " + std::to_string(f % 7);
      tag.Year = std::to_string(1960 + f % 50);
      tag.Genre = static_cast<std::uint8_t>(f % 80);
      const auto v1 = EncodeID3v1(tag);
      std::ofstream out(folder + "/track " + std::to_string(f) + ".mp3", std::ios::binary);
      out.write(audio.data(), static_cast<std::streamsize>(audio.size()));
      // The ID3v1 tag goes after the audio, at the end of the file.
      out.write(reinterpret_cast<const char*>(v1.data()), static_cast<std::streamsize>(v1.size()));
    }
  }
  std::ofstream(std::string(kRoot) + "/" + kReadyMark) << "ok";
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double TimeMs(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// runtime and messages are declared before db because db's initializer takes them and members are
// built in declaration order.
struct TBenchDb {
  TTestRuntime runtime;
  TScriptedMessages messages;
  TMusicDatabase db{nullptr, runtime, messages};
  TBenchDb() {
    db.SetAsynchronous(false);
    db.SetRenameAndMoveMP3s(false);  // the tree stays as it is between passes
  }
};

}  // namespace

int main() {
  if (!MakeTree()) {
    std::fprintf(stderr, "Kann die Testsammlung nicht erzeugen (sox und lame nötig).\n");
    return 1;
  }
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(Tree()))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::printf("Sammlung: %zu Dateien in %d Ordnern\n", files.size(), kFolders);

  std::vector<double> read, add, update, scan, find;
  for (int pass = 0; pass < kPasses; ++pass) {
    read.push_back(TimeMs([&] {
      TID3Tag tag;
      for (const auto& f : files) ReadID3Tag(f, tag, TReadID3TagOptions{});
    }));
    // A fresh database each pass, so every add starts from empty.
    TBenchDb b;
    // An answer is queued before each of the add and the update.
    b.messages.AnswerExt(0);
    add.push_back(TimeMs([&] { b.db.AddFolder(Tree(), true); }));
    // A shortfall is reported but the timing is kept.
    if (b.db.Count() != static_cast<int>(files.size())) std::fprintf(stderr, "nur %d Songs aufgenommen\n", b.db.Count());
    b.messages.AnswerExt(0);
    update.push_back(TimeMs([&] { b.db.UpdateDatabase(false); }));
    // ScanFolder runs on its own empty database, so the filled one does not influence it.
    TBenchDb empty;
    scan.push_back(TimeMs([&] {
      TDbStringList found;
      empty.db.ScanFolder(Tree(), found, true);
    }));
    // Runs through the shell, so its time includes starting the shell and find; the listing is
    // discarded.
    find.push_back(TimeMs([&] { (void)std::system(("find " + Tree() + " -type f > /dev/null").c_str()); }));
  }
  const double r = Median(read), a = Median(add), u = Median(update), s = Median(scan), f = Median(find);
  std::printf("ReadID3Tag allein:        %8.1f ms\n", r);
  std::printf("add-folder (AddFolder):   %8.1f ms  Verhältnis zu ReadID3Tag %.2f\n", a, a / r);
  std::printf("update ohne Änderung:     %8.1f ms  Verhältnis zu ReadID3Tag %.2f\n", u, u / r);
  std::printf("ScanFolder:               %8.1f ms\n", s);
  std::printf("find -type f:             %8.1f ms  Verhältnis ScanFolder/find %.2f\n", f, s / f);
  return 0;
}
