#pragma once
// The playback volume of a sound card through the ALSA simple mixer API. Only
// the ALSA output includes this header.

#include <alsa/asoundlib.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TAlsaMixer {
public:
  // The mixer of control device `ctlName` ("default", "hw:0") with its "PCM"
  // element, else its "Master" element; nullptr when it has neither with a
  // playback volume. "PCM" comes first: it is the wave line, as wave-out's
  // volume was, and leaves the rest of the system's sound alone.
  static std::unique_ptr<TAlsaMixer> Open(const std::string& ctlName);
  ~TAlsaMixer();
  TAlsaMixer(const TAlsaMixer&) = delete;
  TAlsaMixer& operator=(const TAlsaMixer&) = delete;

  // Whether left and right can be set apart.
  bool Separate() const { return separate_; }
  // Volume word: low 16 bits left, high 16 bits right; a joined element takes left.
  bool Set(std::uint32_t volume);
  bool Get(std::uint32_t& volume) const;

private:
  TAlsaMixer(snd_mixer_t* mixer, snd_mixer_elem_t* element);

  long ToRaw(std::uint16_t level) const;
  std::uint16_t FromRaw(long raw) const;

  mutable std::mutex mutex_;
  snd_mixer_t* mixer_;
  snd_mixer_elem_t* element_;  // owned by mixer_
  long min_ = 0, max_ = 0;
  bool separate_ = false;
};
