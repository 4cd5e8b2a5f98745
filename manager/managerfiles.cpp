/*
 * Builds the manager's fixed file names, sorts the first command-line argument into an action,
 * stores the tool-bar layout as settings values and finds the files and prefix of a per-user
 * installation. MenuFileNames fills the menu pattern once per kind, and DataFileNames puts the
 * three fixed data files before those names. SaveToolBarLayout packs each band into six bytes
 * under a positional value name. LoadToolBarLayout reads the same names back and unpacks them to
 * reorder and restyle the bands it is given. UserInstallPrefix checks that the executable lies in
 * a "bin" directory strictly below home.
 */
#include "manager/managerfiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "toolsapi/rwreg.h"

namespace {

namespace fs = std::filesystem;

// Each byte is passed to std::tolower as unsigned char, because a negative char value would be
// outside the range std::tolower accepts.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Compares exactly, so `ext` must already be lowercase and include its dot, as ClassifyArgument
// gives it.
bool OneOf(const std::string& ext, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

}  // namespace

// Replaces "%s" with each kind, e.g. "PlayList" gives "Melvox3_PlayList_Menu.menu".
std::vector<std::string> MenuFileNames() {
  std::vector<std::string> names;
  const std::string pattern = kMenuFilePattern;
  const std::size_t at = pattern.find("%s");
  for (const char* kind : kMenuFileKinds) names.push_back(pattern.substr(0, at) + kind + pattern.substr(at + 2));
  return names;
}

// Gives seven names: database, playlist and ban list, then the four menu files.
std::vector<std::string> DataFileNames() {
  std::vector<std::string> names = {kDatabaseFile, kPlayListFile, kBannListFile};
  for (auto& n : MenuFileNames()) names.push_back(n);
  return names;
}

// Switches are tested before the file check, so "-Install" is recognised even though no such file
// exists. The extension is lowercased, so "Song.MP3" plays. An existing file without a listed
// extension, or without any extension, gives aaUnknownFile.
TArgAction ClassifyArgument(const std::string& arg, bool fileExists) {
  const std::string lower = Lower(arg);
  if (lower == "-install" || lower == "/install") return TArgAction::aaInstall;
  if (lower == "-uninstall" || lower == "/uninstall") return TArgAction::aaUninstall;
  if (lower == "--help" || lower == "-h") return TArgAction::aaHelp;
  if (arg.empty() || !fileExists) return TArgAction::aaNone;
  const std::string ext = Lower(fs::path(arg).extension().string());
  if (OneOf(ext, {".mp3", ".mp2", ".mpg", ".mpeg", ".wav", ".wma"})) return TArgAction::aaPlay;
  if (OneOf(ext, {".zubpl", ".zpl", ".m3u", ".extpl", ".pl", ".txtpl", ".pls", ".inipl"}))
    return TArgAction::aaPlayList;
  if (ext == ".mxdb") return TArgAction::aaDatabase;
  if (ext == ".df") return TArgAction::aaDesktop;
  return TArgAction::aaUnknownFile;
}

std::string UsageText() {
  return "Aufruf: melvox [DATEI | -install | -uninstall | --help]\n"
         "\n"
         "Melvox verwaltet, ordnet und spielt eine Musiksammlung.\n"
         "\n"
         "  DATEI       eine Musikdatei (.mp3 .mp2 .mpg .mpeg .wav .wma) wird abgespielt,\n"
         "              eine PlayList (.zubpl .zpl .m3u .extpl .pl .txtpl .pls .inipl) geladen,\n"
         "              eine Datenbank (.mxdb) nach Rückfrage geladen,\n"
         "              ein Desktop (.df) übernommen (das Programm startet dann neu)\n"
         "  -install    richtet das Programm ein (Dateitypen und Startmenü-Eintrag)\n"
         "  -uninstall  entfernt das Programm, seine Einstellungen und Dateitypen\n"
         "  --help      zeigt diesen Text\n"
         "\n"
         "Daten: $XDG_DATA_HOME/Melvox/, Einstellungen: $XDG_CONFIG_HOME/Zub/Melvox3.conf\n";
}

// Low byte first, e.g. ID 0x0102 with width 300 (0x012C) and visible gives {0x02, 0x01, 0x2C,
// 0x01, 0, 1}.
std::vector<std::uint8_t> PackToolBand(const TToolBand& band) {
  return {static_cast<std::uint8_t>(band.ID & 0xFF), static_cast<std::uint8_t>(band.ID >> 8),
          static_cast<std::uint8_t>(band.Width & 0xFF), static_cast<std::uint8_t>(band.Width >> 8),
          static_cast<std::uint8_t>(band.Break ? 1 : 0), static_cast<std::uint8_t>(band.Visible ? 1 : 0)};
}

bool UnpackToolBand(const std::vector<std::uint8_t>& data, TToolBand& band) {
  // A value of any other length is rejected and leaves `band` untouched.
  if (data.size() != kToolBandValueSize) return false;
  band.ID = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
  band.Width = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
  band.Break = data[4] != 0;
  band.Visible = data[5] != 0;
  return true;
}

// "%.2d" pads to at least two digits: 3 gives "ToolBar03", and 100 gives "ToolBar100".
std::string ToolBarValueName(int position) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "ToolBar%.2d", position);
  return buf;
}

