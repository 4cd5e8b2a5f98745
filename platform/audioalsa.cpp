/*
 * Plays PCM through one ALSA playback device and lists the playback devices of every sound card.
 * The backend opens the device in blocking, interleaved mode. Play then writes period-sized chunks
 * on the calling thread. After each write, and after Discard and Finish, a snapshot of the frames
 * written and the device's delay is stored under a mutex. PlayedFrames, which may run on another
 * thread, reads that snapshot and extrapolates from it by elapsed time. Volume goes to a
 * TAlsaMixer opened on the control device derived from the PCM name, or to the soft volume when
 * the card has no usable element.
 */
#include "platform/audioalsa.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/audioalsamixer.h"

namespace {

// Requested latency of the ALSA buffer: short enough that Reset and the volume
// react at once, long enough to ride out a busy machine.
constexpr unsigned kAlsaLatencyUs = 100'000;

// alsa-lib prints its own diagnostics to stderr when a device is missing; the
// caller reports the failure in German instead.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Both the constructor and ListAlsaPlaybackDevices call this before touching alsa-lib; call_once
// installs the handler a single time even when several threads get here at once.
void SilenceAlsaDiagnostics() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&SilentAlsaError); });
}

struct TPcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

struct TCtlCloser {
  void operator()(snd_ctl_t* ctl) const { snd_ctl_close(ctl); }
};

// "plughw:1,0" → "hw:1"; any other name is its own control device.
std::string ControlName(const std::string& pcmName) {
  // Example: "plughw:1,0" matches "plughw:", find(',') is 8, so substr(7, 1) is "1" and the result
  // is "hw:1". With no comma, find gives npos, substr takes the rest, and "hw:2" stays "hw:2".
  for (const char* prefix : {"plughw:", "hw:"}) {
    const std::string p(prefix);
    if (pcmName.rfind(p, 0) == 0) {
      return "hw:" + pcmName.substr(p.size(), pcmName.find(',') - p.size());
    }
  }
  return pcmName;
}

class TAlsaBackend final : public TAudioBackend {
public:
  TAlsaBackend(const std::string& name, const TAudioFormat& format);

  void Play(std::span<const std::uint8_t> pcm) override;
  void Interrupt() override { interrupted_ = true; }
  void Discard() override;
  void Finish() override;
  std::uint64_t PlayedFrames() const override;
  TAudioVolumeControl VolumeControl(bool& separate) const override;
  bool SetHardwareVolume(std::uint32_t volume) override { return mixer_->Set(volume); }
  bool HardwareVolume(std::uint32_t& volume) const override { return mixer_->Get(volume); }
  std::string Description() const override { return "ALSA " + name_; }

private:
  using TClock = std::chrono::steady_clock;

  // Records how far the device has got, for PlayedFrames on other threads.
  void TakeSnapshot(bool drained);

  const std::string name_;
  const TAudioFormat format_;
  std::unique_ptr<snd_pcm_t, TPcmCloser> pcm_;
  std::unique_ptr<TAlsaMixer> mixer_;
  snd_pcm_uframes_t period_ = 0;
  std::atomic<bool> interrupted_{false};

  mutable std::mutex snapshotMutex_;
  std::uint64_t written_ = 0;  // frames handed to ALSA since open or Discard
  std::int64_t delay_ = 0;     // frames still in the device at the snapshot
  bool running_ = false;
  TClock::time_point snapshotTime_;
};

