#pragma once
// Special folders, each returned with a trailing "/".
//
//   GetTempDir                $TMPDIR, else /tmp
//   GetConfigDir              $XDG_CONFIG_HOME, else ~/.config
//   GetDataDir                $XDG_DATA_HOME/Melvox (else ~/.local/share/Melvox), created on demand
//   GetMusicDir               XDG_MUSIC_DIR from user-dirs.dirs, else ~/Music
//   GetProgramFilesDir        the folder of the running executable
//   GetProgramGroupDir        $XDG_DATA_HOME/applications (the user's launchers)
//   GetCommonProgramGroupDir  /usr/share/applications (launchers for all users)
//   GetWinDir                 /usr/share (the system's shared data, where the
//                             Windows folder held system-wide resources)
// Relative XDG values are ignored, as the XDG Base Directory specification says.

#include <string>
#include <string_view>

std::string GetTempDir();
std::string GetConfigDir();
std::string GetDataDir();
std::string GetMusicDir();
std::string GetProgramFilesDir();
std::string GetProgramGroupDir();
std::string GetCommonProgramGroupDir();
std::string GetWinDir();

// The user's home folder with a trailing "/" ($HOME, else the password database).
std::string GetHomeDir();
// $XDG_DATA_HOME, else ~/.local/share/, with a trailing "/".
std::string GetDataHomeDir();

// The value of `name` (e.g. "XDG_MUSIC_DIR") in the text of a user-dirs.dirs
// file, with "$HOME" expanded to `home` (given without trailing "/"); empty when
// the name is missing, malformed or not absolute after expansion.
std::string ParseUserDirsEntry(std::string_view text, std::string_view name, std::string_view home);
