// The library's calls over TSoundSystem.

#include <algorithm>
#include <cmath>

#include "platform/fmod/fmod.h"
#include "platform/fmod/fmodextras.h"
#include "platform/fmod/soundsystem.h"

namespace {

using TLock = std::lock_guard<std::recursive_mutex>;

TSoundSystem& Sys() { return TSoundSystem::Instance(); }

// Clears the stored error on every success, so FSOUND_GetError reports only the outcome of the
// latest failing call.
signed char Ok() {
  Sys().error = FMOD_ERR_NONE;
  return 1;
}

// Any value outside the listed enumerators falls through to FMOD_ERR_FILE_BAD.
int ErrorOf(TSourceError e) {
  switch (e) {
    case TSourceError::seNone: return FMOD_ERR_NONE;
    case TSourceError::seNotFound: return FMOD_ERR_FILE_NOTFOUND;
    case TSourceError::seFormat: return FMOD_ERR_FILE_FORMAT;
    case TSourceError::seBad: return FMOD_ERR_FILE_BAD;
    case TSourceError::seMemory: return FMOD_ERR_MEMORY;
  }
  return FMOD_ERR_FILE_BAD;
}

// Handles are checked by a linear search of the registry, so a pointer that was closed or never
// opened is refused before it is dereferenced.
bool KnownStream(FSOUND_STREAM* s) {
  return s != nullptr && std::find(Sys().streams.begin(), Sys().streams.end(), s) != Sys().streams.end();
}

bool KnownModule(FMUSIC_MODULE* m) {
  return m != nullptr && std::find(Sys().modules.begin(), Sys().modules.end(), m) != Sys().modules.end();
}

// Computes frames*1000/rate capped at INT32_MAX, so 441000 frames at 44100 Hz gives 10000 ms; a
// rate of zero or below gives 0.
int Ms(std::uint64_t frames, int rate) {
  if (rate <= 0) return 0;
  return static_cast<int>(std::min<std::uint64_t>(frames * 1000 / static_cast<std::uint64_t>(rate), INT32_MAX));
}

// Applies `fn` to the channel, or to every used channel for FSOUND_ALL.
template <class F>
signed char ForChannels(int handle, F fn) {
  // The lock is held across every call of fn, so the mixer never sees a half-applied change.
  // FSOUND_ALL skips unused channels and succeeds even when none are used.
  TLock lock(Sys().mutex);
  if (handle == FSOUND_ALL) {
    for (TChannel& c : Sys().channels)
      if (c.used) fn(c);
    return Ok();
  }
  // A null result means the handle names no channel.
  TChannel* c = Sys().Channel(handle);
  if (c == nullptr) return Fail(FMOD_ERR_INVALID_PARAM);
  fn(*c);
  return Ok();
}

}  // namespace

// ---- System

float FSOUND_GetVersion() {
  // A positive version set through SetReportedVersion overrides the built-in one; zero or below
  // falls back to FMOD_VERSION.
  const float v = Sys().reportedVersion;
  return v > 0.0f ? v : FMOD_VERSION;
}

signed char FSOUND_SetOutput(int outputtype) {
  TLock lock(Sys().mutex);
  // Output, driver, mixer and buffer settings apply only before FSOUND_Init; afterwards they fail
  // with FMOD_ERR_BUSY.
  if (Sys().initialised) return Fail(FMOD_ERR_BUSY);
  if (outputtype < FSOUND_OUTPUT_NOSOUND || outputtype > FSOUND_OUTPUT_XBOX) return Fail(FMOD_ERR_INVALID_PARAM);
  Sys().output = outputtype;
  return Ok();
}

signed char FSOUND_SetDriver(int driver) {
  TLock lock(Sys().mutex);
  if (Sys().initialised) return Fail(FMOD_ERR_BUSY);
  if (driver != 0) return Fail(FMOD_ERR_INVALID_PARAM);  // one driver per output: the default device
  return Ok();
}

signed char FSOUND_SetMixer(int mixer) {
  TLock lock(Sys().mutex);
  if (Sys().initialised) return Fail(FMOD_ERR_BUSY);
  if (mixer < 0 || mixer >= FSOUND_MIXER_MAX) return Fail(FMOD_ERR_INVALID_PARAM);
  Sys().mixer = mixer;
  return Ok();
}