TAlsaBackend::TAlsaBackend(const std::string& name, const TAudioFormat& format)
    : name_(name), format_(format) {
  ValidateAudioFormat(format_);
  SilenceAlsaDiagnostics();
  snd_pcm_t* raw = nullptr;
  // The fourth argument is 0, so the stream blocks: snd_pcm_writei in Play waits until there is
  // room in the buffer.
  int err = snd_pcm_open(&raw, name_.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) {
    throw EAudioException("Das Audiogerät „" + name_ + "“ lässt sich nicht öffnen: " +
                          snd_strerror(err));
  }
  pcm_.reset(raw);
  // Any width other than 8 bits is opened as signed 16-bit little-endian; the final argument 1 to
  // snd_pcm_set_params lets alsa-lib resample when the hardware rate differs.
  const snd_pcm_format_t sampleFormat =
      format_.BitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  err = snd_pcm_set_params(raw, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format_.Channels,
                           format_.SampleRate, 1, kAlsaLatencyUs);
  if (err < 0) {
    throw EAudioException("Das Audiogerät „" + name_ + "“ kann " + AudioFormatText(format_) +
                          " nicht wiedergeben: " + snd_strerror(err));
  }
  snd_pcm_uframes_t buffer = 0;
  // period_ is the chunk size in Play; a period of zero would make every chunk empty and Play
  // would never advance, so 1024 frames stands in when the query fails.
  if (snd_pcm_get_params(raw, &buffer, &period_) < 0 || period_ == 0) period_ = 1024;
  // Null when the card has neither a "PCM" nor a "Master" element with a playback volume;
  // VolumeControl then reports soft volume.
  mixer_ = TAlsaMixer::Open(ControlName(name_));
  snapshotTime_ = TClock::now();
}

void TAlsaBackend::Play(std::span<const std::uint8_t> pcm) {
  const std::size_t align = format_.BlockAlign();
  const std::uint8_t* data = pcm.data();
  // A trailing partial frame is dropped. With 4-byte frames (16-bit stereo), 4098 bytes give 1024
  // frames and the last 2 bytes are never written.
  std::uint64_t frames = pcm.size() / align;
  // Chunks of one period, so that Interrupt is seen within one period.
  while (frames > 0 && !interrupted_) {
    const auto chunk = static_cast<snd_pcm_uframes_t>(std::min<std::uint64_t>(frames, period_));
    // snd_pcm_writei may take fewer frames than asked; data and frames advance by the count it
    // returns.
    snd_pcm_sframes_t n = snd_pcm_writei(pcm_.get(), data, chunk);
    if (n < 0) {
      // An underrun (the queue ran dry) or a suspend: prepare again and retry.
      const int err = snd_pcm_recover(pcm_.get(), static_cast<int>(n), 1);
      if (err < 0) {
        throw EAudioException("Schreibfehler am Audiogerät „" + name_ + "“: " + snd_strerror(err));
      }
      continue;
    }
    data += static_cast<std::size_t>(n) * align;
    frames -= static_cast<std::uint64_t>(n);
    {
      // written_ is raised before the snapshot, so a concurrent PlayedFrames never sees the new
      // delay with the old count.
      std::lock_guard lock(snapshotMutex_);
      written_ += static_cast<std::uint64_t>(n);
    }
    TakeSnapshot(false);
  }
}

void TAlsaBackend::Discard() {
  // snd_pcm_drop throws away what is queued at once, so playback stops without waiting. The
  // counters and interrupted_ are reset even when prepare fails, before the throw. This is the
  // only place interrupted_ is cleared, so after Interrupt, Play writes nothing until Discard.
  snd_pcm_drop(pcm_.get());
  const int err = snd_pcm_prepare(pcm_.get());
  {
    std::lock_guard lock(snapshotMutex_);
    written_ = 0;
  }
  TakeSnapshot(true);
  interrupted_ = false;
  if (err < 0) {
    throw EAudioException("Das Audiogerät „" + name_ + "“ lässt sich nicht zurücksetzen: " +
                          snd_strerror(err));
  }
}

void TAlsaBackend::Finish() {
  // snd_pcm_drain starts a stream that never reached its start threshold,
  // plays what is buffered and stops; prepare makes it ready for more.
  snd_pcm_drain(pcm_.get());
  const int err = snd_pcm_prepare(pcm_.get());
  // A drained snapshot has a delay of 0 and is not running, so PlayedFrames reports every written
  // frame as played; written_ keeps counting from where it was.
  TakeSnapshot(true);
  if (err < 0) {
    throw EAudioException("Schreibfehler am Audiogerät „" + name_ + "“: " + snd_strerror(err));
  }
}

