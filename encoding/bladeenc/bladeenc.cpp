// The MP3 encoder library over libmp3lame.

#include "encoding/bladeenc/bladeenc.h"

#include <lame/lame.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Samples per MPEG-1 Layer III frame and channel.
constexpr uint32_t kFrameSamples = 1152;

// One encoder per open handle: the libmp3lame context, plus the chunk limit and output bound given
// to the caller at init, which beEncodeChunk and beDeinitStream check against. The destructor
// closes the context, so erasing the map entry ends the stream.
struct TStream {
  lame_global_flags* lame = nullptr;
  int channels = 2;
  uint32_t chunkSamples = 0;  // all channels
  uint32_t bufferSize = 0;
  ~TStream() {
    if (lame != nullptr) lame_close(lame);
  }
};

// The mutex guards the handle map and the handle counter. Both live in function-local statics
// built on first use, so no order of static initialisation matters.
std::mutex& Lock() {
  static std::mutex mutex;
  return mutex;
}

std::map<HBE_STREAM, std::unique_ptr<TStream>>& Streams() {
  static std::map<HBE_STREAM, std::unique_ptr<TStream>> streams;
  return streams;
}

TStream* Find(HBE_STREAM handle) {
  auto it = Streams().find(handle);
  return it == Streams().end() ? nullptr : it->second.get();
}

// Accepts the nine MPEG-1, MPEG-2 and MPEG-2.5 Layer III rates; anything else is refused before
// libmp3lame is touched.
bool ValidRate(uint32_t rate) {
  for (uint32_t r : {32000u, 44100u, 48000u, 16000u, 22050u, 24000u, 8000u, 11025u, 12000u})
    if (r == rate) return true;
  return false;
}

}  // namespace