signed char FSOUND_SetBufferSize(int lenms) {
  TLock lock(Sys().mutex);
  if (Sys().initialised) return Fail(FMOD_ERR_BUSY);
  // Accepts 1 to 2000 ms.
  if (lenms < 1 || lenms > 2000) return Fail(FMOD_ERR_INVALID_PARAM);
  Sys().bufferMs = lenms;
  return Ok();
}

signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int /*flags: focus does not apply here*/) {
  TLock lock(Sys().mutex);
  if (Sys().initialised) return Fail(FMOD_ERR_BUSY);
  // Rates outside 4000..65535 Hz are refused, and a channel count may be at most kMaxSoftChannels
  // - 1.
  if (mixrate < 4000 || mixrate > 65535 || maxsoftwarechannels < 0 || maxsoftwarechannels > kMaxSoftChannels - 1)
    return Fail(FMOD_ERR_INVALID_PARAM);
  // Outputs this system has no counterpart for.
  if (Sys().output == FSOUND_OUTPUT_A3D || Sys().output == FSOUND_OUTPUT_XBOX) return Fail(FMOD_ERR_INIT);
  // A failed Init returns 0 without calling Ok, so the stored error is not cleared here.
  if (!Sys().Init(mixrate, maxsoftwarechannels)) return 0;
  return Ok();
}

void FSOUND_Close() {
  {
    TLock lock(Sys().mutex);
    // The lock is held only for the check and is released before Close runs.
    if (!Sys().initialised) return;
  }
  Sys().Close();
  Sys().error = FMOD_ERR_NONE;
}

int FSOUND_GetError() { return Sys().error; }

int FSOUND_GetOutput() {
  TLock lock(Sys().mutex);
  return Sys().output;
}

int FSOUND_GetMixer() {
  TLock lock(Sys().mutex);
  // Our mixer sums in floating point into 16-bit stereo.
  return Sys().mixer == FSOUND_MIXER_AUTODETECT || Sys().mixer == FSOUND_MIXER_QUALITY_AUTODETECT
             ? FSOUND_MIXER_QUALITY_MMXP6
             : Sys().mixer;
}

int FSOUND_GetOutputRate() {
  TLock lock(Sys().mutex);
  return Sys().initialised ? Sys().mixRate : 0;
}

int FSOUND_GetMaxChannels() {
  TLock lock(Sys().mutex);
  return static_cast<int>(Sys().channels.size());
}

int FSOUND_GetChannelsPlaying() {
  TLock lock(Sys().mutex);
  int n = 0;
  // Counts only channels that are in use and whose voice the system judges audible.
  for (TChannel& c : Sys().channels) n += c.used && Sys().VoiceAudible(c.voice) ? 1 : 0;
  return n;
}

// ---- Channels

signed char FSOUND_SetPan(int channel, int pan) {
  // Out-of-range pans are refused, unlike volume below, which is clamped, so 300 becomes 255 and
  // -5 becomes 0.
  if (pan != FSOUND_STEREOPAN && (pan < 0 || pan > 255)) return Fail(FMOD_ERR_INVALID_PARAM);
  return ForChannels(channel, [&](TChannel& c) { c.voice.pan = pan; });
}

signed char FSOUND_SetVolume(int channel, int vol) {
  vol = std::clamp(vol, 0, 255);
  return ForChannels(channel, [&](TChannel& c) { c.voice.volume = vol; });
}

signed char FSOUND_SetPaused(int channel, signed char paused) {
  return ForChannels(channel, [&](TChannel& c) { c.voice.paused = paused != 0; });
}

signed char FSOUND_GetPaused(int channel) {
  TLock lock(Sys().mutex);
  TChannel* c = Sys().Channel(channel);
  if (c == nullptr) return Fail(FMOD_ERR_INVALID_PARAM);
  // Ok is called only to clear the error, because the return value carries the paused state rather
  // than success.
  Ok();
  return c->voice.paused ? 1 : 0;
}

signed char FSOUND_IsPlaying(int channel) {
  TLock lock(Sys().mutex);
  TChannel* c = Sys().Channel(channel);
  // An unknown handle reads as not playing without setting an error; GetVolume and GetPan likewise
  // return 0.
  if (c == nullptr) return 0;
  return Sys().VoiceAudible(c->voice) ? 1 : 0;
}

