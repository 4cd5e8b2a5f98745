#pragma once
// An ordered list of entry keys with a fast membership test: the playlist's
// History (most recent first) and ForwardQueue.

#include <string>
#include <unordered_map>
#include <vector>

class TKeyList {
public:
  int Count() const { return static_cast<int>(keys_.size()); }
  bool Empty() const { return keys_.empty(); }
  const std::string& Item(int index) const { return keys_.at(static_cast<std::size_t>(index)); }
  const std::vector<std::string>& Items() const { return keys_; }
  bool Contains(const std::string& key) const { return counts_.contains(key); }
  // Position of the first occurrence, or -1.
  int IndexOf(const std::string& key) const;

  void InsertFront(const std::string& key);
  void Append(const std::string& key);
  void RemoveAt(int index);
  // Removes the first occurrence; false when there is none.
  bool Remove(const std::string& key);
  void Clear();

private:
  void Count(const std::string& key, int delta);

  std::vector<std::string> keys_;
  std::unordered_map<std::string, int> counts_;
};
