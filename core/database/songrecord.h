#pragma once
// One entry of the song list: the record and its cached sort keys. A key is
// built the first time a sort needs it and dropped when the record changes, so
// sorting compares bytes instead of folding texts on every comparison.

#include <cstdint>
#include <memory>
#include <string_view>

#include "metadata/id3tag.h"

enum class TKeyField : std::uint8_t { kfTitle, kfArtist, kfAlbum, kfComment, kfPath };
inline constexpr int kKeyFieldCount = 5;

class TSongRecord {
public:
  explicit TSongRecord(TID3Tag tag) : tag_(std::move(tag)) {}
  TSongRecord(const TSongRecord&) = delete;
  TSongRecord& operator=(const TSongRecord&) = delete;

  const TID3Tag& Tag() const { return tag_; }
  // Write access drops every cached key.
  TID3Tag& MutableTag();

  // The collation key of Title, Artist, Album, Comment or of a plain path.
  std::string_view Key(TKeyField field) const;
  // The path key of a CD song: the key of its display path, cached for one
  // state (`generation`) of the CD names.
  bool HasPathKey(std::uint64_t generation) const;
  void StorePathKey(std::string_view displayPath, std::uint64_t generation) const;
  // The Year text as a number, 0 when it is not one.
  int YearValue() const;

  // Carries the selection and focus of the row through a sort.
  std::uint8_t SortMark = 0;

private:
  // Length-prefixed key bytes; null until built.
  using TKeyBytes = std::unique_ptr<char[]>;
  static TKeyBytes MakeKey(std::string_view text);
  static std::string_view View(const TKeyBytes& key);

  TID3Tag tag_;
  mutable TKeyBytes keys_[kKeyFieldCount];
  mutable std::uint64_t pathGeneration_ = 0;
  mutable std::int32_t year_ = 0;
  mutable bool yearValid_ = false;
};
