/*
 * Drives the run-time-loaded encoder library to turn a checked 16-bit PCM WAVE file into MP3.
 * TBladeEncLibrary opens the library and resolves its calls by name. EncodeWaveToMp3 opens an
 * encoder stream from the settings and has CheckWave validate the source against those same
 * settings. It then reads the data chunk with pread in chunks of the size the library reported,
 * encodes each one into a file beside the target, flushes the encoder and commits the file.
 * TStreamGuard closes the library stream on every exit, including exceptions and cancellation.
 */
#include "encoding/mp3encoder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/filesync.h"
#include "platform/mmio.h"
#include "platform/regularfile.h"
#include "platform/uniquefd.h"
#include "toolsapi/oxplayerman.h"

namespace {

constexpr const char* kMissingLibrary =
    "Die BladeEncoder DLL konnte nicht gefunden werden. Konvertieren in MP3 is nicht möglich,";

// Closes a stream of the library on every way out.
class TStreamGuard {
public:
  TStreamGuard(TBladeEncLibrary& library, HBE_STREAM stream) : library_(library), stream_(stream) {}
  ~TStreamGuard() { library_.CloseStream(stream_); }
  TStreamGuard(const TStreamGuard&) = delete;
  TStreamGuard& operator=(const TStreamGuard&) = delete;

private:
  TBladeEncLibrary& library_;
  HBE_STREAM stream_;
};

// Byte position of the data chunk's samples, and how many of their bytes the file really holds.
struct TWaveData {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The WAVE checks, each with its own reason.
TWaveData CheckWave(const std::string& source, const TMp3Settings& settings) {
  TMMIOFileSource file;
  if (!file.Open(source)) throw EMp3Encoder("Die Datei " + source + " kann nicht geöffnet werden (" + std::strerror(errno) + ")");
  TMMIOReader reader(file);
  TMMChunk riff, fmt, data;
  if (!reader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave)) throw EMp3Encoder("Ungültige Wave-Datei (WAVE fehlt)");
  if (!reader.Descend(fmt, &riff, TMMIOFind::Chunk, kFourCCFmt)) throw EMp3Encoder("Ungültige Wave-Datei (fmt fehlt)");
  std::uint8_t format[16] = {};
  // The fmt chunk must hold at least the 16-byte PCM header and be present in full; only those 16
  // bytes are read.
  if (fmt.Size < sizeof format || fmt.Available < fmt.Size || reader.Read(format) != sizeof format)
    throw EMp3Encoder("Ungültige Wave-Datei (Lesefehler)");
  // Little-endian readers over the header: tag at 0, channels at 2, rate at 4, block align at 12,
  // bits at 14.
  const auto u16 = [&](int at) { return static_cast<std::uint16_t>(format[at] | (format[at + 1] << 8)); };
  const auto u32 = [&](int at) {
    return static_cast<std::uint32_t>(format[at] | (format[at + 1] << 8) | (format[at + 2] << 16) |
                                      (static_cast<std::uint32_t>(format[at + 3]) << 24));
  };
  const std::uint16_t tag = u16(0), channels = u16(2), align = u16(12), bits = u16(14);
  const std::uint32_t rate = u32(4);
  // Tag 1 is uncompressed PCM. Requiring a block align of 2 or 4 that equals channels × 2 admits
  // only 16-bit mono (1 × 2 = 2) or stereo (2 × 2 = 4).
  if (tag != 1 || bits != 16 || (align != 2 && align != 4) || align != channels * 2)
    throw EMp3Encoder("Ungültige Wave-Datei (nur unkomprimierte 16 Bit PCM-Waves erlaubt)");
  // The stream was opened from these settings, so the file must match them: a 22050 Hz file fails
  // against 44100 Hz settings.
  if (static_cast<std::int32_t>(channels) != settings.Channels || static_cast<std::int32_t>(rate) != settings.SampleRate)
    throw EMp3Encoder("Wave-Datei ist inkompatibel mit aktuellen MP3-Einstellungen (Frequenz und Kanäle)");
  if (!reader.Ascend(fmt) || !reader.Descend(data, &riff, TMMIOFind::Chunk, kFourCCData))
    throw EMp3Encoder("Ungültige Wave-Datei (data fehlt)");
  // A data chunk cut short by the file's end is taken as far as it goes.
  return {data.DataOffset, data.Available};
}

}  // namespace

std::uint8_t Mp3ModeForChannels(std::int32_t channels) {
  return channels == 1 ? BE_MP3_MODE_MONO : BE_MP3_MODE_JSTEREO;
}

std::int32_t Mp3ChannelCount(std::int32_t stored) { return stored == 1 || stored == 3 ? 1 : 2; }

TBladeEncLibrary::TBladeEncLibrary(const std::string& file) {
  path_ = FindModuleFile(file);
  if (path_.empty()) throw EMp3Encoder(kMissingLibrary);
  // RTLD_NOW binds all symbols at load, so a library with unresolved dependencies fails here
  // rather than at its first call.
  handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw EMp3Encoder(kMissingLibrary);
  InitStream = reinterpret_cast<BEINITSTREAM>(::dlsym(handle_, "beInitStream"));
  EncodeChunk = reinterpret_cast<BEENCODECHUNK>(::dlsym(handle_, "beEncodeChunk"));
  DeinitStream = reinterpret_cast<BEDEINITSTREAM>(::dlsym(handle_, "beDeinitStream"));
  CloseStream = reinterpret_cast<BECLOSESTREAM>(::dlsym(handle_, "beCloseStream"));
  version_ = reinterpret_cast<BEVERSION>(::dlsym(handle_, "beVersion"));
  // The four stream calls are required and beVersion is optional; if any required call is missing,
  // the library is closed and the missing-library error is raised.
  if (!InitStream || !EncodeChunk || !DeinitStream || !CloseStream) {
    ::dlclose(handle_);
    handle_ = nullptr;
    throw EMp3Encoder(kMissingLibrary);
  }
}

