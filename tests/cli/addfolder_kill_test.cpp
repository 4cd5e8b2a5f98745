// melvox-cli db add-folder killed at random moments: after each kill the next
// `db info` repairs what was left half-written, and every file is then byte
// for byte its old or its new version (audio untouched, tag never mixed).
// MELVOX_KILL_RUNS and MELVOX_KILL_FILES make it the long stress run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "metadata/id3v1.h"
#include "support/mpegfixtures.h"
#include "support/audiofiles.h"

using testsupport::ReadAll;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

int FromEnv(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

struct TKillRun {
  testsupport::TempDir dir;
  std::string db = dir.File("data/db.mxdb");

  // Starts melvox-cli db with `args`; returns its process id.
  pid_t Start(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);
      ::setenv("XDG_DATA_HOME", dir.File("share").c_str(), 1);
      ::setenv("TMPDIR", dir.File("data").c_str(), 1);
      std::vector<const char*> argv{MELVOX_CLI_PATH, "db", "--db", db.c_str()};
      for (const auto& a : args) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::execv(MELVOX_CLI_PATH, const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void CopyTree(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
  }
};

}  // namespace

TEST(CliAddFolderKill, EveryKillLeavesEachFileOldOrNewAfterTheNextStart) {
  const int runs = FromEnv("MELVOX_KILL_RUNS", 20), files = FromEnv("MELVOX_KILL_FILES", 100);
  TKillRun k;
  const std::string mp3 = testsupport::EncodeMp3(k.dir, "t.mp3", "-b 64", 44100, 1, 0.2);
  if (mp3.empty()) GTEST_SKIP() << "lame fehlt";
  const auto audio = ReadAll(mp3);
  fs::create_directories(k.dir.File("data"));
  // Half the songs carry only an ID3v1 tag (the new ID3v2 tag goes beside),
  // half a padded ID3v2 tag as taggers write it (written in place).
  const std::string original = k.dir.File("original");
  fs::create_directories(original + "/a");
  fs::create_directories(original + "/b");
  for (int n = 0; n < files; ++n) {
    TID3Tag tag;
    tag.Artist = "Interpret " + std::to_string(n % 7);
    tag.Title = "Titel " + std::to_string(n);
    std::vector<std::uint8_t> file;
    if (n % 2 == 1) {
      const std::string title = "Titel " + std::to_string(n);
      std::vector<std::uint8_t> text{0};
      text.insert(text.end(), title.begin(), title.end());
      file = fixtures::ID3v2Tag({{"TIT2", text}}, 2048);
    }
    file.insert(file.end(), audio.begin(), audio.end());
    const auto v1 = EncodeID3v1(tag);
    file.insert(file.end(), v1.begin(), v1.end());
    WriteAll(original + (n % 3 == 0 ? "/a/" : "/b/") + "song " + std::to_string(n) + ".mp3", file);
  }
  std::map<std::string, std::vector<std::uint8_t>> before, after;
  for (const auto& e : fs::recursive_directory_iterator(original))
    if (e.is_regular_file()) before[fs::relative(e.path(), original).string()] = ReadAll(e.path().string());

  // An empty database to start each run from.
  fs::create_directories(k.dir.File("empty"));
  ASSERT_EQ(TKillRun::Wait(k.Start({"add-folder", k.dir.File("empty")})), 0);
  const std::string emptyDb = k.dir.File("empty.mxdb");
  fs::copy_file(k.db, emptyDb);

  // The files as a whole run leaves them, and how long it takes. The song's
  // own frame holds the time it was added: two whole runs a second apart show
  // those bytes, which may differ between any two runs.
  const std::string music = k.dir.File("music");
  std::map<std::string, std::vector<bool>> volatileBytes;
  std::chrono::steady_clock::duration whole{};
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    k.CopyTree(original, music);
    fs::copy_file(emptyDb, k.db, fs::copy_options::overwrite_existing);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(TKillRun::Wait(k.Start({"add-folder", music})), 0);
    whole = std::chrono::steady_clock::now() - start;
    for (const auto& [name, bytes] : before) {
      const auto now = ReadAll(music + "/" + name);
      ASSERT_NE(now, bytes) << name;
      if (pass == 0) {
        after[name] = now;
        continue;
      }
      ASSERT_EQ(now.size(), after[name].size()) << name;
      auto& mask = volatileBytes[name];
      mask.assign(now.size(), false);
      for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != after[name][i])
          for (std::size_t j = i >= 8 ? i - 8 : 0; j < std::min(now.size(), i + 9); ++j) mask[j] = true;
    }
  }
  const auto isNew = [&](const std::string& name, const std::vector<std::uint8_t>& now) {
    const auto& ref = after[name];
    if (now.size() != ref.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i)
      if (now[i] != ref[i] && !volatileBytes[name][i]) return false;
    return true;
  };

  std::mt19937 random(24);
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
  int killed = 0;
  for (int run = 0; run < runs; ++run) {
    k.CopyTree(original, music);
    fs::copy_file(emptyDb, k.db, fs::copy_options::overwrite_existing);
    const pid_t pid = k.Start({"add-folder", music});
    std::this_thread::sleep_for(std::chrono::microseconds(random() % static_cast<unsigned>(std::max<long long>(longest, 1))));
    ::kill(pid, SIGKILL);
    if (TKillRun::Wait(pid) < 0) ++killed;
    ASSERT_EQ(TKillRun::Wait(k.Start({"info"})), 0) << "Lauf " << run;
    int changed = 0;
    for (const auto& [name, bytes] : before) {
      const auto now = ReadAll(music + "/" + name);
      ASSERT_TRUE(now == bytes || isNew(name, now)) << "Lauf " << run << ": " << name << " ist weder alt noch neu";
      changed += now == bytes ? 0 : 1;
    }
    for (const auto& e : fs::recursive_directory_iterator(music))
      ASSERT_EQ(e.path().filename().string().find(".melvox-"), std::string::npos) << "Lauf " << run << ": " << e.path();
    for (const auto& e : fs::directory_iterator(k.dir.File("data")))
      ASSERT_EQ(e.path().filename().string().find(".journal"), std::string::npos) << "Lauf " << run << ": " << e.path();
  }
  std::printf("%d von %d Läufen abgebrochen\n", killed, runs);
  EXPECT_GT(killed, 0);
}
