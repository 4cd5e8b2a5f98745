/*
 * Keeps the icons in a vector addressed by index; Set ignores negative indices and grows the
 * vector, and Icon returns a null icon outside the range.
 */
#include "visual/imagelist.h"

int TImageList::Add(const QIcon& icon) {
  icons_.push_back(icon);
  return Count() - 1;
}

void TImageList::Set(int index, const QIcon& icon) {
  if (index < 0) return;
  if (index >= Count()) icons_.resize(static_cast<std::size_t>(index) + 1);
  icons_[static_cast<std::size_t>(index)] = icon;
}

QIcon TImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return {};
  return icons_[static_cast<std::size_t>(index)];
}