TBladeEncLibrary::~TBladeEncLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

BE_VERSION TBladeEncLibrary::Version() const {
  BE_VERSION v{};
  if (version_ != nullptr) version_(&v);
  return v;
}

bool EncodeWaveToMp3(TBladeEncLibrary& library, const std::string& source, const std::string& target,
                     const TMp3Settings& settings, const TEncodeProgress& progress) {
  BE_CONFIG config{};
  config.dwConfig = BE_CONFIG_MP3;
  config.format.mp3.dwSampleRate = static_cast<std::uint32_t>(settings.SampleRate);
  config.format.mp3.byMode = Mp3ModeForChannels(settings.Channels);
  config.format.mp3.wBitrate = static_cast<std::uint16_t>(settings.Bitrate);
  std::uint32_t chunkSamples = 0, bufferSize = 0;
  HBE_STREAM stream = 0;
  // The stream is opened before the WAVE is checked, so settings the library refuses are reported
  // even for a bad file.
  if (library.InitStream(&config, &chunkSamples, &bufferSize, &stream) != BE_ERR_SUCCESSFUL)
    throw EMp3Encoder("Der MP3-Encoder lehnt die Einstellungen ab (" + std::to_string(settings.Bitrate) + " kbit/s, " +
                      std::to_string(settings.SampleRate) + " Hz, " + std::to_string(settings.Channels) + " Kanäle)");
  TStreamGuard guard(library, stream);
  const TWaveData wave = CheckWave(source, settings);

  TRegularFileCheck check;
  const TUniqueFd in(OpenRegularFile(source, O_RDONLY, check));
  if (in.Get() < 0) throw EMp3Encoder("Die Datei " + source + " kann nicht geöffnet werden (" + std::strerror(errno) + ")");
  TFileBeside out(target);
  if (out.Fd() < 0) throw EMp3Encoder("Die Datei " + target + " kann nicht angelegt werden (" + std::strerror(errno) + ")");
  // The buffers take what InitStream reported: chunkSamples 16-bit samples in, bufferSize bytes
  // out.
  std::vector<std::int16_t> samples(chunkSamples);
  std::vector<std::uint8_t> output(bufferSize);
  std::uint64_t done = 0;
  while (done < wave.size) {
    // Bytes to read, capped at one chunk of 2-byte samples: a stereo chunk of 2304 samples caps it
    // at 4608 bytes.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(wave.size - done, std::uint64_t{chunkSamples} * 2));
    const ssize_t got = ::pread(in.Get(), samples.data(), want, static_cast<off_t>(wave.offset + done));
    if (got < 0) throw EMp3Encoder("Die Datei " + source + " kann nicht gelesen werden (" + std::strerror(errno) + ")");
    if (got == 0) break;  // the file ended inside the data chunk
    // Whole sample frames only; a trailing odd byte is not a sample.
    const std::uint32_t count = static_cast<std::uint32_t>(got / 2) / static_cast<std::uint32_t>(settings.Channels) *
                                static_cast<std::uint32_t>(settings.Channels);
    // count above is rounded down to whole frames, so it meets the library's rule of a multiple of
    // the channel count no larger than one chunk. For stereo, 4607 bytes give 2303 samples and
    // then 2302.
    std::uint32_t bytes = 0;
    if (library.EncodeChunk(stream, count, samples.data(), output.data(), &bytes) != BE_ERR_SUCCESSFUL)
      throw EMp3Encoder("Der MP3-Encoder meldet einen Fehler beim Kodieren von " + source);
    if (bytes > 0 && !WriteFully(out.Fd(), output.data(), bytes))
      throw EMp3Encoder("Die Datei " + target + " kann nicht geschrieben werden (" + std::strerror(errno) + ")");
    // done counts bytes read, including any partial frame left out of count, so the next pread
    // starts past them.
    done += static_cast<std::uint64_t>(got);
    // A read too short for one whole frame ends the loop.
    if (count == 0) break;
    // A false from the callback cancels: the guard closes the stream, and the file beside is never
    // committed.
    if (progress && !progress(done, wave.size)) return false;
  }
  std::uint32_t bytes = 0;
  // Flushing writes the encoder's last frames into the same output buffer, sized by the library
  // for one call.
  if (library.DeinitStream(stream, output.data(), &bytes) != BE_ERR_SUCCESSFUL)
    throw EMp3Encoder("Der MP3-Encoder meldet einen Fehler beim Abschließen von " + target);
  if (bytes > 0 && !WriteFully(out.Fd(), output.data(), bytes))
    throw EMp3Encoder("Die Datei " + target + " kann nicht geschrieben werden (" + std::strerror(errno) + ")");
  // A new song file gets the usual rights (the file beside is made 0600).
  ::fchmod(out.Fd(), 0644);
  if (!out.Commit())
    throw EMp3Encoder("Die Datei " + target + " kann nicht geschrieben werden (" + std::strerror(errno) + ")");
  return true;
}
