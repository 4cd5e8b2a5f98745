#pragma once
// Names and defaults of the database's settings (one settings key, TRWReg), the
// encoder records stored beside them, and the fixed names of the files the
// database writes.

#include <array>
#include <cstddef>
#include <cstdint>

// ---- Value names of the database's own settings
namespace dbsettings {
inline constexpr const char* kAutoSave = "AutoSave";
inline constexpr const char* kCompression = "Compression";
inline constexpr const char* kAsynchronous = "Asynchronous";
inline constexpr const char* kAutoDelBannedFiles = "AutoDelBannedFiles";
inline constexpr const char* kSortType = "SortType";
inline constexpr const char* kSubSortType = "SubSortType";
inline constexpr const char* kSortBackwards = "SortBackwards";
inline constexpr const char* kMoveMP3sAfterGenreChange = "MoveMP3sAfterGenreChange";
inline constexpr const char* kMP3MoveRootDir = "MP3MoveRootDir";
inline constexpr const char* kMP3NamePattern = "MP3NamePattern";
inline constexpr const char* kUseWinAmpForLenCheck = "UseWinAmpForLenCheck";
inline constexpr const char* kFollowFocus = "FollowFocus";
inline constexpr const char* kWAVEncoderSettings = "WAVEncoderSettings";
inline constexpr const char* kMP3EncoderSettings = "MP3EncoderSettings";
inline constexpr const char* kWMAEncoderSettings = "WMAEncoderSettings";
inline constexpr const char* kRenameAndMoveMP3s = "RenameAndMoveMP3s";
inline constexpr const char* kLastMusicFormat = "LastMusicFormat";
// Numbered lists: the prefix + 0, 1, ... without gaps.
inline constexpr const char* kMP3MoveSubDirsPrefix = "MP3MoveSubDirs";
inline constexpr const char* kCDNamePrefix = "CDName";
inline constexpr const char* kCDSerialNrPrefix = "CDSerialNr";

// A key without "AutoSave" switches auto-save off.
inline constexpr int kAutoSaveWhenMissing = 0;
// Numbered values read before the numbering is taken as ended (a hand-edited
// file cannot make the reader run without bound).
inline constexpr int kMaxNumberedValues = 65536;
}  // namespace dbsettings

// The settings key of the manager.
inline constexpr const char* kMelvoxSettingsKey = "\\Software\\Zub\\Melvox3";

// ---- Encoder records (song conversion reads them; stored as binary blocks)

// "WAVEncoderSettings": three little-endian 32-bit integers.
struct TWAVEncoderSettings {
  std::int32_t SampleRate = 44100;
  std::int32_t BitsPerSample = 16;
  std::int32_t Channels = 2;
  bool operator==(const TWAVEncoderSettings&) const = default;
};
inline constexpr std::size_t kWAVEncoderSettingsSize = 12;

// "MP3EncoderSettings": three little-endian 32-bit integers.
struct TMP3EncoderSettings {
  std::int32_t Bitrate = 128;  // kbit/s
  std::int32_t SampleRate = 44100;
  std::int32_t Channels = 2;
  bool operator==(const TMP3EncoderSettings&) const = default;
};
inline constexpr std::size_t kMP3EncoderSettingsSize = 12;

// "WMAEncoderSettings": codec, reserved byte, bit rate (16 bit, little-endian),
// quality, sample rate in kHz, channels, bits per sample, two-pass switch.
struct TWMAEncoderSettings {
  std::uint8_t Codec = 0;  // cCBRStandard
  std::uint16_t Bitrate = 64;
  std::uint8_t Quality = 25;
  std::uint8_t SampleRateKHz = 44;
  std::uint8_t Channels = 2;
  std::uint8_t BitDepth = 16;
  bool Use2Pass = true;
  bool operator==(const TWMAEncoderSettings&) const = default;
};
inline constexpr std::size_t kWMAEncoderSettingsSize = 10;

std::array<std::uint8_t, kWAVEncoderSettingsSize> EncodeSettings(const TWAVEncoderSettings& s);
std::array<std::uint8_t, kMP3EncoderSettingsSize> EncodeSettings(const TMP3EncoderSettings& s);
std::array<std::uint8_t, kWMAEncoderSettingsSize> EncodeSettings(const TWMAEncoderSettings& s);
TWAVEncoderSettings DecodeWAVEncoderSettings(const std::array<std::uint8_t, kWAVEncoderSettingsSize>& b);
TMP3EncoderSettings DecodeMP3EncoderSettings(const std::array<std::uint8_t, kMP3EncoderSettingsSize>& b);
TWMAEncoderSettings DecodeWMAEncoderSettings(const std::array<std::uint8_t, kWMAEncoderSettingsSize>& b);

// ---- Files
// The accepted music extensions: each lower-case and followed by ";".
inline constexpr const char* kMusicExtensions = ".mp3;.mp2;.wma;.wav;";
// The change report, in the temporary folder.
inline constexpr const char* kChangeReportName = "Melvox - Änderungen in der Datenbank.txt";
// The ban list beside the database, one line per entry.
inline constexpr const char* kBannListFileName = "Melvox3_BannList.str";
// The folder a file goes to when the trash cannot take it.
inline constexpr const char* kRecycleFolderName = "Melvox Recycle-Bin";
