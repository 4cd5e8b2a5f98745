#pragma once
// Menu captions and names of the sort keys and tie-break chains, for menus and
// the command line.

#include <array>
#include <optional>
#include <string_view>

#include "core/database/databasetypes.h"

inline constexpr std::array<std::string_view, kSortTypeCount> kSortTypeCaptions = {
    "Titel", "Artist", "Album", "Kommentar", "Jahr", "Länge",
    "Genre", "Pfad", "Beliebtheit", "Datum", "Flags", "Cache-Typ"};
inline constexpr std::array<std::string_view, kSortTypeCount> kSortTypeNames = {
    "stTitle", "stArtist", "stAlbum", "stComment", "stYear", "stLength",
    "stGenre", "stPath", "stPlayCnt", "stAddTime", "stFlags", "stCacheType"};
inline constexpr std::array<std::string_view, kSubSortTypeCount> kSubSortTypeCaptions = {
    "Genre->Artist->Titel->Länge", "Artist->Titel->Länge", "Pfad"};
inline constexpr std::array<std::string_view, kSubSortTypeCount> kSubSortTypeNames = {"sstGATL", "sstATL",
                                                                                      "sstPath"};

// A key by its caption or its name, without regard to case.
std::optional<TSortType> SortTypeFromText(std::string_view text);
std::optional<TSubSortType> SubSortTypeFromText(std::string_view text);
