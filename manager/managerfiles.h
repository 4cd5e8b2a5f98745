#pragma once
// The manager's fixed names: settings keys, data files, file types, and the
// parts of its start-up that need no window: the command line's first
// argument and the tool-bar layout values.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kMainKey = "\\Software\\Zub\\Melvox3";
inline constexpr const char* kDesktopFileKey = "\\Software\\Zub\\Melvox3\\DesktopFile";
inline constexpr const char* kPlayerProgramKey = "\\Software\\Zub\\Sonodeck";
// The key a desktop file names, so that its import lands in the main key.
inline constexpr const char* kDesktopTargetKey = "HKEY_CURRENT_USER\\Software\\Zub\\Melvox3";
// TRWReg's name for the main key when a caller passes an empty one.
inline constexpr const char* kToolBarDefaultKey = "Melvox3";

inline constexpr const char* kApplicationTitle = "Melvox";
inline constexpr const char* kDatabaseFile = "Melvox3_Database.mxdb";
inline constexpr const char* kBannListFile = "Melvox3_BannList.str";
inline constexpr const char* kPlayListFile = "Melvox3_PlayList.zubpl";
inline constexpr const char* kMenuFilePattern = "Melvox3_%s_Menu.menu";
inline constexpr const char* kMenuFileKinds[] = {"Main", "PlayList", "PlaySound", "ID3Tag"};
inline constexpr const char* kDesktopFilter = "Desktopdateien|*.df|Alle Dateien|*.*";

// The four menu layout files' names.
std::vector<std::string> MenuFileNames();
// Every data file of the program, as uninstall removes them.
std::vector<std::string> DataFileNames();

struct TFileTypeRow {
  const char* ext;
  const char* description;
};
inline constexpr TFileTypeRow kFileTypeRows[] = {
    {".zubpl", "Zub PlayList"}, {".zpl", "Zub PlayList"},
    {".extpl", "Erweiterte PlayList"}, {".m3u", "Erweiterte PlayList"},
    {".pl", "PlayList (ASCII-Format)"}, {".txtpl", "PlayList (ASCII-Format)"},
    {".pls", "PlayList (INI-Format)"}, {".inipl", "PlayList (INI-Format)"},
    {".mxdb", "Melvox Datenbank"}, {".df", "Melvox Desktop"},
};

// What the first command-line argument asks for.
enum class TArgAction { aaNone, aaPlay, aaPlayList, aaDatabase, aaDesktop, aaUnknownFile, aaInstall, aaUninstall, aaHelp };
// `fileExists` tells whether the argument names an existing file; a switch is
// recognised in any case.
TArgAction ClassifyArgument(const std::string& arg, bool fileExists);
std::string UsageText();

// One band of the tool bar as a 6-byte settings value: ID and width (16-bit,
// little-endian), break flag, visible flag.
struct TToolBand {
  std::uint16_t ID = 0;
  std::uint16_t Width = 0;
  bool Break = false;
  bool Visible = true;
  bool operator==(const TToolBand&) const = default;
};
constexpr std::size_t kToolBandValueSize = 6;
std::vector<std::uint8_t> PackToolBand(const TToolBand& band);
bool UnpackToolBand(const std::vector<std::uint8_t>& data, TToolBand& band);
// "ToolBar00", "ToolBar01", ...
std::string ToolBarValueName(int position);

// The bands in their order; the window applies the result.
void SaveToolBarLayout(const std::string& key, const std::vector<TToolBand>& bands);
// Moves and sets the bands as stored: for each position, the band with the
// stored ID moves there and takes the stored width, break and visibility. The
// pass runs twice, as a band moved early may be displaced by a later move.
void LoadToolBarLayout(const std::string& key, std::vector<TToolBand>& bands);

// The program's installed files below a prefix (bin/, lib/melvox/,
// share/melvox/, the desktop entry, the mime package and the icon), as
// uninstall removes them for a per-user installation.
std::vector<std::string> InstalledFiles(const std::string& prefix);
// The prefix of an installation the executable belongs to when it lies below
// the user's home (".../bin/melvox" -> "..."), else empty.
std::string UserInstallPrefix(const std::string& executable, const std::string& home);
