// melvox-cli play --playlist: a playlist played through the player, song
// after song by its play order, each song printed as it starts. The playlist
// gets the player's end-of-song calls; scan mode stops each song after the
// given seconds. Playing ends when the list has been played through (with
// --repeat only by Ctrl+C).

#include <cstdio>
#include <string>

#include "cli/play_paths.h"
#include "cli/signalpipe.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "platform/loopruntime.h"
#include "cli/consolemessages.h"

namespace {

constexpr std::uint32_t kTimerMs = 250;
constexpr long kMaxScanSeconds = 0x7FFFFFFF / 1000;

bool ParseOrder(const std::string& text, TPlayOrder& order) {
  if (text == "down") order = TPlayOrder::poDownwards;
  else if (text == "up") order = TPlayOrder::poUpwards;
  else if (text == "random") order = TPlayOrder::poRandom;
  else return false;
  return true;
}

}  // namespace

int RunPlayListPlay(const TArgs& args, const char* usage) {
  std::string file;
  TPlayOrder order = TPlayOrder::poDownwards;
  bool repeat = false;
  long scanSeconds = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--playlist" && hasValue && file.empty()) {
      file = args[++i];
    } else if (a == "--order") {
      if (!hasValue || !ParseOrder(args[i + 1], order)) {
        std::fprintf(stderr, "Ungültige Reihenfolge: down, up oder random erwartet.\n%s", usage);
        return 2;
      }
      ++i;
    } else if (a == "--repeat") {
      repeat = true;
    } else if (a == "--scan") {
      std::size_t used = 0;
      try {
        if (hasValue) scanSeconds = std::stol(args[i + 1], &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (!hasValue || used != args[i + 1].size() || scanSeconds < 1 || scanSeconds > kMaxScanSeconds) {
        std::fprintf(stderr, "Ungültiger Wert für --scan: Sekunden ab 1 erwartet.\n%s", usage);
        return 2;
      }
      ++i;
    } else {
      std::fprintf(stderr, "Unbekannte oder doppelte Angabe: %s\n%s", a.c_str(), usage);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }

  TLoopRuntime runtime;
  TConsoleMessages messages(TConsoleAnswers::caNo);
  TPlaySound player(nullptr, runtime, messages);
  TPlayList list(nullptr, messages);
  player.SetTimerInterval(kTimerMs);
  list.SetPlaySound(&player);
  list.SetPlayListFileName(file);  // read errors reach main's "Fehler: ..."
  list.SetPlayOrder(order);
  list.SetRepeatAll(repeat);
  if (scanSeconds > 0) {
    list.SetScanTime(static_cast<std::int32_t>(scanSeconds * 1000));
    list.SetScan(true);
  }
  if (list.Count() == 0) {
    std::fprintf(stderr, "Fehler: Die PlayList %s enthält keine Lieder.\n", file.c_str());
    return 1;
  }

  TSignalPipe signals;
  bool interrupted = false;
  int songs = 0;
  const auto watch = runtime.WatchReadable(signals.ReadFd(), [&] {
    signals.Drain();
    interrupted = true;
    runtime.Quit();
  });
  // The playlist was asked for the next song: when none started, the list is through.
  const auto quitUnlessStarted = [&](int before) {
    if (songs == before) runtime.Quit();
  };
  player.OnPlayingStarted = [&](TComponent*) {
    std::printf("Lied %d: %s\n", ++songs, player.FileName().c_str());
    std::fflush(stdout);
  };
  // The player asks the playlist for the next song right after this event.
  player.OnReachedEndOfSong = [&](TComponent*) {
    const int before = songs;
    runtime.Post([&, before] { quitUnlessStarted(before); });
  };
  // The end of the list is the end of playing; "Ende der PlayList." says so.
  list.OnAllFilesPlayed = [](TComponent*, bool&) {};

  if (!list.PlayNext(false, false, false, true) || player.Status() != TPSStatus::psPlaying) {
    std::fprintf(stderr, "Fehler: Kein Lied der PlayList konnte abgespielt werden.\n");
    return 1;
  }
  runtime.Run();
  player.Stop(false);
  std::printf(interrupted ? "Abgebrochen.\n" : "Ende der PlayList.\n");
  player.Close();
  return 0;
}
