#include "platform/fmod/soundsystem.h"

#include "platform/threadpriority.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/audiooutput.h"

namespace {

// Limiter: the gain comes back to 1 over about half a second.
constexpr float kLimiterRelease = 0.05f;
constexpr float kFullScale = 32767.0f;

}  // namespace

void TVoice::FreeResampler() {
  if (resampler != nullptr) swr_free(&resampler);
  resampler = nullptr;
  resamplerRate = 0;
}

TSoundSystem& TSoundSystem::Instance() {
  static TSoundSystem system;
  return system;
}

TSoundSystem::~TSoundSystem() { Close(); }

TSoundSystem::TSoundSystem() {
  fftUnit.fft = true;
  fftUnit.priority = 900;
  units.push_back(&fftUnit);
}

bool TSoundSystem::Init(int rate, int softChannels) {
  mixRate = rate;
  channels.assign(static_cast<std::size_t>(softChannels), TChannel{});
  mixed_ = 0;
  limiterGain_ = 1.0f;
  spectrum.fill(0.0f);
  const int bufferFrames = bufferMs * rate / 1000;
  const int outputBlockFrames = kMixBlockFrames * kMixBlocksPerOutputBlock;
  blocks_ = std::max(2, (bufferFrames + outputBlockFrames - 1) / outputBlockFrames);
  acc_.assign(2 * kMixBlockFrames, 0.0f);
  voiceBuf_.assign(2 * kMixBlockFrames, 0);
  mono_.assign(kMixBlockFrames, 0.0f);
  if (!recording) {
    const TAudioFormat format{static_cast<std::uint32_t>(rate), 2, 16};
    // The output's own thread mixes: each block it has played is replaced by
    // a freshly mixed one, so one thread wakes per block and no other.
    const auto refill = [this](TAudioDevice::TBlockId) { Refill(); };
    stop_ = false;
    try {
      if (output == FSOUND_OUTPUT_NOSOUND) device_ = OpenNullOutput(format, refill);
      else device_ = OpenAudioOutput(0, format, refill);
    } catch (const EAudioException&) {
      return Fail(FMOD_ERR_INIT);
    }
    outBlock_.assign(2 * kMixBlockFrames * kMixBlocksPerOutputBlock, 0);
    // The output plays from the first block on: the first blocks are mixed apart from its thread's buffer.
    std::vector<std::int16_t> first(outBlock_.size());
    for (int i = 0; i < blocks_; ++i) QueueMixed(first);
  }
  initialised = true;
  return true;
}

// Called without the lock held (the mixer thread takes it).
void TSoundSystem::Close() {
  stop_ = true;
  if (device_) {
    try {
      device_->Close();
    } catch (const EAudioException&) {
      // Nothing of ours is lost with a failing output.
    }
    device_.reset();
  }
  std::lock_guard lock(mutex);
  for (FSOUND_STREAM* s : streams) delete s;
  streams.clear();
  for (FMUSIC_MODULE* m : modules) {
    m->voice.FreeResampler();
    delete m;
  }
  modules.clear();
  for (TChannel& c : channels) c.voice.FreeResampler();
  channels.clear();
  initialised = false;
}

std::uint64_t TSoundSystem::HeardFrame() const {
  if (device_) return std::min(mixed_, device_->Position());
  return mixed_;
}

TChannel* TSoundSystem::Channel(int handle) {
  if (handle < 0) return nullptr;
  const int index = handle & (kMaxSoftChannels - 1);
  if (static_cast<std::size_t>(index) >= channels.size()) return nullptr;
  TChannel& c = channels[static_cast<std::size_t>(index)];
  if (!c.used || (handle >> kChannelIndexBits) != c.serial) return nullptr;
  return &c;
}

void TSoundSystem::StopChannel(TChannel& channel) {
  if (channel.stream != nullptr) channel.stream->channel = -1;
  channel.stream = nullptr;
  channel.voice.FreeResampler();
  channel.voice = TVoice{};
  channel.used = false;
  channel.serial = (channel.serial + 1) & 0x7FFFF;
}

