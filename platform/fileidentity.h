#pragma once
// What a program remembers of a data file it loaded, to notice before saving
// that another program changed or replaced the file meanwhile: its inode,
// size, modification time and a checksum of its first bytes (a rewrite within
// the same clock tick still changes the header or the size in practice).

#include <cstdint>
#include <ctime>
#include <string>

struct TFileIdentity {
  bool Exists = false;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::uint64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  std::uint64_t HeadSum = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// The first bytes the checksum covers.
constexpr std::size_t kIdentityHeadBytes = 4096;

// The identity of the file at `path`; Exists false when there is none.
TFileIdentity FileIdentityOf(const std::string& path);
// The identity of an open file.
TFileIdentity FileIdentityOf(int fd);

// The name beside `target` under which a program keeps its state when the
// target changed behind its back: "<name> (Kopie TT.MM.JJJJ)<ext>", with " 2",
// " 3", ... after the date when such a file exists already.
std::string SideCopyName(const std::string& target, std::time_t when);
