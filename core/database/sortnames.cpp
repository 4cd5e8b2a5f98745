/*
 * Maps a menu caption or internal name, compared without case, to its key by a linear pass over
 * the parallel tables, whose index is the enum value; text matching neither gives nullopt.
 */
#include "core/database/sortnames.h"

#include "toolsapi/text.h"

std::optional<TSortType> SortTypeFromText(std::string_view text) {
  for (int i = 0; i < kSortTypeCount; ++i)
    if (SameTextI(text, kSortTypeCaptions[i]) || SameTextI(text, kSortTypeNames[i])) return static_cast<TSortType>(i);
  return std::nullopt;
}

std::optional<TSubSortType> SubSortTypeFromText(std::string_view text) {
  for (int i = 0; i < kSubSortTypeCount; ++i)
    if (SameTextI(text, kSubSortTypeCaptions[i]) || SameTextI(text, kSubSortTypeNames[i]))
      return static_cast<TSubSortType>(i);
  return std::nullopt;
}
