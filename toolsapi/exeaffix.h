#pragma once
// TExeAffix: named data blocks appended to a file (a program or a resource
// file), found again by name. The file's own content stays in front unchanged.
//
// Layout behind the file's own content (all numbers little-endian):
//   block data, one after another
//   directory: per block  u16 name length, name bytes (UTF-8),
//                         u64 offset of its data from the file's start, u64 size
//   trailer (24 bytes):   u32 block count, u32 directory size in bytes,
//                         u64 offset of the first block (= end of the own content),
//                         8 bytes magic "MVXAFFX1"
// Every offset and size is checked against the file before it is used.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view kAffixMagic = "MVXAFFX1";
inline constexpr std::size_t kAffixTrailerSize = 24;
inline constexpr std::uint32_t kMaxAffixBlocks = 4096;
inline constexpr std::size_t kMaxAffixNameLength = 255;
// Files above this size are not read (a resource file holds a few images).
inline constexpr std::uint64_t kMaxAffixFileSize = 64u * 1024 * 1024;

// A missing or damaged file; the text says which and why (German).
class EExeAffix : public std::runtime_error {
public:
  enum class TReason { arMissing, arDamaged };
  EExeAffix(TReason reason, const std::string& text) : std::runtime_error(text), reason_(reason) {}
  TReason Reason() const { return reason_; }

private:
  TReason reason_;
};

enum class TAffixParse { apOk, apNoTrailer, apBadDirectory, apBadBlock };

struct TAffixEntry {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct TAffixDirectory {
  TAffixParse status = TAffixParse::apOk;
  std::uint64_t contentEnd = 0;  // where the file's own content ends
  std::vector<TAffixEntry> entries;
};

// Reads the directory from the whole file's bytes; never reads outside them.
TAffixDirectory ParseAffixDirectory(std::string_view file);

class TExeAffix {
public:
  // Reads the file's directory; throws EExeAffix when the file is missing or
  // its blocks are damaged.
  explicit TExeAffix(const std::string& fileName);

  std::vector<std::string> Names() const;
  bool HasAffix(std::string_view name) const;
  // The block's bytes; false when there is no block of that name.
  bool ReadAffix(std::string_view name, std::string& data) const;

  // Writes `blocks` behind the own content of `fileName` (replacing blocks
  // written earlier; a missing file starts empty). The file is replaced
  // atomically. Throws EExeAffix on a damaged file, EWriteError on a write error.
  static void WriteAffixes(const std::string& fileName,
                           const std::vector<std::pair<std::string, std::string>>& blocks);

private:
  std::string bytes_;
  TAffixDirectory directory_;
};
