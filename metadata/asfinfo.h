#pragma once
// The header of a WMA (ASF) file: TASFInfo, its reader and its mapping into the
// song record.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "metadata/asfguids.h"
#include "metadata/bytesource.h"
#include "metadata/id3tag.h"
#include "metadata/tagvalue.h"

// Objects above this size are neither parsed on reading nor written back.
inline constexpr std::uint64_t kMaxASFObjectSize = 20971520;  // 20 MiB
// Audio streams kept (ASF stream numbers are 7 bit).
inline constexpr std::size_t kMaxASFAudioStreams = 127;

enum class TASFFailure {
  NotASF,          // "Keine WMA Datei"
  ObjectTooLarge,  // "WMA-Header-Fehler: Zu großes Objekt"
  BadObject,       // an object whose size or content does not fit the header
  BadParameter,    // a descriptor number of a width other than 2, 4 or 8
  ReadFailed,
  WriteFailed
};

// Raised by the ASF reader and writer with the German message.
class EASFError : public std::runtime_error {
public:
  EASFError(TASFFailure reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
  TASFFailure Reason() const { return reason_; }

private:
  TASFFailure reason_;
};

struct TASFAudioStream {
  std::uint16_t StreamNumber = 0;
  TASFGuid StreamType{};
  TASFGuid ErrorCorrectionType{};
  std::uint64_t TimeOffset = 0;
  std::uint32_t TypeSpecificLength = 0;
  std::uint32_t ErrorCorrectionLength = 0;
  bool Encrypted = false;
  // WAVEFORMATEX of the type-specific data.
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SamplesPerSec = 0;
  std::uint32_t AvgBytesPerSec = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
};

struct TASFBitrateRecord {
  std::uint16_t StreamNumber = 0;
  std::uint32_t AverageBitrate = 0;  // bit/s
};

struct TASFInfo {
  std::uint64_t HeaderSize = 0;
  std::uint32_t HeaderCount = 0;
  // File Properties
  TASFGuid FileID{};
  std::uint64_t FileSize = 0;
  std::uint64_t CreationFileTime = 0;  // 100-ns units since 1601-01-01 UTC
  double CreationTime = 0;             // the same as a local date-time (days since 1899-12-30)
  std::uint64_t DataPacketsCount = 0;
  std::uint64_t PlayDuration = 0;  // 100-ns units
  std::uint64_t SendDuration = 0;  // 100-ns units
  std::uint64_t Preroll = 0;       // ms
  bool Broadcast = false;
  bool Seekable = false;
  std::uint32_t MinPacketSize = 0;
  std::uint32_t MaxPacketSize = 0;
  std::uint32_t MaxBitrate = 0;  // bit/s
  // Stream Properties of the audio streams, in file order.
  std::vector<TASFAudioStream> AudioStreams;
  // Codec List: the last entry listed.
  std::string CodecName;
  std::string CodecDescription;
  // Content Description
  std::string Title, Author, Copyright, Description, Rating;
  // Extended Content Description
  std::string Album;  // WM/AlbumTitle
  std::string Genre;  // WM/Genre
  std::string Year;   // WM/Year
  // WM/TrackNumber, else WM/Track + 1 (that one counts from 0); 0 = none.
  std::uint32_t Track = 0;
  // Stream Bitrate Properties
  std::vector<TASFBitrateRecord> BitrateRecords;
};

// Reads the header object at the start of `source` into `info` (reset first)
// and reports every value through `onTagValue`. Raises EASFError(NotASF) when
// the source does not begin with the header object's identifier. A child object
// whose size reaches past the header or the source, or is below an object
// header, ends the walk; what was read until then stays.
void ReadASFInfo(TByteSource& source, TASFInfo& info, const TOnTagValue& onTagValue = {});
// The same for a file; a file that cannot be opened raises EASFError(ReadFailed).
void ReadASFInfo(const std::string& fileName, TASFInfo& info, const TOnTagValue& onTagValue = {});

// The song record of a WMA file (the format part, and the tag texts of the header).
// Its length is the play duration without the preroll; its bit rate that of the
// first audio stream (ASFAudioBitrate).
TID3Tag ASFInfoToID3Tag(const TASFInfo& info);
// Bit/s of the first audio stream: its average bytes per second × 8, else its
// stream bitrate record, else the file's maximum bit rate.
std::uint32_t ASFAudioBitrate(const TASFInfo& info);

// FILETIME (100-ns units since 1601-01-01 UTC) to a local date-time as a day
// count since 1899-12-30 with the time as fraction.
double ASFFileTimeToDateTime(std::uint64_t fileTime);
