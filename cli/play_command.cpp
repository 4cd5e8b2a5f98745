// melvox-cli play: without plug-in options the file goes through the player
// (cli/play_player.cpp: engine choice, fallback, timers). With --direct,
// --device, --wav, --start or --end it plays straight through the decoder
// plug-in oxmpeg.OXP (loaded by the plug-in manager) on an audio device, or
// writes it to a WAV file; reports position and state once a second; Ctrl+C stops.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/play_paths.h"
#include "cli/signalpipe.h"
#include "platform/loopruntime.h"
#include "platform/runtime.h"
#include "toolsapi/oxplayerman.h"

namespace {

// Printed with the direct-play usage errors and also handed to the player and playlist paths.
constexpr const char* kUsage =
    "Aufruf: melvox-cli play [--engine fmod|ondix|mci|winamp] [--autostop MS] DATEI\n"
    "       melvox-cli play [--direct] [--device N] [--wav AUSGABE.wav] [--start MS] [--end MS] DATEI\n"
    "       melvox-cli play --playlist LISTE [--order down|up|random] [--repeat] [--scan SEKUNDEN]\n"
    "  --engine E   nur diese Engine verwenden\n"
    "  --autostop MS  nach MS Millisekunden Spielzeit stoppen\n"
    "  --direct     direkt über das Plug-in oxmpeg.OXP abspielen\n"
    "  --device N   Audiogerät N (0 = Standardgerät)\n"
    "  --wav DATEI  in eine WAV-Datei schreiben statt abzuspielen\n"
    "  --start MS   ab dieser Stelle in Millisekunden\n"
    "  --end MS     bis zu dieser Stelle in Millisekunden\n"
    "  --playlist LISTE  die Lieder einer PlayList nacheinander abspielen\n"
    "  --order R    Reihenfolge: down (Standard), up, random\n"
    "  --repeat     nach dem letzten Lied von vorn beginnen\n"
    "  --scan S     jedes Lied nur S Sekunden anspielen\n";
constexpr const char* kPlugIn = "oxmpeg.OXP";
// The timer polls every 100 ms and reports on every tenth poll, which makes one report per second.
constexpr std::uint32_t kPollMs = 100;
constexpr int kPollsPerReport = 10;

// Names the player modes shown in each report; any other value prints "unbekannt".
const char* ModeText(int mode) {
  switch (mode) {
    case OX_MODE_CLOSED: return "geschlossen";
    case OX_MODE_OPENED: return "gestoppt";
    case OX_MODE_READY: return "bereit";
    case OX_MODE_FINISHED: return "beendet";
    case OX_MODE_PLAYING: return "Wiedergabe";
    case OX_MODE_PAUSED: return "Pause";
    default: return "unbekannt";
  }
}

// Channel mode codes 0 to 2 are named, and every other value, including negatives, prints "Mono".
const char* ChannelText(int mode) {
  switch (mode) {
    case 0: return "Stereo";
    case 1: return "Joint Stereo";
    case 2: return "Zweikanal";
    default: return "Mono";
  }
}

// Formats as m:ss.t with tenths of a second; for example, 125430 ms gives "2:05.4", and negative
// values print as 0:00.0.
std::string TimeText(int ms) {
  if (ms < 0) ms = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d.%d", ms / 60000, ms / 1000 % 60, ms / 100 % 10);
  return buf;
}

// Accepts 0 up to 0x7FFFFFFF, the largest int, and the whole text must be consumed. The same
// parser is used for --device.
bool ParseMs(const std::string& text, int& out) {
  try {
    std::size_t used = 0;
    const long v = std::stol(text, &used);
    if (used != text.size() || v < 0 || v > 0x7FFFFFFF) return false;
    out = static_cast<int>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int RunPlayCommand(const TArgs& args) {
  // --playlist anywhere in the arguments wins over every other mode. The direct options come next,
  // and otherwise the player path handles the file.
  for (const std::string& a : args)
    if (a == "--playlist") return RunPlayListPlay(args, kUsage);
  for (const std::string& a : args) {
    if (a == "--direct" || a == "--device" || a == "--wav" || a == "--start" || a == "--end")
      return RunDirectPlay(args);
  }
  return RunPlayerPlay(args, kUsage);
}

int RunDirectPlay(const TArgs& args) {
  int device = 0, startMs = 0, endMs = 0;
  std::string wav, file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    // --device, --start and --end share one parser, and the value is consumed only after it
    // parsed.
    if (a == "--device" || a == "--start" || a == "--end") {
      int* target = a == "--device" ? &device : a == "--start" ? &startMs : &endMs;
      if (!hasValue || !ParseMs(args[i + 1], *target)) {
        std::fprintf(stderr, "Ungültiger Wert für %s: eine ganze Zahl ab 0 erwartet.\n%s",
                     a.c_str(), kUsage);
        return 2;
      }
      ++i;
    } else if (a == "--direct") {
      // --direct only selects this path and has nothing more to set.
      continue;
    } else if (a == "--wav") {
      if (!hasValue) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      wav = args[++i];
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "Unbekannte Option: %s\n%s", a.c_str(), kUsage);
      return 2;
    } else if (file.empty()) {
      file = a;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // The player is set up in this order: plug-in file, input mode, output mode (1 for a WAV file, 0
  // for the device), device and limits, then Init, before the file is checked.
  TOxPlayerMan man;
  TOxPlayer& player = man.AddPlayer();
  player.SetPlugInFile(kPlugIn);
  player.SetInputMode(0);
  player.SetOutputMode(wav.empty() ? 0 : 1);
  if (!wav.empty()) player.SetOutputName(wav);
  player.SetDevNum(device);
  player.SetLimits(startMs, endMs);
  player.Init();
  // WhoseType must return this very player; any other answer means the plug-in does not take the
  // file, and the command returns 1.
  if (man.WhoseType(file) != &player) {
    std::fprintf(stderr, "Das Plug-in %s spielt Dateien dieser Art nicht: %s\n", kPlugIn,
                 file.c_str());
    return 1;
  }
  player.SetInputName(file);
  player.Open();
  player.InitStream();
  const OXStreamInfo info = player.GetStreamInfo();
  // This first length may be an estimate; the timer later replaces it with each positive size it
  // reads.
  int length = player.GetSize();
  std::printf("Datei: %s\n", file.c_str());
  std::printf("Format: MPEG Layer %d, %d kbit/s, %d Hz, %s\n", info.Layer, info.BitRate / 1000,
              info.SampleRate, ChannelText(info.ChannelMode));
  std::printf("Länge: %s\n", TimeText(length).c_str());
  std::printf("Ausgabe: %s\n",
              wav.empty() ? ("Audiogerät " + std::to_string(device)).c_str() : wav.c_str());
  std::fflush(stdout);

  TSignalPipe signals;
  TLoopRuntime runtime;
  bool interrupted = false;
  int failure = 0;
  // A finished stream is shown at full length rather than at the last position read.
  const auto report = [&](int mode) {
    const int pos = mode == OX_MODE_FINISHED ? length : player.GetPosition();
    std::printf("Position: %s / %s  Modus: %s\n", TimeText(pos).c_str(), TimeText(length).c_str(),
                ModeText(mode));
    std::fflush(stdout);
  };
  // Ctrl+C makes the signal pipe readable. The handler drains it, notes the interrupt and leaves
  // the loop.
  const auto watch = runtime.WatchReadable(signals.ReadFd(), [&] {
    signals.Drain();
    interrupted = true;
    runtime.Quit();
  });
  TTimer timer(nullptr, runtime);
  int polls = 0;
  timer.SetInterval(kPollMs);
  timer.OnTimer = [&](TComponent*) {
    const int mode = player.GetPlayerMode();
    // A finished stream, a player back in the opened mode, or a negative mode ends the loop. The
    // plug-in's last error is kept, and only a positive code counts as a failure below.
    if (mode == OX_MODE_FINISHED || mode == OX_MODE_OPENED || mode < 0) {
      failure = player.LastError();
      report(OX_MODE_FINISHED);
      runtime.Quit();
      return;
    }
    // Every tenth poll, 10 × 100 ms, produces the once-a-second report.
    if (++polls % kPollsPerReport == 0) {
      // Without a VBR header the length is an estimate that playing corrects.
      if (const int size = player.GetSize(); size > 0) length = size;
      report(mode);
    }
  };
  player.Play();
  // One report is printed right after Play, before the first timer tick.
  report(player.GetPlayerMode());
  runtime.Run();
  // The timer is stopped once the loop has ended, before the player is stopped or closed.
  timer.SetEnabled(false);

  // An interrupt takes precedence over any failure code; it stops playback and exits with 0.
  if (interrupted) {
    player.Stop();
    std::printf("Abgebrochen.\n");
  } else if (failure > 0) {
    std::fprintf(stderr, "Fehler bei der Wiedergabe: %s (Fehler %d).\n", OxErrorText(failure).c_str(),
                 failure);
    player.Close();
    return 1;
  } else {
    std::printf("Ende der Wiedergabe.\n");
  }
  player.Close();
  return 0;
}