int FSOUND_GetVolume(int channel) {
  TLock lock(Sys().mutex);
  TChannel* c = Sys().Channel(channel);
  return c != nullptr ? c->voice.volume : 0;
}

int FSOUND_GetPan(int channel) {
  TLock lock(Sys().mutex);
  TChannel* c = Sys().Channel(channel);
  return c != nullptr ? c->voice.pan : 0;
}

// ---- Streams

FSOUND_STREAM* FSOUND_Stream_OpenFile(const char* filename, unsigned int mode, int /*memlength*/) {
  {
    TLock lock(Sys().mutex);
    if (!Sys().initialised) {
      Fail(FMOD_ERR_UNINITIALIZED);
      return nullptr;
    }
  }
  if (filename == nullptr) {
    Fail(FMOD_ERR_INVALID_PARAM);
    return nullptr;
  }
  // Decoding the headers (and for an accurate length the whole file) happens
  // outside the lock, so the mixer plays on meanwhile.
  TOpenedSource opened = OpenStreamSource(filename, (mode & FSOUND_MPEGACCURATE) != 0);
  // A missing source maps its TSourceError to the matching FMOD code.
  if (!opened.source) {
    Fail(ErrorOf(opened.error));
    return nullptr;
  }
  // The stream is built before the lock is taken again and is deleted if the system closed in
  // between.
  auto* stream = new FSOUND_STREAM;
  stream->source = std::move(opened.source);
  // Replay gain is copied only from sources that implement TReplayGainCarrier; other sources leave
  // the stream's defaults.
  if (const auto* g = dynamic_cast<const TReplayGainCarrier*>(stream->source.get())) {
    stream->trackGain = g->TrackGain();
    stream->albumGain = g->AlbumGain();
  }
  TLock lock(Sys().mutex);
  if (!Sys().initialised) {  // closed meanwhile
    delete stream;
    Fail(FMOD_ERR_UNINITIALIZED);
    return nullptr;
  }
  Sys().streams.push_back(stream);
  Ok();
  return stream;
}

signed char FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
  TLock lock(Sys().mutex);
  if (!KnownStream(stream)) return Fail(FMOD_ERR_INVALID_PARAM);
  // Stopping frees the channel, forgets its handle, clears atEnd and rewinds to frame 0, so the
  // next PlayEx starts from the beginning.
  if (TChannel* c = Sys().Channel(stream->channel)) Sys().StopChannel(*c);
  stream->channel = -1;
  stream->atEnd = false;
  stream->source->Seek(0);
  return Ok();
}

signed char FSOUND_Stream_Close(FSOUND_STREAM* stream) {
  TLock lock(Sys().mutex);
  if (!KnownStream(stream)) return Fail(FMOD_ERR_INVALID_PARAM);
  if (TChannel* c = Sys().Channel(stream->channel)) Sys().StopChannel(*c);
  // Any stream chained to this one is unlinked first, so no next pointer outlives the deleted
  // stream.
  for (FSOUND_STREAM* s : Sys().streams)
    if (s->next == stream) s->next = nullptr;
  Sys().streams.remove(stream);
  delete stream;
  return Ok();
}

int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT* /*dsp*/, signed char startpaused) {
  TLock lock(Sys().mutex);
  // The comma expression records the error through Fail and then returns -1 as the handle.
  if (!KnownStream(stream)) return Fail(FMOD_ERR_INVALID_PARAM), -1;
  // A stream plays on one channel at a time, so its previous channel is stopped before a new one
  // is chosen.
  if (TChannel* old = Sys().Channel(stream->channel)) Sys().StopChannel(*old);
  std::vector<TChannel>& channels = Sys().channels;
  int index = -1;
  // FSOUND_FREE takes the lowest-index unused channel.
  if (channel == FSOUND_FREE) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (!channels[i].used) {
        index = static_cast<int>(i);
        break;
      }
    }
    if (index < 0) return Fail(FMOD_ERR_CHANNEL_ALLOC), -1;
  } else {
    // An explicit handle is masked with kMaxSoftChannels - 1 to get the index. Negative handles
    // and indexes past the channel list are refused, and an occupied target is stopped and reused.
    index = channel & (kMaxSoftChannels - 1);
    if (channel < 0 || static_cast<std::size_t>(index) >= channels.size()) return Fail(FMOD_ERR_INVALID_PARAM), -1;
    if (channels[static_cast<std::size_t>(index)].used) Sys().StopChannel(channels[static_cast<std::size_t>(index)]);
  }
  if (stream->atEnd) stream->source->Seek(0);  // a stream that ran out plays again from its start
  stream->atEnd = false;
  TChannel& c = channels[static_cast<std::size_t>(index)];
  c.used = true;
  c.stream = stream;
  c.voice.source = stream->source.get();
  c.voice.playing = true;
  c.voice.paused = startpaused != 0;
  // Each play resets volume to 255 and pan to centre, while the gain carries over from the stream.
  c.voice.volume = 255;
  c.voice.pan = 128;
  c.voice.gain = stream->gain;
  stream->channel = Sys().Handle(index);
  Ok();
  return stream->channel;
}