void TAlsaBackend::TakeSnapshot(bool drained) {
  snd_pcm_sframes_t delay = 0;
  // A drained snapshot skips the device queries. A failed delay query counts as nothing pending,
  // and a negative delay is clamped to 0 below.
  if (!drained && snd_pcm_delay(pcm_.get(), &delay) < 0) delay = 0;
  const bool running = !drained && snd_pcm_state(pcm_.get()) == SND_PCM_STATE_RUNNING;
  std::lock_guard lock(snapshotMutex_);
  delay_ = std::max<snd_pcm_sframes_t>(delay, 0);
  running_ = running;
  snapshotTime_ = TClock::now();
}

std::uint64_t TAlsaBackend::PlayedFrames() const {
  std::lock_guard lock(snapshotMutex_);
  std::int64_t pending = delay_;
  if (running_) {
    // Between snapshots the device goes on playing at the sample rate.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() -
                                                                          snapshotTime_);
    // Example: written_ 48000 and delay_ 9600 at the snapshot; 50 ms later at 48000 Hz, 2400
    // frames are subtracted, so pending is 7200 and 40800 frames count as played.
    pending -= static_cast<std::int64_t>(us.count()) * format_.SampleRate / 1'000'000;
  }
  // The clamp keeps the result between 0 and written_, even when the extrapolation overshoots the
  // real delay.
  pending = std::clamp<std::int64_t>(pending, 0, static_cast<std::int64_t>(written_));
  return written_ - static_cast<std::uint64_t>(pending);
}

TAudioVolumeControl TAlsaBackend::VolumeControl(bool& separate) const {
  if (mixer_) {
    separate = mixer_->Separate();
    return TAudioVolumeControl::vcHardware;
  }
  // For soft volume, the channels can be set apart whenever there is more than one.
  separate = format_.Channels > 1;
  return TAudioVolumeControl::vcSoft;
}

}  // namespace

std::unique_ptr<TAudioBackend> OpenAlsaBackend(const std::string& pcmName,
                                               const TAudioFormat& format) {
  return std::make_unique<TAlsaBackend>(pcmName, format);
}

std::vector<TAlsaPlaybackDevice> ListAlsaPlaybackDevices() {
  SilenceAlsaDiagnostics();
  std::vector<TAlsaPlaybackDevice> devices;
  snd_pcm_info_t* info = nullptr;
  if (snd_pcm_info_malloc(&info) < 0) return devices;
  std::unique_ptr<snd_pcm_info_t, void (*)(snd_pcm_info_t*)> infoOwner(info, &snd_pcm_info_free);
  int card = -1;
  // snd_card_next starts from -1 and yields -1 after the last card; a card whose control device
  // cannot be opened is skipped.
  while (snd_card_next(&card) == 0 && card >= 0) {
    snd_ctl_t* rawCtl = nullptr;
    if (snd_ctl_open(&rawCtl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) continue;
    std::unique_ptr<snd_ctl_t, TCtlCloser> ctl(rawCtl);
    char* cardName = nullptr;
    std::string cardText = "Karte " + std::to_string(card);
    // snd_card_get_name returns a malloc'ed string, freed here; without it the card is named by
    // its number.
    if (snd_card_get_name(card, &cardName) == 0 && cardName) {
      cardText = cardName;
      std::free(cardName);
    }
    int device = -1;
    while (snd_ctl_pcm_next_device(rawCtl, &device) == 0 && device >= 0) {
      snd_pcm_info_set_device(info, static_cast<unsigned>(device));
      snd_pcm_info_set_subdevice(info, 0);
      snd_pcm_info_set_stream(info, SND_PCM_STREAM_PLAYBACK);
      // Only subdevice 0 of the playback stream is asked for. The "plughw:" name lets the plug
      // layer convert formats the hardware lacks.
      if (snd_ctl_pcm_info(rawCtl, info) < 0) continue;  // a capture-only device
      devices.push_back({"plughw:" + std::to_string(card) + "," + std::to_string(device),
                         cardText + " – " + snd_pcm_info_get_name(info)});
    }
  }
  return devices;
}
