/*
 * Writes played blocks straight into a WAV file through TWaveFileWriter and turns its EMMIOError
 * failures into EAudioException with the path and the system error text. Play appends data and
 * counts frames. After Interrupt, later blocks are dropped until Discard. Close finalises the
 * file.
 */
#include "platform/audiowavfile.h"

#include <cerrno>
#include <cstring>

TWavFileBackend::TWavFileBackend(const std::string& path, const TAudioFormat& format)
    : path_(path), format_(format) {
  ValidateAudioFormat(format_);
  try {
    writer_.Create(path_, {1, format_.Channels, format_.SampleRate, format_.BitsPerSample}, kWaveFmtExSize,
                   TWaveSizes::AfterEveryBlock);
  } catch (const EMMIOError& e) {
    Fail("lässt sich nicht anlegen", e);
  }
}

TWavFileBackend::~TWavFileBackend() = default;

void TWavFileBackend::Fail(const std::string& what, const EMMIOError& error) const {
  throw EAudioException("Die WAV-Datei „" + path_ + "“ " + what + ": " +
                        std::strerror(error.Error() != 0 ? error.Error() : EIO));
}

void TWavFileBackend::Play(std::span<const std::uint8_t> pcm) {
  if (interrupted_ || pcm.empty()) return;
  // Comparing size > limit - written keeps the sum from overflowing; dataBytes_ never exceeds the
  // limit, so the subtraction never wraps.
  if (pcm.size() > kMaxWavDataBytes - dataBytes_) {
    throw EAudioException("Die WAV-Datei „" + path_ +
                          "“ würde größer als das RIFF-Format erlaubt (4 GB).");
  }
  try {
    writer_.WriteSamples(pcm);
  } catch (const EMMIOError& e) {
    Fail("lässt sich nicht schreiben", e);
  }
  // Both counts grow only after a successful write, since Fail always throws.
  dataBytes_ += pcm.size();
  // Frames are whole groups of BlockAlign bytes: with a BlockAlign of 4, a 4096-byte block adds
  // 1024.
  played_ += pcm.size() / format_.BlockAlign();
}

void TWavFileBackend::Discard() {
  interrupted_ = false;
  played_ = 0;
}

void TWavFileBackend::Close() {
  if (!writer_.IsOpen()) return;
  // Close pads the data chunk to an even length and fixes the sizes.
  try {
    writer_.Close();
  } catch (const EMMIOError& e) {
    Fail("lässt sich nicht schreiben", e);
  }
}

TAudioVolumeControl TWavFileBackend::VolumeControl(bool& separate) const {
  separate = false;
  return TAudioVolumeControl::vcNone;
}
