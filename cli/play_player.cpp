// melvox-cli play through the player TPlaySound on the command line's event
// loop: the engine is chosen by file type with fallback ("Versuche ..." goes
// to stderr), the main timer reports the position once a second, and playing
// ends when the player reports the end of the song, by --autostop or with Ctrl+C.

#include <cstdio>
#include <string>

#include "cli/play_paths.h"
#include "cli/songfile.h"
#include "cli/signalpipe.h"
#include "core/playback/playsound.h"
#include "platform/loopruntime.h"
#include "cli/consolemessages.h"

namespace {

// The player's timer fires every 250 ms. With 4 ticks per report, OnPlaying prints the position
// every fourth tick, so once a second (4 × 250 ms = 1000 ms).
constexpr std::uint32_t kTimerMs = 250;
constexpr int kTicksPerReport = 4;

// Maps an --engine word to its TEngineKind. Any other word, including a different case such as
// "FMOD", returns false and leaves kind unchanged.
bool ParseEngine(const std::string& text, TEngineKind& kind) {
  if (text == "fmod") kind = TEngineKind::ekFMOD;
  else if (text == "ondix") kind = TEngineKind::ekOndix;
  else if (text == "mci") kind = TEngineKind::ekMCI;
  else if (text == "winamp") kind = TEngineKind::ekWinAmp;
  else return false;
  return true;
}

const char* StatusText(TPSStatus status) {
  switch (status) {
    case TPSStatus::psClosed: return "geschlossen";
    case TPSStatus::psPaused: return "Pause";
    case TPSStatus::psPlaying: return "Wiedergabe";
    case TPSStatus::psStopped: return "gestoppt";
    case TPSStatus::psOpening: return "öffnen";
    case TPSStatus::psSeeking: return "suchen";
  }
  return "?";
}

// Splits milliseconds into minutes, seconds and tenths. For 125340 ms: 125340/60000 = 2, 125 % 60
// = 5, 1253 % 10 = 3, giving "2:05.3". Minutes are not capped at 59.
std::string TimeText(std::uint32_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u:%02u.%u", ms / 60000, ms / 1000 % 60, ms / 100 % 10);
  return buf;
}

}  // namespace

// Exit codes: 2 for argument errors, 1 when the file is refused or no engine opens it, 0 once
// playing has ended in any way.
int RunPlayerPlay(const TArgs& args, const char* usage) {
  bool oneEngine = false;
  TEngineKind only = TEngineKind::ekFMOD;
  long autoStop = 0;
  std::string file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--engine") {
      if (!hasValue || !ParseEngine(args[i + 1], only)) {
        std::fprintf(stderr, "Ungültige Engine: fmod, ondix, mci oder winamp erwartet.\n%s", usage);
        return 2;
      }
      oneEngine = true;
      ++i;
    } else if (a == "--autostop") {
      // If stol throws, used stays 0. A trailing non-digit such as "500ms" leaves used below the
      // text's size. In both cases the check below rejects the value.
      std::size_t used = 0;
      try {
        if (hasValue) autoStop = std::stol(args[i + 1], &used);
      } catch (const std::exception&) {
        used = 0;
      }
      // The upper bound keeps the value within int32_t for the cast passed to SetAutoStop.
      if (!hasValue || used != args[i + 1].size() || autoStop < 1 || autoStop > 0x7FFFFFFF) {
        std::fprintf(stderr, "Ungültiger Wert für --autostop: Millisekunden ab 1 erwartet.\n%s", usage);
        return 2;
      }
      ++i;
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "Unbekannte Option: %s\n%s", a.c_str(), usage);
      return 2;
    } else if (file.empty()) {
      file = a;
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }

  // A missing file passes here so that SetFileName's failure below reports it. Folders, devices
  // and pipes are refused at this point.
  if (!CheckSongFile(file, file, true)) return 1;
  TLoopRuntime runtime;
  TConsoleMessages messages(TConsoleAnswers::caNo);
  TPlaySound player(nullptr, runtime, messages);
  // Without --engine the player's own engine settings stay. With it, only the chosen engine is
  // enabled, so there is no fallback to another.
  if (oneEngine) {
    player.SetUseFMOD(only == TEngineKind::ekFMOD);
    player.SetUseOndix(only == TEngineKind::ekOndix);
    player.SetUseMCI(only == TEngineKind::ekMCI);
    player.SetUseWinAmp(only == TEngineKind::ekWinAmp);
  }
  player.SetTimerInterval(kTimerMs);
  player.SetFileName(file);  // engine errors reach main's "Fehler: ..."
  // A null backend after SetFileName means none of the enabled engines opened the file.
  if (player.Backend() == nullptr) {
    std::fprintf(stderr, "Fehler: Datei nicht gefunden oder von keiner Engine geöffnet: %s\n", file.c_str());
    return 1;
  }
  std::printf("Datei: %s\nEngine: %s\n", file.c_str(), player.Backend()->DisplayName().c_str());
  std::fflush(stdout);

  TSignalPipe signals;
  bool interrupted = false, ended = false;
  int ticks = 0;
  const auto report = [&] {
    std::printf("Position: %s / %s  Status: %s\n", TimeText(player.Position()).c_str(),
                TimeText(player.Length()).c_str(), StatusText(player.Status()));
    std::fflush(stdout);
  };
  // Ctrl+C or SIGTERM makes the pipe readable. The handler empties the pipe, marks the
  // interruption and ends runtime.Run below.
  const auto watch = runtime.WatchReadable(signals.ReadFd(), [&] {
    signals.Drain();
    interrupted = true;
    runtime.Quit();
  });
  player.OnReachedEndOfSong = [&](TComponent*) {
    ended = true;
    runtime.Quit();
  };
  player.OnPlaying = [&](TComponent*, std::uint32_t) {
    if (++ticks % kTicksPerReport == 0) report();
  };
  if (autoStop > 0) player.SetAutoStop(static_cast<std::int32_t>(autoStop));
  player.Play();
  // Prints the starting state at once instead of waiting for the fourth timer tick.
  report();
  runtime.Run();
  // Reached however the loop ended. If neither flag is set, no closing line is printed, but the
  // player is still stopped and closed and the exit code is 0.
  player.Stop(false);
  if (interrupted) {
    std::printf("Abgebrochen.\n");
  } else if (ended) {
    std::printf("Ende der Wiedergabe.\n");
  }
  player.Close();
  return 0;
}
