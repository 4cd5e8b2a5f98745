#pragma once
// A decoded sound the mixer reads: 16-bit stereo frames at the source's own
// rate (a mono source is doubled to both sides), with a length and seeking.
// Sources are used by one thread at a time (the sound system's lock).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TSoundSource {
public:
  virtual ~TSoundSource() = default;

  virtual int SampleRate() const = 0;
  // Reads up to `frames` frames (2 * frames samples) into `out`; fewer only at the end.
  virtual std::size_t Read(std::int16_t* out, std::size_t frames) = 0;
  // Total frames, exact or estimated (see Exact).
  virtual std::uint64_t Length() const = 0;
  virtual bool LengthExact() const { return true; }
  // Moves to `frame` (clamped to the length); false when the source cannot seek.
  virtual bool Seek(std::uint64_t frame) = 0;
  // Frames delivered since the start (after a seek: from the sought frame).
  virtual std::uint64_t Position() const = 0;
};

// Why a source could not be opened, as the library's error codes tell it.
enum class TSourceError { seNone, seNotFound, seFormat, seBad, seMemory };

struct TOpenedSource {
  std::unique_ptr<TSoundSource> source;
  TSourceError error = TSourceError::seNone;
};

// Opens a stream by the file's content: MPEG audio (our decoder; `accurate`
// scans the whole file for its length and a seek table), PCM WAVE (the RIFF
// reader), anything else FFmpeg can decode.
TOpenedSource OpenStreamSource(const std::string& fileName, bool accurate);

// Each format's opener; null with `error` set when the file is not of the format.
std::unique_ptr<TSoundSource> OpenMpegSource(const std::string& fileName, bool accurate, TSourceError& error);
std::unique_ptr<TSoundSource> OpenWaveSource(const std::string& fileName, TSourceError& error);
std::unique_ptr<TSoundSource> OpenFFmpegSource(const std::string& fileName, TSourceError& error);

// A source whose header carries ReplayGain values (dB).
class TReplayGainCarrier {
public:
  virtual ~TReplayGainCarrier() = default;
  virtual std::optional<double> TrackGain() const = 0;
  virtual std::optional<double> AlbumGain() const = 0;
};
