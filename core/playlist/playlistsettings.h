#pragma once
// The playlist's values in the settings key and its defaults.

#include <cstdint>

#include "core/playlist/playlisttypes.h"

inline constexpr const char* kRegPlayOrder = "PlayOrder";
inline constexpr const char* kRegScan = "Scan";
inline constexpr const char* kRegScanTime = "ScanTime";
inline constexpr const char* kRegRepeatAll = "RepeatAll";
inline constexpr const char* kRegCopyMp3sBeforePlay = "CopyMp3sBeforePlay";

inline constexpr TPlayOrder kDefaultPlayOrder = TPlayOrder::poDownwards;
inline constexpr bool kDefaultScan = false;
inline constexpr std::int32_t kDefaultScanTime = 10000;  // ms
inline constexpr bool kDefaultRepeatAll = false;
inline constexpr bool kDefaultCopyMp3sBeforePlay = false;

// The folder below the temporary folder that songs are copied to before playing.
inline constexpr const char* kSongCopyFolder = "Melvox Song-Copies/";