int FSOUND_Stream_GetLengthMs(FSOUND_STREAM* stream) {
  TLock lock(Sys().mutex);
  if (!KnownStream(stream)) return Fail(FMOD_ERR_INVALID_PARAM), 0;
  return Ms(stream->source->Length(), stream->source->SampleRate());
}

int FSOUND_Stream_GetTime(FSOUND_STREAM* stream) {
  TLock lock(Sys().mutex);
  if (!KnownStream(stream)) return Fail(FMOD_ERR_INVALID_PARAM), 0;
  const TChannel* c = Sys().Channel(stream->channel);
  // A stream on a channel reports the position heard from the output; an idle stream reports its
  // decoder position.
  const std::uint64_t frame = c != nullptr ? Sys().HeardPosition(c->voice) : stream->source->Position();
  return Ms(frame, stream->source->SampleRate());
}

signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms) {
  TLock lock(Sys().mutex);
  if (!KnownStream(stream) || ms < 0) return Fail(FMOD_ERR_INVALID_PARAM);
  // Converts ms to frames as ms*rate/1000, so 1500 ms at 44100 Hz seeks to frame 66150.
  const std::uint64_t frame = static_cast<std::uint64_t>(ms) * static_cast<std::uint64_t>(stream->source->SampleRate()) / 1000;
  if (!stream->source->Seek(frame)) return Fail(FMOD_ERR_FILE_BAD);
  if (TChannel* c = Sys().Channel(stream->channel)) {
    // A playing channel drops its marks and resampler, so mixing resumes from the new frame
    // without state from before the seek.
    c->voice.ClearMarks();
    c->voice.FreeResampler();
  }
  return Ok();
}

// ---- Music

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name) {
  int rate;
  {
    TLock lock(Sys().mutex);
    if (!Sys().initialised) {
      Fail(FMOD_ERR_UNINITIALIZED);
      return nullptr;
    }
    // The mix rate is read under the lock and handed to the loader, which then runs unlocked.
    rate = Sys().mixRate;
  }
  if (name == nullptr) {
    Fail(FMOD_ERR_INVALID_PARAM);
    return nullptr;
  }
  // Starts as seFormat, which is what gets reported if Open leaves it unchanged.
  TSourceError error = TSourceError::seFormat;
  std::unique_ptr<TModuleSource> source = TModuleSource::Open(name, rate, error);
  if (!source) {
    Fail(ErrorOf(error));
    return nullptr;
  }
  auto* mod = new FMUSIC_MODULE;
  // The raw pointer is taken before ownership moves; moving the unique_ptr keeps the same object,
  // so the pointer stays valid.
  mod->voice.source = source.get();
  mod->source = std::move(source);
  TLock lock(Sys().mutex);
  Sys().modules.push_back(mod);
  Ok();
  return mod;
}

signed char FMUSIC_FreeSong(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  if (!KnownModule(mod)) return Fail(FMOD_ERR_INVALID_PARAM);
  Sys().modules.remove(mod);
  // The voice's resampler is freed before the module that owns the voice is deleted.
  mod->voice.FreeResampler();
  delete mod;
  return Ok();
}

signed char FMUSIC_PlaySong(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  if (!KnownModule(mod)) return Fail(FMOD_ERR_INVALID_PARAM);
  // PlaySong always restarts from the start, clearing marks and the end frame; StopSong also
  // rewinds.
  mod->source->Seek(0);
  mod->voice.ClearMarks();
  mod->voice.playing = true;
  mod->voice.paused = false;
  mod->voice.endOutFrame = 0;
  return Ok();
}

