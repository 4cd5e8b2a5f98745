#include "metadata/wavinfo.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "metadata/channelmode.h"
#include "metadata/mmioadapter.h"
#include "platform/byteorder.h"

namespace {

// The fields of the format chunk that are read (WAVEFORMAT plus bits per sample).
constexpr std::size_t kWaveFormatFieldsSize = 16;

void Report(const TOnTagValue& onTagValue, const char* name, std::int64_t value) {
  if (onTagValue) onTagValue(name, TTagValue{value});
}

}  // namespace

std::string WaveChannelText(int channels) {
  switch (channels) {
    case 1: return "Mono";
    case 2: return "Stereo";
    case 4: return "Surround (4.0)";
    case 6: return "Surround (5.1)";
    case 7: return "Surround (6.1)";
    case 8: return "Surround (7.1)";
    default: return std::to_string(channels) + " Kanäle";
  }
}

std::uint64_t ReadWaveInfo(TMMIOSource& source, TID3Tag& tag, const TOnTagValue& onTagValue) {
  TMMIOReader reader(source);
  TMMChunk riff;
  if (!reader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave))
    throw EWaveInfo(TWaveFailure::NoWave, "Ungültige Wave-Datei (WAVE fehlt)");

  TMMChunk fmt;
  if (!reader.Descend(fmt, &riff, TMMIOFind::Chunk, kFourCCFmt))
    throw EWaveInfo(TWaveFailure::NoFormat, "Ungültige Wave-Datei (fmt fehlt)");
  // The whole chunk must be in the file; only its leading fields are needed, so
  // nothing is allocated on the word of its size. Fields a short chunk lacks are 0.
  std::array<std::uint8_t, kWaveFormatFieldsSize> f{};
  const std::size_t want = std::min<std::size_t>(fmt.Size, f.size());
  if (fmt.Truncated() || reader.Read(std::span(f).first(want)) != want)
    throw EWaveInfo(TWaveFailure::ReadError, "Ungültige Wave-Datei (Lesefehler)");

  const std::uint16_t formatTag = LoadLE16(&f[0]);
  const std::uint16_t channels = LoadLE16(&f[2]);
  const std::uint32_t samplesPerSec = LoadLE32(&f[4]);
  const std::uint32_t avgBytesPerSec = LoadLE32(&f[8]);
  const std::uint16_t blockAlign = LoadLE16(&f[12]);
  Report(onTagValue, "FormatSize", fmt.Size);
  Report(onTagValue, "FormatTag", formatTag);
  Report(onTagValue, "Channels", channels);
  Report(onTagValue, "SamplesPerSec", samplesPerSec);
  Report(onTagValue, "AvgBytesPerSec", avgBytesPerSec);
  Report(onTagValue, "BlockAlign", blockAlign);

  // The bit count shown is always 16, whatever the file holds.
  char text[96];
  std::snprintf(text, sizeof text, "Wave %u %u Hz %d Bit ", unsigned{formatTag}, unsigned{samplesPerSec}, 16);
  tag.FormatText = text + WaveChannelText(channels);
  tag.Bitrate = static_cast<std::uint16_t>(std::min<std::uint64_t>(std::uint64_t{avgBytesPerSec} * 8 / 1000, 0xFFFF));
  tag.SampleRate = static_cast<std::uint16_t>(samplesPerSec);  // the record keeps 16 bits
  tag.ChannelMode = ChannelModeOf(channels);
  tag.FrameLength = blockAlign;

  reader.Ascend(fmt);
  TMMChunk data;
  if (!reader.Descend(data, &riff, TMMIOFind::Chunk, kFourCCData))
    throw EWaveInfo(TWaveFailure::NoData, "Ungültige Wave-Datei (data fehlt)");
  // A truncated data chunk (an interrupted recording, a streamed file with a
  // placeholder size) counts with the bytes that are there.
  Report(onTagValue, "DataSize", data.Size);
  Report(onTagValue, "DataStartPos", static_cast<std::int64_t>(data.DataOffset));
  const std::uint64_t seconds = avgBytesPerSec == 0 ? 0 : data.Available / avgBytesPerSec;
  tag.Length = static_cast<std::uint16_t>(std::min<std::uint64_t>(seconds, 0xFFFF));
  return data.DataOffset;
}

std::uint64_t ReadWaveInfo(TByteSource& source, TID3Tag& tag, const TOnTagValue& onTagValue) {
  TMMIOByteSource adapter(source);
  return ReadWaveInfo(adapter, tag, onTagValue);
}

std::uint64_t ReadWaveInfo(const std::string& fileName, TID3Tag& tag, const TOnTagValue& onTagValue) {
  TMMIOFileSource file;
  if (!file.Open(fileName)) throw EWaveInfo(TWaveFailure::ReadError, "Ungültige Wave-Datei (Lesefehler)");
  return ReadWaveInfo(file, tag, onTagValue);
}