void SaveToolBarLayout(const std::string& key, const std::vector<TToolBand>& bands) {
  // An empty key falls back to kToolBarDefaultKey. BeginUpdate and EndUpdate bracket all the
  // writes.
  TRWReg reg(key.empty() ? kToolBarDefaultKey : key);
  reg.BeginUpdate();
  for (std::size_t i = 0; i < bands.size(); ++i) reg.W(ToolBarValueName(static_cast<int>(i)), PackToolBand(bands[i]));
  reg.EndUpdate();
}

void LoadToolBarLayout(const std::string& key, std::vector<TToolBand>& bands) {
  const TRWReg reg(key.empty() ? kToolBarDefaultKey : key);
  // With bands [A, B, C] and stored IDs C, A, B, position 0 pulls C forward to give [C, A, B], and
  // later positions find their band already in place. A missing value, a wrong-sized value or an
  // unknown ID leaves that position as it is.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
      TRegBinary data;
      TToolBand stored;
      if (!reg.R(ToolBarValueName(static_cast<int>(i)), data) || !UnpackToolBand(data, stored)) continue;
      auto it = std::find_if(bands.begin(), bands.end(), [&](const TToolBand& b) { return b.ID == stored.ID; });
      if (it == bands.end()) continue;
      TToolBand moved = *it;
      bands.erase(it);
      bands.insert(bands.begin() + static_cast<std::ptrdiff_t>(i), moved);
      bands[i].Width = stored.Width;
      bands[i].Break = stored.Break;
      bands[i].Visible = stored.Visible;
    }
  }
}

std::vector<std::string> InstalledFiles(const std::string& prefix) {
  const fs::path p(prefix);
  return {(p / "bin/melvox").string(),
          (p / "bin/melvox-cli").string(),
          (p / "bin/Sonodeck").string(),
          (p / "lib/melvox").string(),
          (p / "share/melvox").string(),
          (p / "share/applications/melvox.desktop").string(),
          (p / "share/mime/packages/melvox.xml").string(),
          (p / "share/icons/hicolor/scalable/apps/melvox.svg").string()};
}

// With home "/home/u", the executable "/home/u/.local/bin/melvox" gives "/home/u/.local". A prefix
// equal to home, or a sibling such as "/home/u2", gives empty because the next character must be
// '/'. An empty home, "/" as home, or a path that fails to resolve also gives empty.
std::string UserInstallPrefix(const std::string& executable, const std::string& home) {
  std::error_code ec;
  const fs::path exe = fs::weakly_canonical(executable, ec);
  const fs::path bin = exe.parent_path();
  if (ec || bin.filename() != "bin") return {};
  const fs::path prefix = bin.parent_path();
  const fs::path h = fs::weakly_canonical(home, ec);
  if (ec || h.empty() || h == "/") return {};
  const std::string ps = prefix.string(), hs = h.string();
  if (ps.size() <= hs.size() || ps.compare(0, hs.size(), hs) != 0 || ps[hs.size()] != '/') return {};
  return ps;
}
