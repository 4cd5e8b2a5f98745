#pragma once
// The command numbers of the database's menu "Musik-Datenbank". They are stable:
// menu layouts, tool bars and the OnMenuItemClicked handlers refer to them.
// Each submenu has its own hundred.

enum TDatabaseCommand : int {
  // "Datenbank"
  dbcNew = 101, dbcOpen = 102, dbcSave = 103, dbcSaveAs = 104, dbcUpdate = 105, dbcUpdateTags = 106,
  dbcAddFiles = 107, dbcAddFolder = 108,
  // "Bearbeiten"
  dbcSearch = 201, dbcSearchInternet = 202, dbcSearchNext = 203, dbcMarkAll = 204, dbcInvertMarks = 205,
  dbcMarkByFilter = 206, dbcRemoveMarked = 207, dbcRemoveMarkedFromDisk = 208, dbcRemoveMarkedAndBan = 209,
  dbcCopyMarked = 210,
  // "Song"
  dbcPlay = 301, dbcEnqueue = 302, dbcOpenExternally = 303, dbcAdjustGenre = 304,
  // "Anordnen nach": dbcSortFirst + the TSortType value
  dbcSortFirst = 401, dbcSortLast = 412,
  // "Untergeordnet anordnen nach": dbcSubSortFirst + the TSubSortType value
  dbcSubSortFirst = 501, dbcSubSortLast = 503, dbcSortBackwards = 504, dbcFollowFocus = 505,
  // "Extras"
  dbcDuplicates = 601, dbcDuplicatesWithinArtists = 602, dbcSimilarArtists = 603, dbcCheckLength = 604,
  dbcSearchNewSongs = 605, dbcBackupCD = 606, dbcPrepareBurn = 607, dbcLyrics = 608, dbcManualLength = 609,
  dbcConvert = 610, dbcCacheSongs = 611, dbcRemoveCache = 612, dbcCDNames = 613,
  // "Übersicht": dbcOverviewFirst + the TOVType value
  dbcOverviewFirst = 701, dbcOverviewLast = 705, dbcRecreateOverview = 706
};
