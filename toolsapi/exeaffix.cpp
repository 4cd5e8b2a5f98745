/*
 * Reads and writes named data blocks appended after a file's own content. The file then holds
 * content, blocks, a directory of entries (16-bit name length, name, 64-bit offset and size) and a
 * trailer (32-bit count, 32-bit directory size, 64-bit content end, then the magic), all
 * little-endian. ParseAffixDirectory checks the magic and then the bounds of the directory and of
 * each entry. TExeAffix reads a file once and serves names and block copies from the bytes it
 * holds. WriteAffixes cuts off earlier blocks at the stored content end, appends new blocks, a
 * directory and a trailer, and replaces the file atomically while keeping its permission bits.
 */
#include "toolsapi/exeaffix.h"

#include <fstream>
#include <sys/stat.h>

#include "platform/byteorder.h"
#include "toolsapi/atomicfile.h"

namespace {

const std::uint8_t* At(std::string_view bytes, std::size_t at) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
}

// Reads the whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& fileName, std::string& bytes, bool& tooLarge) {
  tooLarge = false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  // An oversized file returns true with `bytes` left untouched, so callers must check `tooLarge`
  // before using the bytes.
  if (static_cast<std::uint64_t>(size) > kMaxAffixFileSize) {
    tooLarge = true;
    return true;
  }
  in.seekg(0);
  bytes.resize(static_cast<std::size_t>(size));
  in.read(bytes.data(), size);
  return static_cast<bool>(in);
}

std::string ReasonText(TAffixParse status) {
  switch (status) {
    case TAffixParse::apNoTrailer: return "Die Datei enthält keine Datenblöcke.";
    case TAffixParse::apBadDirectory: return "Das Verzeichnis der Datenblöcke ist beschädigt.";
    case TAffixParse::apBadBlock: return "Ein Datenblock liegt außerhalb der Datei.";
    case TAffixParse::apOk: break;
  }
  return {};
}

}  // namespace

TAffixDirectory ParseAffixDirectory(std::string_view file) {
  TAffixDirectory dir;
  const std::size_t size = file.size();
  // A file that is too short for a trailer, or that lacks the magic at its end, counts as all
  // content, which lets WriteAffixes add blocks to a plain file.
  if (size < kAffixTrailerSize || file.substr(size - kAffixMagic.size()) != kAffixMagic) {
    dir.status = TAffixParse::apNoTrailer;
    dir.contentEnd = size;
    return dir;
  }
  const std::size_t trailer = size - kAffixTrailerSize;
  const std::uint32_t count = LoadLE32(At(file, trailer));
  const std::uint32_t dirSize = LoadLE32(At(file, trailer + 4));
  const std::uint64_t contentEnd = LoadLE64(At(file, trailer + 8));
  dir.contentEnd = size;
  // The checks are written as subtractions so that no sum can overflow: dirSize <= trailer keeps
  // trailer - dirSize valid, and the content must end before the directory starts.
  if (count > kMaxAffixBlocks || dirSize > trailer || contentEnd > trailer - dirSize) {
    dir.status = TAffixParse::apBadDirectory;
    return dir;
  }
  const std::size_t dirStart = trailer - dirSize;
  std::size_t at = dirStart;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each entry needs 2 bytes of name length, then the name and 16 bytes of offset and size, all
    // before the trailer; comparing against the bytes left avoids overflow.
    if (trailer - at < 2) {
      dir.status = TAffixParse::apBadDirectory;
      return dir;
    }
    const std::size_t nameLength = LoadLE16(At(file, at));
    at += 2;
    if (nameLength > kMaxAffixNameLength || trailer - at < nameLength + 16) {
      dir.status = TAffixParse::apBadDirectory;
      return dir;
    }
    TAffixEntry entry;
    entry.name.assign(file.substr(at, nameLength));
    at += nameLength;
    entry.offset = LoadLE64(At(file, at));
    entry.size = LoadLE64(At(file, at + 8));
    at += 16;
    // Blocks lie between the own content and the directory.
    if (entry.offset < contentEnd || entry.offset > dirStart || entry.size > dirStart - entry.offset) {
      dir.status = TAffixParse::apBadBlock;
      return dir;
    }
    dir.entries.push_back(std::move(entry));
  }
  // The entries must fill the directory exactly; leftover bytes mark it bad and drop the entries
  // already read.
  if (at != trailer) {
    dir.status = TAffixParse::apBadDirectory;
    dir.entries.clear();
    return dir;
  }
  dir.contentEnd = contentEnd;
  return dir;
}

