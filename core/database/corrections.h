#pragma once
// The corrections file of the backup-CD import: corrected tags for the files of
// a medium, or files to leave out. A UTF-8 text file:
//
//   MelvoxCorrections 1
//   # comment lines start with "#"; empty lines are skipped
//   <file name> TAB <artist> TAB <title> TAB <main genre 0..255>
//   <file name> TAB -
//
// The file name is the name without its folder. The second form removes the
// file from the list. Fields hold no tabs or line breaks; a trailing CR is
// dropped. The reader refuses files over kMaxCorrectionsBytes, lines over
// kMaxCorrectionsLine bytes and more than kMaxCorrections entries.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kCorrectionsMagic = "MelvoxCorrections 1";
inline constexpr std::size_t kMaxCorrectionsBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxCorrectionsLine = 4096;
inline constexpr std::size_t kMaxCorrections = 65536;

struct TCorrection {
  std::string FileName;
  bool Remove = false;
  std::string Artist;
  std::string Title;
  int MainGenre = 0;

  bool operator==(const TCorrection&) const = default;
};

// False with a German reason in `error` for text that is not a corrections file.
bool ParseCorrections(std::string_view text, std::vector<TCorrection>& entries, std::string& error);
// The file text of the entries (with the explaining header).
std::string FormatCorrections(const std::vector<TCorrection>& entries);
// Reads and parses a file (at most kMaxCorrectionsBytes are read).
bool ReadCorrectionsFile(const std::string& fileName, std::vector<TCorrection>& entries, std::string& error);
