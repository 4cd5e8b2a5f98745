#pragma once
// TDbStringList: the string lists of the database (overview lists, ban list, CD
// names, folders), each line with a 64-bit object (a song count or a volume
// serial number). A sorted list keeps its lines in the order of its key and
// ignores duplicates: adding a text whose key is already there finds that line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TListOrder {
  loUnsorted,    // lines stay where they are put
  loCollated,    // case-insensitive in the locale (collation keys)
  loYearRank,    // by the rank of a year-group caption
  loLengthRank   // by the rank of a length-group caption
};

class TDbStringList {
public:
  explicit TDbStringList(TListOrder order = TListOrder::loUnsorted) : order_(order) {}
  virtual ~TDbStringList() = default;
  TDbStringList(const TDbStringList&) = default;
  TDbStringList& operator=(const TDbStringList&) = default;

  TListOrder Order() const { return order_; }
  bool Sorted() const { return order_ != TListOrder::loUnsorted; }

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const { return items_.at(Checked(index)).text; }
  std::int64_t Objects(int index) const { return items_.at(Checked(index)).object; }
  void SetObject(int index, std::int64_t object);
  void SetString(int index, const std::string& text);  // unsorted lists only

  // Sorted: the line with an equal key when there is one, else a new line at its
  // place. Unsorted: appended. Returns the index.
  int Add(const std::string& text, std::int64_t object = 0);
  // Like Add, and tells whether the line is new.
  int AddNew(const std::string& text, std::int64_t object, bool& added);
  // Sorted lists: binary search by key; true with the index of the line when
  // found, else false with the index where it belongs. Unsorted: linear, exact text.
  bool Find(std::string_view text, int& index) const;
  int IndexOf(std::string_view text) const;
  int IndexOfObject(std::int64_t object) const;
  void Delete(int index);
  void Clear();
  std::vector<std::string> Lines() const;

  // Raised by every change; caches that depend on the list compare it.
  std::uint64_t ChangeCount() const { return changes_; }

private:
  struct TItem {
    std::string text;
    std::string key;
    std::int64_t object;
  };
  std::size_t Checked(int index) const;
  std::string KeyOf(std::string_view text) const;

  TListOrder order_;
  std::vector<TItem> items_;
  std::uint64_t changes_ = 0;
};

// The overview lists: their lines' objects are the song counts.
class TOverviewList : public TDbStringList {
public:
  explicit TOverviewList(TListOrder order = TListOrder::loCollated) : TDbStringList(order) {}
};
class TYearList final : public TOverviewList {
public:
  TYearList() : TOverviewList(TListOrder::loYearRank) {}
};
class TLengthList final : public TOverviewList {
public:
  TLengthList() : TOverviewList(TListOrder::loLengthRank) {}
};
