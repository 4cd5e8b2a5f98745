#pragma once
// TID3Tag: one song's tag texts and audio format data.

#include <cstdint>
#include <string>

// Field order and widths are fixed: the database and the playlist copy the
// record field by field. Texts are UTF-8. A default-constructed record equals
// ZeroID3Tag(true, ...): all empty, numbers 0, Genre 255.
struct TID3Tag {
  // Tag part (with Genre and Track).
  std::string FileName;
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Year;
  std::string Comment;
  // Format part.
  std::string FormatText;
  std::uint16_t Length = 0;  // seconds
  std::uint8_t Genre = 255;  // ID3v1 genre number, 255 = none
  std::uint16_t Bitrate = 0;     // kbit/s
  std::uint16_t SampleRate = 0;  // Hz
  std::uint8_t ChannelMode = 0;  // 0 unknown, 1 mono, 2 stereo, 3 joint stereo, 4 dual, 5..7 4/6/8 channels
  std::uint8_t Emphasis = 0;     // 0 unknown, 1 none, 2 reserved, 3 50/15 us, 4 CCITT J.17
  bool PrivateBit = false;
  bool CRCProtected = false;
  bool Copyrighted = false;
  bool Original = false;
  bool Padding = false;
  std::uint16_t FrameLength = 0;  // bytes per frame, average for VBR
  std::uint8_t Track = 0;
  std::uint32_t PlayCount = 0;
  std::uint16_t PreviewPos = 0;
  std::uint32_t Flags = 0;
  std::uint8_t MainGenre = 0;
  bool HasFlag8 = false;
  double AddTime = 0.0;  // day count; -1 when the caller has none

  bool operator==(const TID3Tag&) const = default;
};

inline constexpr const char* kUnknownFormatText = "MPEG ??? Layer ???";
inline constexpr std::uint8_t kNoGenre = 255;
// Flags value mirrored by HasFlag8 (the song is a remix).
inline constexpr std::uint32_t kFlagRemixed = 8;

// Empties FileName, Title, Artist, Album and Comment, sets every number and flag
// to 0 and Genre to 255. With `clear` Year and FormatText are emptied and AddTime
// becomes 0; without it Year is "0000", FormatText "MPEG ??? Layer ???" and
// AddTime `addTime`.
void ZeroID3Tag(bool clear, TID3Tag& tag, double addTime);

// Copies the tag part (Title, Artist, Album, Year, Comment, Genre, Track; FileName
// only when dest's is empty). Mode 1 also fills FormatText, Length and PlayCount
// where dest's are empty or 0; mode 2 overwrites the whole format part.
void CopyID3Data(TID3Tag& dest, const TID3Tag& source, int mode);
