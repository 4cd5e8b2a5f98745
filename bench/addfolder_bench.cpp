// Adding a tagged collection with the default settings (the tag written back
// on adding): 5000 generated MP3 files of about 40 KB with a padded ID3v2 tag as
// taggers write it, against TagLib reading the same files. Also: a second add
// of the written files (nothing to write), the flushes per 1000 files written,
// and a slow disk (each flush sleeping 10 ms) against a normal one. Medians of
// several passes on a warm page cache, each add over a fresh copy of the tree.
// Prints figures and ratios, never a verdict.

#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/database/musicdatabase.h"
#include "metadata/id3v1.h"
#include "platform/filesync.h"
#include "platform/testruntime.h"
#include "testing/scriptedmessages.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kPasses = 3;
constexpr const char* kRoot = "/tmp/melvox-addbench";
constexpr const char* kReadyMark = "ready-1";

std::string Original() { return std::string(kRoot) + "/original"; }
std::string Copy() { return std::string(kRoot) + "/copy"; }

void PutFrame(std::vector<char>& tag, const char* id, const std::string& text) {
  const std::uint32_t size = static_cast<std::uint32_t>(text.size() + 1);
  tag.insert(tag.end(), id, id + 4);
  for (int s = 21; s >= 0; s -= 7) tag.push_back(static_cast<char>((size >> s) & 0x7F));
  tag.push_back(0);
  tag.push_back(0);
  tag.push_back(3);  // UTF-8
  tag.insert(tag.end(), text.begin(), text.end());
}

// An ID3v2.4 tag with 1 KiB padding, as common taggers write it.
std::vector<char> TaggerTag(int d, int f) {
  std::vector<char> frames;
  PutFrame(frames, "TIT2", "Song Title " + std::to_string(f));
  PutFrame(frames, "TPE1", "Artist Number " + std::to_string(d));
  PutFrame(frames, "TALB", "Album " + std::to_string(f % 7));
  PutFrame(frames, "TDRC", std::to_string(1960 + f % 50));
  PutFrame(frames, "TRCK", std::to_string(f % 20 + 1));
  frames.resize(frames.size() + 1024, 0);
  std::vector<char> tag{'I', 'D', '3', 4, 0, 0};
  const auto size = static_cast<std::uint32_t>(frames.size());
  for (int s = 21; s >= 0; s -= 7) tag.push_back(static_cast<char>((size >> s) & 0x7F));
  tag.insert(tag.end(), frames.begin(), frames.end());
  return tag;
}

bool MakeTree() {
  if (fs::exists(std::string(kRoot) + "/" + kReadyMark)) return true;
  fs::remove_all(kRoot);
  fs::create_directories(Original());
  const std::string wav = std::string(kRoot) + "/t.wav", mp3 = std::string(kRoot) + "/t.mp3";
  const std::string cmd =
      "sox -n -r 44100 -c 2 " + wav + " synth 2.5 sine 440 && lame --quiet -b 128 " + wav + " " + mp3;
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(mp3, std::ios::binary);
  const std::vector<char> audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (int d = 0; d < kFolders; ++d) {
    const std::string folder = Original() + "/Artist " + std::to_string(d);
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      const auto tag = TaggerTag(d, f);
      std::ofstream out(folder + "/track " + std::to_string(f) + ".mp3", std::ios::binary);
      out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
      out.write(audio.data(), static_cast<std::streamsize>(audio.size()));
    }
  }
  std::ofstream(std::string(kRoot) + "/" + kReadyMark) << "ok";
  return true;
}

std::vector<std::string> FilesOf(const std::string& tree) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(tree))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// A collection is at rest on the disk: the copy's own dirty pages are written
// out before anything is timed, or the first sync of an add would pay for them.
void FreshCopy() {
  fs::remove_all(Copy());
  fs::copy(Original(), Copy(), fs::copy_options::recursive);
  ::sync();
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

std::size_t TagLibRead(const std::vector<std::string>& files) {
  std::size_t sum = 0;
  for (const auto& f : files) {
    TagLib::MPEG::File file(f.c_str(), true, TagLib::AudioProperties::Average);
    if (const TagLib::Tag* tag = file.tag()) sum += tag->title().size() + tag->artist().size() + tag->album().size();
    if (const TagLib::AudioProperties* p = file.audioProperties()) sum += static_cast<std::size_t>(p->bitrate());
  }
  return sum;
}

// add-folder of the copy with the default settings into a new database.
double AddFolder() {
  TTestRuntime runtime;
  TScriptedMessages messages;
  TMusicDatabase db{nullptr, runtime, messages};
  db.SetAsynchronous(false);
  messages.AnswerExt(0);
  const double ms = TimeMs([&] { db.AddFolder(Copy(), true); });
  if (db.Count() != kFolders * kFilesPerFolder) std::fprintf(stderr, "nur %d Songs aufgenommen\n", db.Count());
  return ms;
}

}  // namespace

int main() {
  if (!MakeTree()) {
    std::fprintf(stderr, "Kann die Testsammlung nicht erzeugen (sox und lame nötig).\n");
    return 1;
  }
  // The journals go into a data folder of their own.
  ::setenv("XDG_DATA_HOME", (std::string(kRoot) + "/share").c_str(), 1);
  const std::size_t count = FilesOf(Original()).size();
  std::printf("Sammlung: %zu Dateien in %d Ordnern\n", count, kFolders);

  // Syncs are made on a second thread too.
  std::atomic<int> syncs = 0, opens = 0;
  std::atomic<bool> slow = false;
  SetFileCallObserver([&](TFileCall c) {
    if (c == TFileCall::OpenForWrite) {
      ++opens;
      return;
    }
    ++syncs;
    if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });

  std::vector<double> taglib, add, again, slowAdd;
  int syncsPerAdd = 0, opensAgain = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    FreshCopy();
    const auto files = FilesOf(Copy());
    TagLibRead(files);  // warm
    taglib.push_back(TimeMs([&] { TagLibRead(files); }));
    syncs = 0;
    add.push_back(AddFolder());
    syncsPerAdd = syncs;
    opens = 0;
    again.push_back(AddFolder());
    opensAgain = opens;
    FreshCopy();
    slow = true;
    slowAdd.push_back(AddFolder());
    slow = false;
  }
  const double t = Median(taglib), a = Median(add), g = Median(again), s = Median(slowAdd);
  const double thousands = static_cast<double>(count) / 1000.0;
  std::printf("TagLib liest alle Dateien:        %8.1f ms\n", t);
  std::printf("add-folder (Tags geschrieben):    %8.1f ms  Verhältnis zu TagLib %.2f\n", a, a / t);
  std::printf("add-folder (nichts zu schreiben): %8.1f ms  Verhältnis zu TagLib %.2f  (Öffnungen zum Schreiben: %d)\n",
              g, g / t, opensAgain);
  std::printf("Flushes je 1000 geschriebene Dateien: %.1f\n", syncsPerAdd / thousands);
  std::printf("langsame Platte (10 ms je Flush): %8.1f ms  Mehrzeit je 1000 Dateien %.3f s\n", s,
              (s - a) / 1000.0 / thousands);
  return 0;
}
