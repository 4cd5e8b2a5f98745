// The manager's spectrum display while the player program plays: the real
// Sonodeck process fills the block the manager created and announced, the
// manager's form draws from it, disabling makes the player let go, and once
// both programs have ended no block is left in /dev/shm.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "core/playback/externplayer.h"
#include "core/playback/playsound.h"
#include "core/spectrum/dspblock.h"
#include "core/spectrum/dspdraw.h"
#include "manager/dockform.h"
#include "manager/mainwnd.h"
#include "quietseams.h"
#include "platform/qt/qtruntime.h"
#include "support/testfiles.h"
#include "support/scopedenv.h"
#include "testing/scriptedmessages.h"
#include "toolsapi/sharedmemory.h"
#include "visual/spectrumform.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kToneHz = 1000.0;
constexpr int kRate = 44100;

bool PumpUntil(const std::function<bool()>& done) {
  // The limit only keeps a broken build from hanging.
  const auto limit = std::chrono::steady_clock::now() + 90s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QApplication::processEvents();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A stereo 16-bit WAV file with the same sine on both channels.
void WriteSineWav(const std::string& file, double seconds) {
  const auto frames = static_cast<std::uint32_t>(kRate * seconds);
  testsupport::Bytes b;
  const auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put(36 + 4 * frames, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(4 * frames, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * kToneHz * i / kRate)));
    put(static_cast<std::uint16_t>(s), 2), put(static_cast<std::uint16_t>(s), 2);
  }
  testsupport::WriteAll(file, b);
}

// The objects of the display's block name below /dev/shm (this user's).
std::set<std::string> DisplayBlocks() {
  std::string prefix = SharedMemoryObjectName(kDSPSharedName, 0).substr(1);
  prefix.pop_back();  // the identifier
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev/shm", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.insert(name);
  }
  return names;
}

// True while process `pid` has the object mapped.
bool MappedBy(int pid, const std::string& objectName) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/dev/shm" + objectName) != std::string::npos) return true;
  return false;
}

bool Ended(int pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) == 0 && info.si_pid == pid;
}