std::uint64_t TSoundSystem::HeardPosition(const TVoice& voice) const {
  const std::uint64_t now = voice.source != nullptr ? voice.source->Position() : 0;
  // A paused sound reports where it will go on, which stays put during the pause.
  if (voice.markCount == 0 || voice.paused) return now;
  const std::uint64_t heard = HeardFrame();
  const std::size_t n = voice.marks.size();
  // Newest mark first.
  for (std::size_t i = 0; i < voice.markCount; ++i) {
    const TMixMark& m = voice.marks[(voice.markNext + n - 1 - i) % n];
    if (m.outFrame > heard) continue;
    const std::uint64_t into = std::min<std::uint64_t>(heard - m.outFrame, m.outCount);
    const std::uint64_t src = m.outCount == 0 ? m.srcFrame : m.srcFrame + into * m.srcCount / m.outCount;
    return std::min(src, now);
  }
  return voice.marks[(voice.markNext + n - voice.markCount) % n].srcFrame;
}

bool TSoundSystem::VoiceAudible(const TVoice& voice) const {
  return voice.playing || HeardFrame() < voice.endOutFrame;
}

void TSoundSystem::SortUnits() {
  std::stable_sort(units.begin(), units.end(),
                   [](const FSOUND_DSPUNIT* a, const FSOUND_DSPUNIT* b) { return a->priority < b->priority; });
}

// Lock held or not: each mix block takes it on its own.
void TSoundSystem::QueueMixed(std::vector<std::int16_t>& block) {
  for (int i = 0; i < kMixBlocksPerOutputBlock; ++i) {
    std::lock_guard lock(mutex);
    MixBlock(block.data() + 2 * kMixBlockFrames * i);
  }
  try {
    device_->Queue(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(block.data()),
                                                 block.size() * sizeof(std::int16_t)));
  } catch (const EAudioException&) {
    // A failed or closed output plays nothing more; mixing stops with it.
    stop_ = true;
  }
}

// On the output's thread, when a block has been played (or dropped on closing).
void TSoundSystem::Refill() {
  if (stop_) return;
  // The output's thread mixes: it asks once for the priority the user may have.
  static thread_local bool raised = false;
  if (!raised) {
    RaiseAudioThreadPriority();
    raised = true;
  }
  QueueMixed(outBlock_);
}

std::size_t TSoundSystem::ReadVoice(TVoice& voice, std::int16_t* out, std::size_t frames) {
  const int rate = voice.source->SampleRate();
  if (rate == mixRate) return voice.source->Read(out, frames);
  if (voice.resampler == nullptr || voice.resamplerRate != rate) {
    voice.FreeResampler();
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* s = nullptr;
    if (swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_S16, mixRate, &stereo, AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
        swr_init(s) < 0) {
      swr_free(&s);
      return 0;
    }
    voice.resampler = s;
    voice.resamplerRate = rate;
  }
  std::size_t got = 0;
  while (got < frames) {
    const std::size_t want =
        std::min<std::size_t>(4096, (frames - got) * static_cast<std::size_t>(rate) / static_cast<std::size_t>(mixRate) + 2);
    srcBuf_.resize(2 * want);
    const std::size_t in = voice.source->Read(srcBuf_.data(), want);
    std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(out + 2 * got)};
    const std::uint8_t* inPlanes[1] = {reinterpret_cast<const std::uint8_t*>(srcBuf_.data())};
    const int n = swr_convert(voice.resampler, outPlanes, static_cast<int>(frames - got), in > 0 ? inPlanes : nullptr,
                              static_cast<int>(in));
    if (n > 0) got += static_cast<std::size_t>(n);
    if (in == 0) break;  // the source has ended and the resampler is drained
  }
  return got;
}

void TSoundSystem::Accumulate(TVoice& voice, const std::int16_t* pcm, std::size_t frames, float left, float right) {
  (void)voice;
  for (std::size_t i = 0; i < frames; ++i) {
    acc_[2 * i] += pcm[2 * i] * left;
    acc_[2 * i + 1] += pcm[2 * i + 1] * right;
  }
}

namespace {

void Mark(TVoice& voice, std::uint64_t outFrame, std::uint64_t srcFrame, std::size_t outCount, std::uint64_t srcAfter) {
  TMixMark& m = voice.marks[voice.markNext];
  m.outFrame = outFrame;
  m.srcFrame = srcFrame;
  m.outCount = static_cast<std::uint32_t>(outCount);
  m.srcCount = static_cast<std::uint32_t>(srcAfter > srcFrame ? srcAfter - srcFrame : 0);
  voice.markNext = (voice.markNext + 1) % voice.marks.size();
  voice.markCount = std::min(voice.markCount + 1, voice.marks.size());
}

// Channel gains of a pan position: -1 plays a stereo source unchanged; 0..255
// moves it from left to right, both sides full in the middle (128).
void PanGains(int pan, float& left, float& right) {
  if (pan < 0) {
    left = right = 1.0f;
    return;
  }
  left = std::min(1.0f, static_cast<float>(255 - pan) / 127.0f);
  right = std::min(1.0f, static_cast<float>(pan) / 128.0f);
}

}  // namespace

