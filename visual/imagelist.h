#pragma once
// TImageList: icons of one size addressed by index, as the menus, the tool bar
// and the list views use them. An index without an image gives a null icon.

#include <QIcon>
#include <QSize>
#include <vector>

class TImageList {
public:
  explicit TImageList(QSize size = QSize(24, 24)) : size_(size) {}

  QSize Size() const { return size_; }
  int Count() const { return static_cast<int>(icons_.size()); }
  // Appends; returns the new index.
  int Add(const QIcon& icon);
  // Puts an icon at `index`, growing the list with null icons as needed.
  void Set(int index, const QIcon& icon);
  QIcon Icon(int index) const;
  void Clear() { icons_.clear(); }

private:
  QSize size_;
  std::vector<QIcon> icons_;
};
