/*
 * Implements the line storage of TDbStringList: each line keeps its text, a 64-bit object and, in
 * sorted lists, a key derived from the text by the list order. Sorted lists stay ordered by key
 * because AddNew inserts at the lower_bound position that Find reports, and lookups binary-search
 * that key. Unsorted lists append and search the exact text. Every mutating call raises the change
 * counter that dependent caches compare.
 */
#include "core/database/stringlist.h"

#include <algorithm>
#include <stdexcept>

#include "core/database/collationkey.h"
#include "core/database/overviewgroups.h"

// Throws std::out_of_range for a negative index or one at or past Count(), so every indexed
// accessor fails instead of reading outside the vector.
std::size_t TDbStringList::Checked(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
    throw std::out_of_range("Listenindex außerhalb des gültigen Bereichs (" + std::to_string(index) + ")");
  return static_cast<std::size_t>(index);
}

// Rank orders build a one-character key from the group rank; std::string compares characters as
// unsigned, so rank 3 sorts before rank 10. Unsorted lists get an empty key, which no search uses.
std::string TDbStringList::KeyOf(std::string_view text) const {
  switch (order_) {
    case TListOrder::loCollated: return MakeCollationKey(text);
    case TListOrder::loYearRank: return std::string(1, static_cast<char>(YearGroupRank(text)));
    case TListOrder::loLengthRank: return std::string(1, static_cast<char>(LengthGroupRank(text)));
    case TListOrder::loUnsorted: break;
  }
  return {};
}

void TDbStringList::SetObject(int index, std::int64_t object) {
  items_[Checked(index)].object = object;
  ++changes_;
}

void TDbStringList::SetString(int index, const std::string& text) {
  // A new text would leave the stored key and the line's position stale, so sorted lists refuse
  // with std::logic_error.
  if (Sorted()) throw std::logic_error("Zeilen einer sortierten Liste können nicht ersetzt werden");
  items_[Checked(index)].text = text;
  ++changes_;
}

bool TDbStringList::Find(std::string_view text, int& index) const {
  if (!Sorted()) {
    index = IndexOf(text);
    return index >= 0;
  }
  // The lookup compares keys, not texts: in a collated list two texts that differ only in case
  // share a key and find the same line, also through IndexOf.
  const std::string key = KeyOf(text);
  const auto it = std::lower_bound(items_.begin(), items_.end(), key,
                                   [](const TItem& item, const std::string& k) { return item.key < k; });
  // The index is the lower_bound position even on a miss, which AddNew uses as its insert point; a
  // text beyond every key gives Count().
  index = static_cast<int>(it - items_.begin());
  return it != items_.end() && it->key == key;
}

int TDbStringList::IndexOf(std::string_view text) const {
  if (Sorted()) {
    int index;
    return Find(text, index) ? index : -1;
  }
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].text == text) return static_cast<int>(i);
  return -1;
}

int TDbStringList::IndexOfObject(std::int64_t object) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].object == object) return static_cast<int>(i);
  return -1;
}

int TDbStringList::AddNew(const std::string& text, std::int64_t object, bool& added) {
  // The counter rises even when a sorted list already holds the key and nothing is inserted.
  ++changes_;
  if (!Sorted()) {
    // Unsorted lines keep an empty key and may repeat any text.
    items_.push_back({text, {}, object});
    added = true;
    return Count() - 1;
  }
  int index;
  if (Find(text, index)) {
    added = false;
    return index;
  }
  // Inserting at the lower_bound position keeps the keys ascending, which the binary search in
  // Find depends on.
  items_.insert(items_.begin() + index, TItem{text, KeyOf(text), object});
  added = true;
  return index;
}

int TDbStringList::Add(const std::string& text, std::int64_t object) {
  bool added;
  return AddNew(text, object, added);
}

void TDbStringList::Delete(int index) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Checked(index)));
  ++changes_;
}

void TDbStringList::Clear() {
  items_.clear();
  ++changes_;
}

std::vector<std::string> TDbStringList::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(items_.size());
  for (const auto& item : items_) lines.push_back(item.text);
  return lines;
}
