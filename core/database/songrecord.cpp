/*
 * Caches each sort key as a length-prefixed byte buffer, built on the first Key call and read back
 * by View. MutableTag drops every key and the parsed year, so the next Key or YearValue works from
 * the changed tag. A CD song's path key is put in by StorePathKey instead and counts only for the
 * generation it was stored with.
 */
#include "core/database/songrecord.h"

#include <cstring>

#include "core/database/collationkey.h"
#include "core/database/overviewgroups.h"

TID3Tag& TSongRecord::MutableTag() {
  for (auto& key : keys_) key.reset();
  yearValid_ = false;
  return tag_;
}

TSongRecord::TKeyBytes TSongRecord::MakeKey(std::string_view text) {
  const std::string key = MakeCollationKey(text);
  const auto size = static_cast<std::uint32_t>(key.size());
  // Four size bytes come first, then the key: a 2-byte collation key takes 6 bytes.
  TKeyBytes bytes(new char[sizeof size + key.size()]);
  std::memcpy(bytes.get(), &size, sizeof size);
  std::memcpy(bytes.get() + sizeof size, key.data(), key.size());
  return bytes;
}

std::string_view TSongRecord::View(const TKeyBytes& key) {
  std::uint32_t size;
  std::memcpy(&size, key.get(), sizeof size);
  return {key.get() + sizeof size, size};
}

std::string_view TSongRecord::Key(TKeyField field) const {
  auto& key = keys_[static_cast<int>(field)];
  if (!key) {
    switch (field) {
      case TKeyField::kfTitle: key = MakeKey(tag_.Title); break;
      case TKeyField::kfArtist: key = MakeKey(tag_.Artist); break;
      case TKeyField::kfAlbum: key = MakeKey(tag_.Album); break;
      case TKeyField::kfComment: key = MakeKey(tag_.Comment); break;
      case TKeyField::kfPath: key = MakeKey(tag_.FileName); break;
    }
  }
  return View(key);
}

bool TSongRecord::HasPathKey(std::uint64_t generation) const {
  return keys_[static_cast<int>(TKeyField::kfPath)] && pathGeneration_ == generation;
}

void TSongRecord::StorePathKey(std::string_view displayPath, std::uint64_t generation) const {
  keys_[static_cast<int>(TKeyField::kfPath)] = MakeKey(displayPath);
  pathGeneration_ = generation;
}

int TSongRecord::YearValue() const {
  if (!yearValid_) {
    std::int64_t n = 0;
    // Text that ParseInt rejects gives 0, and the result stays cached until the next MutableTag.
    year_ = ParseInt(tag_.Year, n) ? static_cast<std::int32_t>(n) : 0;
    yearValid_ = true;
  }
  return year_;
}
