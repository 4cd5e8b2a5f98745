/*
 * Checks a TAudioFormat against the limits in its header and builds its German description for
 * messages.
 */
#include "platform/audioformat.h"

void ValidateAudioFormat(const TAudioFormat& format) {
  if (format.Channels < 1 || format.Channels > kMaxAudioChannels) {
    throw EAudioException("Ungültiges Audioformat: Die Kanalzahl muss zwischen 1 und " +
                          std::to_string(kMaxAudioChannels) + " liegen (angegeben: " +
                          std::to_string(format.Channels) + ").");
  }
  // Both bounds are inclusive, so 1000 Hz and 768000 Hz are accepted.
  if (format.SampleRate < kMinAudioSampleRate || format.SampleRate > kMaxAudioSampleRate) {
    throw EAudioException("Ungültiges Audioformat: Die Abtastrate muss zwischen " +
                          std::to_string(kMinAudioSampleRate) + " und " +
                          std::to_string(kMaxAudioSampleRate) + " Hz liegen (angegeben: " +
                          std::to_string(format.SampleRate) + " Hz).");
  }
  // Only 8 and 16 bits are allowed, so BlockAlign's BitsPerSample / 8 is always a whole number of
  // bytes.
  if (format.BitsPerSample != 8 && format.BitsPerSample != 16) {
    throw EAudioException(
        "Ungültiges Audioformat: Nur 8 und 16 Bit je Abtastwert werden unterstützt (angegeben: " +
        std::to_string(format.BitsPerSample) + " Bit).");
  }
}

std::string AudioFormatText(const TAudioFormat& format) {
  // 1 gives "Mono", 2 gives "Stereo", and any other count is written out, for example 6 gives "6
  // Kanäle".
  std::string channels = format.Channels == 1   ? "Mono"
                         : format.Channels == 2 ? "Stereo"
                                                : std::to_string(format.Channels) + " Kanäle";
  return std::to_string(format.SampleRate) + " Hz, " + std::to_string(format.BitsPerSample) +
         " Bit, " + channels;
}
