// PCM WAVE files through the RIFF reader: 8, 16, 24 and 32-bit integer
// samples, one or two channels, turned into 16-bit stereo. Other codings in a
// WAVE file (compressed, float, more channels) are left to FFmpeg.

#include <algorithm>
#include <array>
#include <vector>

#include "platform/byteorder.h"
#include "platform/fmod/soundsource.h"
#include "platform/mmio.h"

namespace {

// Reads the PCM data chunk of a RIFF WAVE file and hands it out as interleaved 16-bit stereo
// frames. OpenWaveSource walks the chunks, checks the fmt fields and builds a TWaveSource over the
// data chunk's offset and size. The source reads at most kReadChunkFrames frames per file read
// into raw_, converts each sample to 16 bits and copies mono into both channels. Position and
// length count frames, not bytes, and a short read shrinks the length to what was actually read.
constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
constexpr std::size_t kReadChunkFrames = 1024;

class TWaveSource final : public TSoundSource {
public:
  TWaveSource(std::unique_ptr<TMMIOFileSource> file, std::uint64_t dataOffset, std::uint64_t dataBytes, int rate,
              int channels, int bits)
      : file_(std::move(file)), dataOffset_(dataOffset), rate_(rate), channels_(channels),
        bytesPerSample_(bits / 8) {
    frameBytes_ = static_cast<std::uint64_t>(channels_) * static_cast<std::uint64_t>(bytesPerSample_);
    // Trailing bytes that do not fill a whole frame are dropped: 10 data bytes of 16-bit stereo (4
    // bytes per frame) give 2 frames.
    frames_ = dataBytes / frameBytes_;
    raw_.resize(kReadChunkFrames * frameBytes_);
  }

  int SampleRate() const override { return rate_; }
  std::uint64_t Length() const override { return frames_; }
  std::uint64_t Position() const override { return position_; }

  bool Seek(std::uint64_t frame) override {
    // Seeking past the end clamps to the end, so the next Read returns 0; Seek itself never fails.
    position_ = std::min(frame, frames_);
    return true;
  }

  std::size_t Read(std::int16_t* out, std::size_t frames) override {
    std::size_t done = 0;
    while (done < frames && position_ < frames_) {
      // Each pass reads the least of what is still wanted, one raw_ buffer and what is left of the
      // data, so raw_ is never overrun.
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>({frames - done, kReadChunkFrames, frames_ - position_}));
      const std::size_t got = file_->ReadAt(dataOffset_ + position_ * frameBytes_,
                                            std::span<std::uint8_t>(raw_.data(), want * frameBytes_));
      const std::size_t whole = got / frameBytes_;
      for (std::size_t i = 0; i < whole; ++i) {
        const std::uint8_t* f = raw_.data() + i * frameBytes_;
        const std::int16_t l = Sample(f);
        const std::int16_t r = channels_ > 1 ? Sample(f + bytesPerSample_) : l;
        out[2 * (done + i)] = l;
        out[2 * (done + i) + 1] = r;
      }
      done += whole;
      position_ += whole;
      // The length is cut to the position, so later Reads return 0 and Length matches what could
      // be read.
      if (whole < want) {
        frames_ = position_;  // the file ended early (a read error or truncation)
        break;
      }
    }
    return done;
  }

private:
  // The upper 16 bits of a little-endian sample; 8-bit samples are unsigned.
  std::int16_t Sample(const std::uint8_t* p) const {
    // Worked values: 8-bit 0x80 gives 0 and 0x00 gives -32768; 24-bit bytes 56 34 12 give 0x1234
    // with the lowest byte dropped; 32-bit keeps bytes 2 and 3.
    switch (bytesPerSample_) {
      case 1: return static_cast<std::int16_t>((static_cast<int>(p[0]) - 128) * 256);
      case 2: return static_cast<std::int16_t>(p[0] | (p[1] << 8));
      case 3: return static_cast<std::int16_t>(p[1] | (p[2] << 8));
      default: return static_cast<std::int16_t>(p[2] | (p[3] << 8));
    }
  }

  std::unique_ptr<TMMIOFileSource> file_;
  std::uint64_t dataOffset_;
  int rate_, channels_, bytesPerSample_;
  std::uint64_t frameBytes_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> raw_;
};

}  // namespace

std::unique_ptr<TSoundSource> OpenWaveSource(const std::string& fileName, TSourceError& error) {
  auto file = std::make_unique<TMMIOFileSource>();
  if (!file->Open(fileName)) {
    error = TSourceError::seNotFound;
    return nullptr;
  }
  // From here on every failure reports a format error, since the file itself could be opened.
  error = TSourceError::seFormat;
  TMMIOReader reader(*file);
  TMMChunk riff, fmt, data;
  if (!reader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave)) return nullptr;
  const std::uint64_t inside = reader.Position();
  if (!reader.Descend(fmt, &riff, TMMIOFind::Chunk, kFourCCFmt) || fmt.Available < 16) return nullptr;
  std::array<std::uint8_t, 40> f{};
  // At most 40 bytes of fmt are read, enough to reach the extensible sub-format tag at offset 24;
  // a plain fmt chunk gives only the first 16.
  const std::size_t got = reader.Read(std::span<std::uint8_t>(f.data(), std::min<std::uint64_t>(fmt.Available, f.size())));
  if (got < 16) return nullptr;
  std::uint16_t tag = LoadLE16(&f[0]);
  const int channels = LoadLE16(&f[2]);
  const int rate = static_cast<int>(LoadLE32(&f[4]));
  const int bits = LoadLE16(&f[14]);
  // WAVE_FORMAT_EXTENSIBLE names the coding by the first two bytes of its sub-format GUID.
  if (tag == kWaveFormatExtensible && got >= 26) tag = LoadLE16(&f[24]);
  if (tag != kWaveFormatPcm || channels < 1 || channels > 2 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      rate < 1000 || rate > 768000)
    return nullptr;
  // Back to the top of the RIFF list, so the search for the data chunk starts there rather than
  // behind fmt.
  reader.Seek(inside);
  if (!reader.Descend(data, &riff, TMMIOFind::Chunk, kFourCCData)) return nullptr;
  error = TSourceError::seNone;
  return std::make_unique<TWaveSource>(std::move(file), data.DataOffset, data.Available, rate, channels, bits);
}
