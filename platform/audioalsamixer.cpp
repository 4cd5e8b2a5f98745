/*
 * Wraps one ALSA simple-mixer element that has a playback volume. Open attaches a mixer to a
 * control device, loads its elements and picks "PCM" before "Master". The constructor reads the
 * element's raw range and whether left and right can be set apart. Set and Get convert between the
 * raw range and 16-bit levels per channel packed into a 32-bit word, both under one mutex.
 */
#include "platform/audioalsamixer.h"

#include <algorithm>

namespace {

struct TMixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};

snd_mixer_elem_t* FindPlaybackVolume(snd_mixer_t* mixer, const char* name) {
  snd_mixer_selem_id_t* id = nullptr;
  if (snd_mixer_selem_id_malloc(&id) < 0) return nullptr;
  snd_mixer_selem_id_set_index(id, 0);
  snd_mixer_selem_id_set_name(id, name);
  snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
  snd_mixer_selem_id_free(id);
  // An element without a playback volume, such as a switch alone, counts as not found. The id is
  // freed at once; the element belongs to the mixer.
  if (element && snd_mixer_selem_has_playback_volume(element)) return element;
  return nullptr;
}

}  // namespace

std::unique_ptr<TAlsaMixer> TAlsaMixer::Open(const std::string& ctlName) {
  snd_mixer_t* raw = nullptr;
  if (snd_mixer_open(&raw, 0) < 0) return nullptr;
  // The unique_ptr closes the mixer on every early return; it is released only when handed to
  // TAlsaMixer, whose destructor closes it.
  std::unique_ptr<snd_mixer_t, TMixerCloser> mixer(raw);
  if (snd_mixer_attach(raw, ctlName.c_str()) < 0 ||
      snd_mixer_selem_register(raw, nullptr, nullptr) < 0 || snd_mixer_load(raw) < 0) {
    return nullptr;
  }
  snd_mixer_elem_t* element = FindPlaybackVolume(raw, "PCM");
  if (!element) element = FindPlaybackVolume(raw, "Master");
  if (!element) return nullptr;
  return std::unique_ptr<TAlsaMixer>(new TAlsaMixer(mixer.release(), element));
}

TAlsaMixer::TAlsaMixer(snd_mixer_t* mixer, snd_mixer_elem_t* element)
    : mixer_(mixer), element_(element) {
  snd_mixer_selem_get_playback_volume_range(element_, &min_, &max_);
  // Channels count as separate only when the element is not mono, its volumes are not joined, and
  // it has a front-right channel.
  separate_ = !snd_mixer_selem_is_playback_mono(element_) &&
              !snd_mixer_selem_has_playback_volume_joined(element_) &&
              snd_mixer_selem_has_playback_channel(element_, SND_MIXER_SCHN_FRONT_RIGHT);
}

TAlsaMixer::~TAlsaMixer() { snd_mixer_close(mixer_); }

long TAlsaMixer::ToRaw(std::uint16_t level) const {
  const long long range = static_cast<long long>(max_) - min_;
  // Rounds to the nearest raw step: level 0 gives min_, 0xFFFF gives max_. With a range of 0..87,
  // level 0x8000 gives (87·32768 + 32767) / 65535 = 44.
  return static_cast<long>(min_ + (range * level + 0x7FFF) / 0xFFFF);
}

std::uint16_t TAlsaMixer::FromRaw(long raw) const {
  const long long range = static_cast<long long>(max_) - min_;
  // An element with an empty range reports full volume.
  if (range <= 0) return 0xFFFF;
  const long long clamped = std::clamp<long long>(raw, min_, max_) - min_;
  // Example: raw 44 in 0..87 gives (44·65535 + 43) / 87 = 33144, so a Set followed by a Get
  // returns the level rounded to the raw step.
  return static_cast<std::uint16_t>((clamped * 0xFFFF + range / 2) / range);
}

bool TAlsaMixer::Set(std::uint32_t volume) {
  std::lock_guard lock(mutex_);
  const std::uint16_t left = static_cast<std::uint16_t>(volume & 0xFFFF);
  const std::uint16_t right = static_cast<std::uint16_t>(volume >> 16);
  // A joined or mono element gets the left level on all channels; the right half of the word is
  // ignored.
  if (!separate_) return snd_mixer_selem_set_playback_volume_all(element_, ToRaw(left)) >= 0;
  return snd_mixer_selem_set_playback_volume(element_, SND_MIXER_SCHN_FRONT_LEFT, ToRaw(left)) >=
             0 &&
         snd_mixer_selem_set_playback_volume(element_, SND_MIXER_SCHN_FRONT_RIGHT,
                                             ToRaw(right)) >= 0;
}

bool TAlsaMixer::Get(std::uint32_t& volume) const {
  std::lock_guard lock(mutex_);
  // Picks up changes other programs made since the last call.
  snd_mixer_handle_events(mixer_);
  long left = 0, right = 0;
  const snd_mixer_selem_channel_id_t first =
      snd_mixer_selem_is_playback_mono(element_) ? SND_MIXER_SCHN_MONO : SND_MIXER_SCHN_FRONT_LEFT;
  if (snd_mixer_selem_get_playback_volume(element_, first, &left) < 0) return false;
  // Without separate channels, right copies left, so both halves of the word match.
  right = left;
  if (separate_ &&
      snd_mixer_selem_get_playback_volume(element_, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0) {
    return false;
  }
  volume = std::uint32_t{FromRaw(left)} | (std::uint32_t{FromRaw(right)} << 16);
  return true;
}
