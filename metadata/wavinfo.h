#pragma once
// The format data of a WAVE file: read from the RIFF "fmt " and "data" chunks
// into the format part of a TID3Tag.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "metadata/bytesource.h"
#include "metadata/id3tag.h"
#include "metadata/tagvalue.h"
#include "platform/mmio.h"

enum class TWaveFailure {
  NoWave,     // no RIFF form "WAVE"
  NoFormat,   // no "fmt " chunk inside it
  ReadError,  // the "fmt " chunk is shorter in the file than its size says, or no file
  NoData      // no "data" chunk behind the format
};

// Raised by ReadWaveInfo with the German message; ReadID3Tag turns it into its
// reset record.
class EWaveInfo : public std::runtime_error {
public:
  EWaveInfo(TWaveFailure reason, const char* message) : std::runtime_error(message), reason_(reason) {}
  TWaveFailure Reason() const { return reason_; }

private:
  TWaveFailure reason_;
};

// 1 "Mono", 2 "Stereo", 4, 6, 7, 8 the surround layouts; any other count as
// "<n> Kanäle".
std::string WaveChannelText(int channels);

// Fills FormatText, Bitrate, SampleRate, ChannelMode, FrameLength and Length of
// `tag` (nothing else) and reports "FormatSize", "FormatTag", "Channels",
// "SamplesPerSec", "AvgBytesPerSec", "BlockAlign", "DataSize", "DataStartPos".
// Returns the file position of the first data byte (the header position of the
// debug data). Raises EWaveInfo.
std::uint64_t ReadWaveInfo(const std::string& fileName, TID3Tag& tag, const TOnTagValue& onTagValue = {});
std::uint64_t ReadWaveInfo(TMMIOSource& source, TID3Tag& tag, const TOnTagValue& onTagValue = {});
// Over a tag-reader byte source (the file ReadID3Tag already holds open).
std::uint64_t ReadWaveInfo(TByteSource& source, TID3Tag& tag, const TOnTagValue& onTagValue = {});