signed char FMUSIC_StopSong(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  if (!KnownModule(mod)) return Fail(FMOD_ERR_INVALID_PARAM);
  mod->voice.playing = false;
  mod->voice.paused = false;
  mod->voice.endOutFrame = 0;
  mod->voice.ClearMarks();
  mod->source->Seek(0);
  return Ok();
}

signed char FMUSIC_SetPaused(FMUSIC_MODULE* mod, signed char pause) {
  TLock lock(Sys().mutex);
  if (!KnownModule(mod)) return Fail(FMOD_ERR_INVALID_PARAM);
  mod->voice.paused = pause != 0;
  return Ok();
}

signed char FMUSIC_GetPaused(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  if (!KnownModule(mod)) return Fail(FMOD_ERR_INVALID_PARAM);
  return mod->voice.paused ? 1 : 0;
}

signed char FMUSIC_IsPlaying(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  if (!KnownModule(mod)) return 0;
  return Sys().VoiceAudible(mod->voice) ? 1 : 0;
}

signed char FMUSIC_SetMasterVolume(FMUSIC_MODULE* mod, int volume) {
  TLock lock(Sys().mutex);
  // Accepts 0 to 256.
  if (!KnownModule(mod) || volume < 0 || volume > 256) return Fail(FMOD_ERR_INVALID_PARAM);
  mod->masterVolume = volume;
  return Ok();
}

int FMUSIC_GetMasterVolume(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  return KnownModule(mod) ? mod->masterVolume : -1;
}

signed char FMUSIC_SetPanSeperation(FMUSIC_MODULE* mod, float pansep) {
  TLock lock(Sys().mutex);
  // The negated range test also refuses NaN. The accepted 0..1 range maps to 0..100, so 0.5
  // becomes 50.
  if (!KnownModule(mod) || !(pansep >= 0.0f && pansep <= 1.0f)) return Fail(FMOD_ERR_INVALID_PARAM);
  mod->source->SetStereoSeparation(static_cast<int>(std::lround(pansep * 100.0f)));
  return Ok();
}

int FMUSIC_GetType(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  // Unknown modules give FMUSIC_TYPE_NONE, or -1 in the getters below, without setting an error.
  return KnownModule(mod) ? mod->source->Type() : FMUSIC_TYPE_NONE;
}

int FMUSIC_GetOrder(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  return KnownModule(mod) ? mod->source->Order() : -1;
}

int FMUSIC_GetRow(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  return KnownModule(mod) ? mod->source->Row() : -1;
}

int FMUSIC_GetNumOrders(FMUSIC_MODULE* mod) {
  TLock lock(Sys().mutex);
  return KnownModule(mod) ? mod->source->NumOrders() : -1;
}

int FMUSIC_GetPatternLength(FMUSIC_MODULE* mod, int orderno) {
  TLock lock(Sys().mutex);
  if (!KnownModule(mod)) return Fail(FMOD_ERR_INVALID_PARAM), -1;
  const int rows = mod->source->PatternLength(orderno);
  // A row count of zero or less is treated as an invalid order number.
  if (rows <= 0) return Fail(FMOD_ERR_INVALID_PARAM), -1;
  return rows;
}

signed char FMUSIC_SetOrder(FMUSIC_MODULE* mod, int order) {
  TLock lock(Sys().mutex);
  // A refused order is reported as an invalid parameter; on success the voice's marks are cleared.
  if (!KnownModule(mod) || !mod->source->SetOrder(order)) return Fail(FMOD_ERR_INVALID_PARAM);
  mod->voice.ClearMarks();
  return Ok();
}

// ---- DSP

FSOUND_DSPUNIT* FSOUND_DSP_Create(FSOUND_DSPCALLBACK callback, int priority, void* userdata) {
  TLock lock(Sys().mutex);
  auto* unit = new FSOUND_DSPUNIT;
  unit->callback = callback;
  unit->priority = priority;
  unit->userdata = userdata;
  Sys().units.push_back(unit);
  // The unit list is re-sorted after each insert.
  Sys().SortUnits();
  Ok();
  return unit;
}

