#pragma once
// The song cache's list: for each CD key the local copy's path found for it.

#include <cstdint>
#include <map>
#include <string>

struct TCacheData {
  std::string FileName;     // the cache path found for the key
  bool Exists = false;      // a file was there when the entry was made, or as the commands last set it
  std::int32_t UseCount = 0;  // lookups answered from this entry
  std::uint32_t Created = 0;  // tick count (ms) when the entry was made
};

// Sorted by key; one entry per key until the list is cleared.
class TSongCacheList {
public:
  int Count() const { return static_cast<int>(entries_.size()); }
  // Position of the key in key order, -1 when it has no entry.
  int IndexOf(const std::string& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? -1 : static_cast<int>(std::distance(entries_.begin(), it));
  }
  TCacheData* Find(const std::string& key) {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  TCacheData& Add(const std::string& key, TCacheData data) { return entries_[key] = std::move(data); }
  void Erase(const std::string& key) { entries_.erase(key); }
  void Clear() { entries_.clear(); }
  const std::map<std::string, TCacheData>& Entries() const { return entries_; }

private:
  std::map<std::string, TCacheData> entries_;
};