// Continues a channel whose stream ran out with the stream queued behind it.
bool TSoundSystem::ContinueWithNext(TChannel& channel, std::int16_t* out, std::size_t& got, std::size_t frames) {
  FSOUND_STREAM* old = channel.stream;
  FSOUND_STREAM* next = old != nullptr ? old->next : nullptr;
  if (next == nullptr || next->channel != -1 || next->source == nullptr) return false;
  old->next = nullptr;
  old->atEnd = true;
  old->channel = -1;
  const int handle = Handle(static_cast<int>(&channel - channels.data()));
  channel.stream = next;
  next->channel = handle;
  next->atEnd = false;
  channel.voice.source = next->source.get();
  channel.voice.gain = next->gain;
  channel.voice.ClearMarks();
  channel.voice.FreeResampler();
  const std::uint64_t srcStart = next->source->Position();
  const std::size_t more = ReadVoice(channel.voice, out + 2 * got, frames - got);
  Mark(channel.voice, mixed_ + got, srcStart, more, next->source->Position());
  got += more;
  return true;
}

void TSoundSystem::MixBlock(std::int16_t* out) {
  const std::size_t frames = kMixBlockFrames;
  std::fill(acc_.begin(), acc_.end(), 0.0f);
  for (TChannel& c : channels) {
    TVoice& v = c.voice;
    if (!c.used || !v.playing || v.paused || v.source == nullptr) continue;
    const std::uint64_t srcStart = v.source->Position();
    std::size_t got = ReadVoice(v, voiceBuf_.data(), frames);
    Mark(v, mixed_, srcStart, got, v.source->Position());
    while (got < frames && ContinueWithNext(c, voiceBuf_.data(), got, frames)) {
    }
    float l, r;
    PanGains(v.pan, l, r);
    const float g = static_cast<float>(v.volume) / 255.0f * v.gain;
    Accumulate(v, voiceBuf_.data(), got, l * g, r * g);
    if (got < frames) {
      v.playing = false;
      v.endOutFrame = mixed_ + got;
      if (c.stream != nullptr) c.stream->atEnd = true;
    }
  }
  for (FMUSIC_MODULE* m : modules) {
    TVoice& v = m->voice;
    if (!v.playing || v.paused) continue;
    const std::uint64_t srcStart = v.source->Position();
    const std::size_t got = ReadVoice(v, voiceBuf_.data(), frames);
    Mark(v, mixed_, srcStart, got, v.source->Position());
    const float g = static_cast<float>(m->masterVolume) / 256.0f;
    Accumulate(v, voiceBuf_.data(), got, g, g);
    if (got < frames) {
      v.playing = false;
      v.endOutFrame = mixed_ + got;
    }
  }
  // Limiter: a sum beyond full scale lowers the gain for the block at once;
  // it recovers slowly. A single sound at full volume passes unchanged.
  float peak = 0.0f;
  for (float s : acc_) peak = std::max(peak, std::fabs(s));
  const float target = peak > kFullScale ? kFullScale / peak : 1.0f;
  const float from = limiterGain_;
  const float to = target < from ? target : std::min(target, from + kLimiterRelease);
  for (std::size_t i = 0; i < frames; ++i) {
    const float g = target < from ? to : from + (to - from) * static_cast<float>(i) / frames;
    for (int ch = 0; ch < 2; ++ch) {
      const float s = acc_[2 * i + ch] * g;
      out[2 * i + ch] = static_cast<std::int16_t>(std::lrintf(std::clamp(s, -32768.0f, kFullScale)));
    }
  }
  limiterGain_ = to;
  // The DSP units in priority order, each handed what the one before returned.
  void* buffer = out;
  for (FSOUND_DSPUNIT* u : units) {
    if (!u->active) continue;
    if (u->fft) {
      const auto* pcm = static_cast<const std::int16_t*>(buffer);
      for (std::size_t i = 0; i < frames; ++i) mono_[i] = (pcm[2 * i] + pcm[2 * i + 1]) * 0.5f;
      analyser_.Analyse(mono_, spectrum);
      continue;
    }
    if (u->callback != nullptr) {
      void* result = u->callback(out, buffer, static_cast<int>(frames), u->userdata);
      if (result != nullptr) buffer = result;
    }
  }
  if (buffer != out) std::copy_n(static_cast<const std::int16_t*>(buffer), 2 * frames, out);
  mixed_ += frames;
}