extern "C" {

BE_ERR beInitStream(BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize, HBE_STREAM* stream) {
  if (config == nullptr || samples == nullptr || bufferSize == nullptr || stream == nullptr)
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  if (config->dwConfig != BE_CONFIG_MP3) return BE_ERR_INVALID_FORMAT;
  const auto& mp3 = config->format.mp3;
  if (!ValidRate(mp3.dwSampleRate) || mp3.byMode > BE_MP3_MODE_MONO || mp3.wBitrate < 8 || mp3.wBitrate > 320)
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  auto s = std::make_unique<TStream>();
  s->lame = lame_init();
  if (s->lame == nullptr) return BE_ERR_NO_MORE_HANDLES;
  s->channels = mp3.byMode == BE_MP3_MODE_MONO ? 1 : 2;
  // Ordered like the BE_MP3_MODE_* values 0 to 3, which the check above enforces, so byMode
  // indexes it directly.
  static constexpr MPEG_mode kModes[] = {STEREO, JOINT_STEREO, DUAL_CHANNEL, MONO};
  lame_set_num_channels(s->lame, s->channels);
  lame_set_in_samplerate(s->lame, static_cast<int>(mp3.dwSampleRate));
  lame_set_out_samplerate(s->lame, static_cast<int>(mp3.dwSampleRate));
  lame_set_mode(s->lame, kModes[mp3.byMode]);
  lame_set_brate(s->lame, mp3.wBitrate);
  lame_set_VBR(s->lame, vbr_off);
  lame_set_copyright(s->lame, mp3.bCopyright != 0);
  lame_set_original(s->lame, mp3.bOriginal != 0);
  lame_set_extension(s->lame, mp3.bPrivate != 0);
  lame_set_error_protection(s->lame, mp3.bCRC != 0);
  // The stream is written front to back by the caller: no header to patch later.
  lame_set_bWriteVbrTag(s->lame, 0);
  if (lame_init_params(s->lame) < 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  // One MPEG-1 frame per channel makes a chunk: 2304 samples for stereo, 1152 for mono. The output
  // bound comes to 1440 + 7200 = 8640 bytes whatever the channel count.
  s->chunkSamples = kFrameSamples * static_cast<uint32_t>(s->channels);
  // libmp3lame's own bound for one call: 1.25 × samples per channel + 7200.
  s->bufferSize = kFrameSamples * 5 / 4 + 7200;
  *samples = s->chunkSamples;
  *bufferSize = s->bufferSize;
  std::lock_guard lock(Lock());
  // Handles come from a counter taken under the lock. On wraparound 0 is skipped, so 0 is never
  // handed out as a handle.
  static HBE_STREAM next = 0;
  HBE_STREAM handle = ++next;
  if (handle == 0) handle = ++next;
  Streams()[handle] = std::move(s);
  *stream = handle;
  return BE_ERR_SUCCESSFUL;
}

// Finds the stream under the lock, checks the chunk against the init limits and passes it to
// libmp3lame as frames, that is samples per channel. outputBytes is zeroed first, so every failing
// return reports no output.
BE_ERR beEncodeChunk(HBE_STREAM stream, uint32_t samples, const int16_t* pcm, uint8_t* output, uint32_t* outputBytes) {
  if (outputBytes != nullptr) *outputBytes = 0;
  TStream* s;
  {
    std::lock_guard lock(Lock());
    s = Find(stream);
  }
  if (s == nullptr) return BE_ERR_INVALID_HANDLE;
  if (output == nullptr || outputBytes == nullptr || (samples > 0 && pcm == nullptr)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  // The count must be whole frames and at most one chunk: for stereo, 2304 passes, while the odd
  // 2303 fails.
  if (samples > s->chunkSamples || samples % static_cast<uint32_t>(s->channels) != 0)
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  const int frames = static_cast<int>(samples / static_cast<uint32_t>(s->channels));
  int n;
  if (s->channels == 2) {
    n = lame_encode_buffer_interleaved(s->lame, const_cast<short*>(pcm), frames, output,
                                       static_cast<int>(s->bufferSize));
  } else {
    // With one channel, the same samples go in as both channel arrays.
    n = lame_encode_buffer(s->lame, pcm, pcm, frames, output, static_cast<int>(s->bufferSize));
  }
  // libmp3lame returns -1 for an output buffer too small; any other negative result becomes a
  // parameter error.
  if (n < 0) return n == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
  *outputBytes = static_cast<uint32_t>(n);
  return BE_ERR_SUCCESSFUL;
}

// Flushes the frames libmp3lame still holds; the stream stays registered until beCloseStream.
BE_ERR beDeinitStream(HBE_STREAM stream, uint8_t* output, uint32_t* outputBytes) {
  if (outputBytes != nullptr) *outputBytes = 0;
  TStream* s;
  {
    std::lock_guard lock(Lock());
    s = Find(stream);
  }
  if (s == nullptr) return BE_ERR_INVALID_HANDLE;
  if (output == nullptr || outputBytes == nullptr) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  const int n = lame_encode_flush(s->lame, output, static_cast<int>(s->bufferSize));
  if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
  *outputBytes = static_cast<uint32_t>(n);
  return BE_ERR_SUCCESSFUL;
}

BE_ERR beCloseStream(HBE_STREAM stream) {
  std::lock_guard lock(Lock());
  return Streams().erase(stream) == 1 ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_HANDLE;
}

void beVersion(BE_VERSION* version) {
  if (version == nullptr) return;
  // Zeroing first leaves the engine version at 0.0 when the string does not parse. It also gives
  // zHomepage its terminating zero, since strncpy copies at most one byte less than the field.
  std::memset(version, 0, sizeof *version);
  version->byDLLMajorVersion = 1;
  version->byDLLMinorVersion = 0;
  const char* engine = get_lame_short_version();  // "3.100"
  int major = 0, minor = 0;
  if (engine != nullptr && std::sscanf(engine, "%d.%d", &major, &minor) >= 1) {
    version->byMajorVersion = static_cast<uint8_t>(major);
    version->byMinorVersion = static_cast<uint8_t>(minor);
  }
  version->byDay = 9;
  version->byMonth = 12;
  version->wYear = 2026;
  std::strncpy(version->zHomepage, "https://lame.sourceforge.io/", sizeof version->zHomepage - 1);
}

}  // extern "C"
