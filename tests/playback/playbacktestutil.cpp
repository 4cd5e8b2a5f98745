/*
 * Test helpers for playback. TFakePlayList stands in for a play list: it records every call as
 * text in calls, and for Next and NextCrossover it takes the front file of its queue and hands it
 * to the attached player. TPlayerFixture builds a TPlaySound on a test runtime with clock engines
 * from the shared script installed, and creates empty files on demand.
 */
#include "playback/playbacktestutil.h"

#include <filesystem>

namespace playbacktest {

void TFakePlayList::Next() {
  calls.push_back("Next");
  // The call is recorded even when there is no player or the queue is empty, and then nothing else
  // happens.
  if (playSound == nullptr || queue.empty()) return;
  current = queue.front();
  queue.erase(queue.begin());
  playSound->SetFileName(current);
  // Play is called only when the player's AutoPlay is off.
  if (!playSound->AutoPlay()) playSound->Play();
}

void TFakePlayList::NextCrossover() {
  calls.push_back("NextCrossover");
  if (playSound == nullptr || queue.empty()) return;
  // The result is kept for tests to inspect. On failure the queue and the current file stay as
  // they were.
  crossoverResult = playSound->CrossoverTo(queue.front());
  if (!crossoverResult) return;  // no fallback: the song plays to its end
  current = queue.front();
  queue.erase(queue.begin());
}

bool TFakePlayList::PlayNext(bool crossover, bool checkOnly, bool askForMedium, bool fallback) {
  calls.push_back(std::string("PlayNext ") + (crossover ? "1" : "0") + (checkOnly ? "1" : "0") +
                  (askForMedium ? "1" : "0") + (fallback ? "1" : "0"));
  // These only record the flags in the order crossover, checkOnly, askForMedium, fallback, each as
  // 1 or 0, and report success.
  return true;
}

bool TFakePlayList::PlayPrevious(bool crossover, bool checkOnly, bool askForMedium, bool fallback) {
  calls.push_back(std::string("PlayPrevious ") + (crossover ? "1" : "0") + (checkOnly ? "1" : "0") +
                  (askForMedium ? "1" : "0") + (fallback ? "1" : "0"));
  return true;
}

TPlayerFixture::TPlayerFixture() : ps(std::make_unique<TPlaySound>(nullptr, runtime, messages)) {
  InstallClockEngines(*ps, script);
}

// The player is destroyed in the destructor body, before any member, so it never outlives the
// runtime and messages it was built with.
TPlayerFixture::~TPlayerFixture() { ps.reset(); }

std::string TPlayerFixture::File(const std::string& name) {
  const std::string path = dir.File(name);
  // Existing files are left untouched. A missing one is created empty.
  if (!std::filesystem::exists(path)) testsupport::WriteText(path, "");
  return path;
}

}  // namespace playbacktest
