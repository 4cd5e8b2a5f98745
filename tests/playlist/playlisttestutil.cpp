/*
 * Builds a player on the test runtime whose engines come from a script that records each opened
 * file, and links a new playlist to it. The helpers create empty song files, add them as entries,
 * and read back the opened names, the history's base names and how often the all-played message
 * was shown. The list is destroyed before the player it is linked to.
 */
#include "playlist/playlisttestutil.h"

#include <algorithm>
#include <filesystem>

namespace playlisttest {

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

TPlayListFixture::TPlayListFixture(std::uint32_t songMs, bool fades)
    : ps(std::make_unique<TPlaySound>(nullptr, runtime, messages)),
      list(std::make_unique<TPlayList>(nullptr, messages)) {
  // The script is filled in before the engines are installed, so they take its song length and
  // fade setting.
  script.defaultLength = songMs;
  script.fmodFades = fades;
  testsupport::InstallClockEngines(*ps, script);
  list->SetPlaySound(ps.get());
}

TPlayListFixture::~TPlayListFixture() {
  // The list goes first, while the player it is linked to still exists.
  list.reset();
  ps.reset();
}

std::string TPlayListFixture::File(const std::string& name) {
  const std::string path = dir.File(name);
  // An existing file is left as it is, so content a test wrote earlier stays.
  if (!std::filesystem::exists(path)) testsupport::WriteText(path, "");
  return path;
}

void TPlayListFixture::AddFiles(const std::vector<std::string>& names) {
  for (const auto& name : names) list->AddFile(File(name));
}

std::vector<std::string> TPlayListFixture::Played() const { return opened; }

std::vector<std::string> TPlayListFixture::HistoryNames() const {
  std::vector<std::string> names;
  // History holds full keys; only their base names are kept, in History's order.
  for (const auto& key : list->History().Items()) names.push_back(BaseName(key));
  return names;
}

// Counts shown messages whose text equals the all-played message exactly.
int TPlayListFixture::AllPlayedMessages() const {
  const auto texts = messages.Texts(TMessageCallKind::mcShow);
  return static_cast<int>(std::count(texts.begin(), texts.end(),
                                     "Es wurden alle in der PlayList enthaltenen Lieder abgespielt."));
}

}  // namespace playlisttest
