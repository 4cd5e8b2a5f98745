#pragma once
// The state behind the library's calls: the output, the channels, the loaded
// streams and modules, the DSP units and the mixing, done on the output's thread (each block it
// has played is replaced by a fresh mix). One instance per
// process (the interface is a set of free functions); everything is guarded by
// one lock that the mixer holds while it mixes a block (about 23 ms of sound
// in well under a millisecond), so no call waits long.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audiodevice.h"
#include "platform/fmod/fmod.h"
#include "platform/fmod/modulesource.h"
#include "platform/fmod/soundsource.h"
#include "platform/fmod/fftunit.h"

struct SwrContext;

// Frames of one mix block, and mix blocks per block handed to the output.
inline constexpr int kMixBlockFrames = 1024;
inline constexpr int kMixBlocksPerOutputBlock = 4;
// Channel handles carry a use count above the index, so that a handle of a
// channel that has since been reused plays no part.
inline constexpr int kChannelIndexBits = 12;
inline constexpr int kMaxSoftChannels = 1 << kChannelIndexBits;
inline constexpr unsigned kDefaultMixRate = 44100;

// Where a channel's source stood when a block was mixed, to tell what is
// heard now rather than what was mixed.
struct TMixMark {
  std::uint64_t outFrame = 0;
  std::uint64_t srcFrame = 0;
  std::uint32_t outCount = 0;
  std::uint32_t srcCount = 0;
};

// A playing sound: a stream's channel or a module.
struct TVoice {
  TSoundSource* source = nullptr;
  bool playing = false;
  bool paused = false;
  int volume = 255;   // 0..255 (modules: 0..256)
  int pan = FSOUND_STEREOPAN;
  float gain = 1.0f;  // ReplayGain
  std::uint64_t endOutFrame = 0;  // output frame where it ran out; heard until then
  SwrContext* resampler = nullptr;
  int resamplerRate = 0;
  std::array<TMixMark, 32> marks{};
  std::size_t markCount = 0, markNext = 0;

  void ClearMarks() { markCount = markNext = 0; }
  void FreeResampler();
};

struct FSOUND_STREAM {
  std::unique_ptr<TSoundSource> source;
  int channel = -1;  // handle, -1 = none
  bool atEnd = false;
  FSOUND_STREAM* next = nullptr;
  float gain = 1.0f;
  std::optional<double> trackGain, albumGain;
};

struct FMUSIC_MODULE {
  std::unique_ptr<TModuleSource> source;
  TVoice voice;
  int masterVolume = 256;
};

struct FSOUND_DSPUNIT {
  FSOUND_DSPCALLBACK callback = nullptr;
  int priority = 0;
  void* userdata = nullptr;
  bool active = false;
  bool fft = false;
};

struct TChannel {
  bool used = false;
  int serial = 0;
  FSOUND_STREAM* stream = nullptr;
  TVoice voice;
};

class TSoundSystem {
public:
  static TSoundSystem& Instance();
  ~TSoundSystem();
  TSoundSystem(const TSoundSystem&) = delete;
  TSoundSystem& operator=(const TSoundSystem&) = delete;

  std::recursive_mutex mutex;
  std::atomic<int> error{FMOD_ERR_NONE};
  std::atomic<float> reportedVersion{0.0f};
  std::atomic<bool> recording{false};

  // Settings for the next Init.
  int output = FSOUND_OUTPUT_DSOUND;
  int mixer = FSOUND_MIXER_AUTODETECT;
  int bufferMs = 100;

  bool initialised = false;
  int mixRate = kDefaultMixRate;
  std::vector<TChannel> channels;
  std::list<FSOUND_STREAM*> streams;
  std::list<FMUSIC_MODULE*> modules;
  std::vector<FSOUND_DSPUNIT*> units;  // by priority
  FSOUND_DSPUNIT fftUnit;
  std::array<float, kSpectrumBins> spectrum{};

  bool Init(int rate, int softChannels);
  void Close();
  // Frames heard so far, in the mixer's numbering.
  std::uint64_t HeardFrame() const;
  // Mix blocks the output buffers.
  int BufferBlocks() const { return blocks_ * kMixBlocksPerOutputBlock; }

  // Channels: the slot of a live handle, or null.
  TChannel* Channel(int handle);
  int Handle(int index) const { return index | (channels[index].serial << kChannelIndexBits); }
  void StopChannel(TChannel& channel);
  // Where the voice's source is heard now, in source frames.
  std::uint64_t HeardPosition(const TVoice& voice) const;
  bool VoiceAudible(const TVoice& voice) const;

  void SortUnits();
  // Mixes one block of kMixBlockFrames frames into `out` (2 * frames samples). Lock held.
  void MixBlock(std::int16_t* out);

private:
  TSoundSystem();
  void QueueMixed(std::vector<std::int16_t>& block);
  void Refill();
  std::size_t ReadVoice(TVoice& voice, std::int16_t* out, std::size_t frames);
  void Accumulate(TVoice& voice, const std::int16_t* pcm, std::size_t frames, float left, float right);
  bool ContinueWithNext(TChannel& channel, std::int16_t* out, std::size_t& got, std::size_t frames);

  std::unique_ptr<TAudioDevice> device_;
  std::atomic<bool> stop_{false};
  std::vector<std::int16_t> outBlock_;  // the output thread's mix
  int blocks_ = 5;
  std::uint64_t mixed_ = 0;
  float limiterGain_ = 1.0f;
  std::vector<float> acc_;
  std::vector<std::int16_t> voiceBuf_;
  std::vector<std::int16_t> srcBuf_;
  std::vector<float> mono_;
  TSpectrumAnalyser analyser_;
};

// Sets the library's last error; returns false for the callers' convenience.
inline bool Fail(int code) {
  TSoundSystem::Instance().error = code;
  return false;
}