// Ends a player the test left running (a failed assertion).
struct TPlayerReaper {
  int pid = 0;
  bool reaped = false;
  ~TPlayerReaper() {
    if (pid <= 0 || reaped) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

// What the player wrote into the block, once it is complete enough to judge.
struct TBlockSeen {
  TDSPHeader header;
  std::size_t peakBin = 0;
  float peak = 0;
  int loudest = 0;  // largest sample magnitude in the ring
};

TBlockSeen Look(const TSharedMemory& block) {
  const TDSPBlockView view(block.Data());
  TBlockSeen seen;
  seen.header = view.ReadHeader();
  std::array<float, kDSPSpectrumBins> spectrum{};
  view.ReadSpectrum(spectrum);
  const auto peak = std::max_element(spectrum.begin(), spectrum.end());
  seen.peakBin = static_cast<std::size_t>(std::distance(spectrum.begin(), peak));
  seen.peak = *peak;
  if (seen.header.Valid()) {
    std::vector<std::int16_t> ring(seen.header.totalLength);
    view.ReadSamples(0, seen.header.totalLength, ring);
    for (std::int16_t s : ring) seen.loudest = std::max(seen.loudest, std::abs(static_cast<int>(s)));
  }
  return seen;
}

// Lit pixels in column x of a frame (top row first).
int LitInColumn(const QImage& frame, int x) {
  int lit = 0;
  for (int y = 0; y < frame.height(); ++y) lit += (frame.pixel(x, y) & 0xFFFFFF) != 0;
  return lit;
}

TEST(ManagerSpectrumExtern, SonodeckFillsTheAnnouncedBlockTheFormDrawsAndNothingIsLeftBehind) {
  testsupport::TempDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_all);
  TScopedEnv runtimeDir{"XDG_RUNTIME_DIR", dir.Path().string()};
  TScopedEnv config{"XDG_CONFIG_HOME", dir.Path().string() + "/config"};
  TScopedEnv data{"XDG_DATA_HOME", dir.Path().string() + "/share"};
  TScopedEnv home{"HOME", dir.Path().string()};
  TScopedEnv player{kPlayerProgramVariable, MELVOX_SONODECK_PATH};
  const std::string song = dir.File("Sinus - 1 kHz.wav");
  WriteSineWav(song, 60.0);
  const std::set<std::string> before = DisplayBlocks();

  TQtRuntime runtime;
  TScriptedMessages messages;
  TManagerSeams seams = QuietSeams(dir.Path().string());
  TPlayerReaper reaper;
  std::string first, second;
  {
    auto w = std::make_unique<TMelvoxMainWnd>(runtime, messages, seams, std::vector<std::string>{});
    w->show();
    w->PlaySound1().ExternPlayer().SetStartWait(600, 100);
    w->Timer1Timer();
    TDockForm* dock = w->DockFormByID(mmSpectrum);
    ASSERT_NE(dock, nullptr);
    auto* form = qobject_cast<TSpectrumForm*>(dock->widget());
    ASSERT_NE(form, nullptr);
    TDSPDraw* draw = form->DSPDraw();
    ASSERT_NE(draw, nullptr);
    dock->ShowDocked();
    TPlaySound& ps = w->PlaySound1();
    ASSERT_TRUE(ps.PlayExtern());

    // No player program runs yet: the display stays off and makes no block.
    form->ToggleActive();
    EXPECT_FALSE(draw->Enabled());
    EXPECT_EQ(draw->DSPSharedMemory(), nullptr);

    ps.SetFileName(song);
    ASSERT_TRUE(ps.PlayExtern()) << "the manager fell back to playing itself";
    reaper.pid = ps.ExternPlayer().StartedPid();
    ASSERT_GT(reaper.pid, 0);
    ps.Play();
    ASSERT_TRUE(PumpUntil([&] { return ps.GetPosition() > 0; }));

    form->ToggleActive();
    ASSERT_TRUE(draw->Enabled());
    ASSERT_NE(draw->DSPSharedMemory(), nullptr);
    const TSharedMemory& block = *draw->DSPSharedMemory();
    first = block.ObjectName();
    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm" + first).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only this user may open the block";
    EXPECT_EQ(st.st_size, static_cast<off_t>(kDSPSharedSize));

    // The player maps the block and writes the sine into it: the spectrum
    // peaks at the tone's bin, the ring holds its samples, the block index moves on.
    const auto expectedBin = static_cast<std::size_t>(std::lround(kToneHz * kDSPBinsDivisor / kDSPDefaultMixRate));
    TBlockSeen seen;
    ASSERT_TRUE(PumpUntil([&] {
      seen = Look(block);
      return MappedBy(reaper.pid, first) && seen.header.Valid() && seen.peak > 0.1f && seen.loudest > 4000;
    })) << "peak " << seen.peak << " at " << seen.peakBin << ", loudest sample " << seen.loudest;
    EXPECT_NEAR(static_cast<double>(seen.peakBin), static_cast<double>(expectedBin), 1.0);
    EXPECT_GE(seen.header.totalLength / seen.header.blockLength, 2u);
    EXPECT_LE(seen.header.totalLength, kDSPRingSamples);
    const std::uint32_t index = seen.header.index;
    ASSERT_TRUE(PumpUntil([&] {
      const TDSPHeader h = TDSPBlockView(block.Data()).ReadHeader();
      return h.Valid() && h.index != index;
    }));

    // The manager's form shows it: the circle of the default style, then bars
    // of the smooth style, full at the tone and low far above it.
    ASSERT_TRUE(PumpUntil([&] {
      const QImage frame = form->LatestFrame();
      if (frame.isNull()) return false;
      for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
          if ((frame.pixel(x, y) & 0xFFFFFF) == 0xFFFFAF) return true;
      return false;
    }));
    draw->SetStyle(TSpectrumStyle::ssSmooth);
    const int bins = draw->Bins();
    const auto column = [&](const QImage& frame, std::size_t bin) {
      return static_cast<int>((static_cast<double>(bin) + 0.5) * frame.width() / bins);
    };
    QImage frame;
    ASSERT_TRUE(PumpUntil([&] {
      frame = form->LatestFrame();
      return !frame.isNull() && frame.width() > 1 && LitInColumn(frame, column(frame, expectedBin)) >= frame.height() / 2;
    }));
    EXPECT_LT(LitInColumn(frame, column(frame, 300)), frame.height() / 10);
    // The frame rate arrives in the dock's caption.
    ASSERT_TRUE(PumpUntil([&] { return dock->windowTitle().contains(QStringLiteral(" fps)")); }));
    EXPECT_TRUE(dock->windowTitle().startsWith(QStringLiteral("Spectrum Analyzer (")));

    // Disabled: the block goes at once, and the player lets go of its mapping.
    form->ToggleActive();
    EXPECT_FALSE(draw->Enabled());
    EXPECT_EQ(draw->DSPSharedMemory(), nullptr);
    EXPECT_FALSE(fs::exists("/dev/shm" + first));
    ASSERT_TRUE(PumpUntil([&] { return !MappedBy(reaper.pid, first); }));

    // Enabled again: a new block, mapped anew; then both programs end with it in use.
    form->ToggleActive();
    ASSERT_TRUE(draw->Enabled());
    ASSERT_NE(draw->DSPSharedMemory(), nullptr);
    second = draw->DSPSharedMemory()->ObjectName();
    EXPECT_NE(second, first);
    ASSERT_TRUE(PumpUntil([&] { return MappedBy(reaper.pid, second); }));
    EXPECT_TRUE(messages.Calls().empty()) << messages.Calls().front().text;
    w->close();
  }
  ASSERT_TRUE(PumpUntil([&] { return Ended(reaper.pid); }));
  reaper.reaped = true;
  EXPECT_FALSE(fs::exists("/dev/shm" + second));
  // Other programs' blocks may come and go meanwhile; ours do not stay.
  ASSERT_TRUE(PumpUntil([&] { return DisplayBlocks() == before; }));
}

}  // namespace