TExeAffix::TExeAffix(const std::string& fileName) {
  bool tooLarge = false;
  // A missing file gives arMissing. A file that is too large, has a bad directory or has no blocks
  // at all gives arDamaged.
  if (!ReadWholeFile(fileName, bytes_, tooLarge))
    throw EExeAffix(EExeAffix::TReason::arMissing, "Die Datei " + fileName + " wurde nicht gefunden.");
  if (tooLarge)
    throw EExeAffix(EExeAffix::TReason::arDamaged, "Die Datei " + fileName + " ist zu groß.");
  directory_ = ParseAffixDirectory(bytes_);
  if (directory_.status != TAffixParse::apOk)
    throw EExeAffix(EExeAffix::TReason::arDamaged, ReasonText(directory_.status));
}

std::vector<std::string> TExeAffix::Names() const {
  std::vector<std::string> names;
  for (const auto& e : directory_.entries) names.push_back(e.name);
  return names;
}

bool TExeAffix::HasAffix(std::string_view name) const {
  for (const auto& e : directory_.entries)
    if (e.name == name) return true;
  return false;
}

bool TExeAffix::ReadAffix(std::string_view name, std::string& data) const {
  for (const auto& e : directory_.entries) {
    if (e.name == name) {
      // The first entry with the name wins; its offset and size were checked against the file
      // during the parse.
      data.assign(bytes_, static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.size));
      return true;
    }
  }
  return false;
}

void TExeAffix::WriteAffixes(const std::string& fileName,
                             const std::vector<std::pair<std::string, std::string>>& blocks) {
  if (blocks.size() > kMaxAffixBlocks)
    throw EExeAffix(EExeAffix::TReason::arDamaged, "Zu viele Datenblöcke.");
  std::string bytes;
  bool tooLarge = false;
  mode_t mode = 0644;
  // When the file cannot be read, it is written anew with only the blocks, directory and trailer,
  // and mode 0644.
  if (ReadWholeFile(fileName, bytes, tooLarge)) {
    if (tooLarge) throw EExeAffix(EExeAffix::TReason::arDamaged, "Die Datei " + fileName + " ist zu groß.");
    const TAffixDirectory old = ParseAffixDirectory(bytes);
    if (old.status != TAffixParse::apOk && old.status != TAffixParse::apNoTrailer)
      throw EExeAffix(EExeAffix::TReason::arDamaged, ReasonText(old.status));
    // Cutting at the old content end removes the old blocks, directory and trailer, so a rewrite
    // replaces the blocks instead of adding to them.
    bytes.resize(static_cast<std::size_t>(old.contentEnd));
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  const std::uint64_t contentEnd = bytes.size();
  std::vector<std::uint64_t> offsets;
  for (const auto& [name, data] : blocks) {
    // Offsets are recorded before each append. For example, 100 bytes of content and blocks of 10
    // and 5 bytes give offsets 100 and 110.
    offsets.push_back(bytes.size());
    bytes += data;
  }
  std::string directory;
  TByteWriter entries(directory);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::string& name = blocks[i].first;
    // A name that is too long throws before anything is written, so the file on disk stays
    // unchanged.
    if (name.size() > kMaxAffixNameLength)
      throw EExeAffix(EExeAffix::TReason::arDamaged, "Name des Datenblocks zu lang: " + name);
    entries.LE16(static_cast<std::uint16_t>(name.size()));
    entries.Text(name);
    entries.LE64(offsets[i]);
    entries.LE64(blocks[i].second.size());
  }
  bytes += directory;
  TByteWriter trailer(bytes);
  // The trailer fields are written in the order ParseAffixDirectory reads them, and the magic
  // comes last.
  trailer.LE32(static_cast<std::uint32_t>(blocks.size()));
  trailer.LE32(static_cast<std::uint32_t>(directory.size()));
  trailer.LE64(contentEnd);
  bytes += kAffixMagic;
  WriteFileAtomic(fileName, bytes, mode);
}
