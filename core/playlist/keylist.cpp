/*
 * Keeps keys in order in a vector, duplicates allowed, beside a hash map that counts each key's
 * occurrences. Every change goes through Count(key, delta), so the map follows the vector. A key
 * is erased from the map at zero, so Contains is true exactly while the key occurs.
 */
#include "core/playlist/keylist.h"

#include <algorithm>

int TKeyList::IndexOf(const std::string& key) const {
  // Absent keys are answered by the hash lookup without a linear scan.
  if (!Contains(key)) return -1;
  return static_cast<int>(std::find(keys_.begin(), keys_.end(), key) - keys_.begin());
}

void TKeyList::Count(const std::string& key, int delta) {
  const int n = (counts_[key] += delta);
  if (n <= 0) counts_.erase(key);
}

void TKeyList::InsertFront(const std::string& key) {
  keys_.insert(keys_.begin(), key);
  Count(key, 1);
}

void TKeyList::Append(const std::string& key) {
  keys_.push_back(key);
  Count(key, 1);
}

void TKeyList::RemoveAt(int index) {
  // An out-of-range index is ignored without error.
  if (index < 0 || index >= Count()) return;
  const auto it = keys_.begin() + index;
  Count(*it, -1);
  keys_.erase(it);
}

bool TKeyList::Remove(const std::string& key) {
  const int index = IndexOf(key);
  if (index < 0) return false;
  RemoveAt(index);
  return true;
}

void TKeyList::Clear() {
  keys_.clear();
  counts_.clear();
}