void FSOUND_DSP_Free(FSOUND_DSPUNIT* unit) {
  TLock lock(Sys().mutex);
  // The FFT unit is a member of the system, so it is never freed; unknown pointers are ignored
  // silently.
  if (unit == nullptr || unit->fft) return;
  auto& units = Sys().units;
  const auto it = std::find(units.begin(), units.end(), unit);
  if (it == units.end()) return;
  units.erase(it);
  delete unit;
}

signed char FSOUND_DSP_SetActive(FSOUND_DSPUNIT* unit, signed char active) {
  TLock lock(Sys().mutex);
  auto& units = Sys().units;
  if (unit == nullptr || std::find(units.begin(), units.end(), unit) == units.end()) return Fail(FMOD_ERR_INVALID_PARAM);
  unit->active = active != 0;
  // Switching the FFT unit off zeroes the spectrum, so FSOUND_DSP_GetSpectrum reads zeros from
  // then on.
  if (unit->fft && !unit->active) Sys().spectrum.fill(0.0f);
  return Ok();
}

signed char FSOUND_DSP_GetActive(FSOUND_DSPUNIT* unit) {
  TLock lock(Sys().mutex);
  return unit != nullptr && unit->active ? 1 : 0;
}

FSOUND_DSPUNIT* FSOUND_DSP_GetFFTUnit() {
  TLock lock(Sys().mutex);
  if (!Sys().initialised) {
    Fail(FMOD_ERR_UNINITIALIZED);
    return nullptr;
  }
  // Returns the same member address on every call.
  return &Sys().fftUnit;
}

// Returns a pointer into the system's fixed spectrum array, taken without the lock.
float* FSOUND_DSP_GetSpectrum() { return Sys().spectrum.data(); }

int FSOUND_DSP_GetBufferLength() { return kMixBlockFrames; }

int FSOUND_DSP_GetBufferLengthTotal() {
  TLock lock(Sys().mutex);
  // Total frames equal one block's frames times the number of blocks the output buffers.
  return kMixBlockFrames * Sys().BufferBlocks();
}

// ---- Extensions

namespace fmodx {

signed char StreamSetNext(FSOUND_STREAM* stream, FSOUND_STREAM* next) {
  TLock lock(Sys().mutex);
  // Passing null as next unlinks the stream. A non-null next must be a known stream other than
  // this one.
  if (!KnownStream(stream) || (next != nullptr && (!KnownStream(next) || next == stream)))
    return Fail(FMOD_ERR_INVALID_PARAM);
  stream->next = next;
  return Ok();
}

int StreamChannel(FSOUND_STREAM* stream) {
  TLock lock(Sys().mutex);
  return KnownStream(stream) ? stream->channel : -1;
}

signed char StreamSetGain(FSOUND_STREAM* stream, float gain) {
  TLock lock(Sys().mutex);
  // Gain must lie in 0..16, and NaN is refused; the new gain reaches the playing channel at once.
  if (!KnownStream(stream) || !(gain >= 0.0f && gain <= 16.0f)) return Fail(FMOD_ERR_INVALID_PARAM);
  stream->gain = gain;
  if (TChannel* c = Sys().Channel(stream->channel)) c->voice.gain = gain;
  return Ok();
}

TReplayGain StreamReplayGain(FSOUND_STREAM* stream) {
  TLock lock(Sys().mutex);
  // An unknown stream gives a default-constructed TReplayGain.
  if (!KnownStream(stream)) return {};
  return {stream->trackGain, stream->albumGain};
}

// Written without the lock, as is the recording flag below.
void SetReportedVersion(float version) { Sys().reportedVersion = version; }

void SetRecordingOutput(bool on) { Sys().recording = on; }

std::vector<std::int16_t> Record(std::size_t frames) {
  TLock lock(Sys().mutex);
  // Rounds frames up to whole blocks, so kMixBlockFrames + 1 frames gives 2 blocks; the buffer
  // holds two samples per stereo frame.
  const std::size_t blocks = (frames + kMixBlockFrames - 1) / kMixBlockFrames;
  std::vector<std::int16_t> out(blocks * kMixBlockFrames * 2);
  // Returns an empty vector unless the system is initialised and recording is on.
  if (!Sys().initialised || !Sys().recording) return {};
  // Mixes each block synchronously on the calling thread, under the lock, into its own slice of
  // the output.
  for (std::size_t b = 0; b < blocks; ++b) Sys().MixBlock(out.data() + b * kMixBlockFrames * 2);
  return out;
}

}  // namespace fmodx
