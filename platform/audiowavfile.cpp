#include "platform/audiowavfile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void PutLE(std::uint8_t* p, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutTag(std::uint8_t* p, const char (&tag)[5]) { std::memcpy(p, tag, 4); }

}  // namespace

TWavFileBackend::TWavFileBackend(const std::string& path, const TAudioFormat& format)
    : path_(path), format_(format) {
  ValidateAudioFormat(format_);
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    throw EAudioException("Die WAV-Datei „" + path_ + "“ lässt sich nicht anlegen: " +
                          std::strerror(errno));
  }
  std::array<std::uint8_t, kWavHeaderSize> header{};
  PutTag(&header[0], "RIFF");
  PutTag(&header[8], "WAVE");
  PutTag(&header[12], "fmt ");
  PutLE(&header[16], 18, 4);
  PutLE(&header[20], 1, 2);  // WAVE_FORMAT_PCM
  PutLE(&header[22], format_.Channels, 2);
  PutLE(&header[24], format_.SampleRate, 4);
  PutLE(&header[28], format_.BytesPerSecond(), 4);
  PutLE(&header[32], format_.BlockAlign(), 2);
  PutLE(&header[34], format_.BitsPerSample, 2);
  PutLE(&header[36], 0, 2);  // no extra format bytes
  PutTag(&header[38], "data");
  try {
    WriteAt(0, header);
    WriteSizes(0);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

TWavFileBackend::~TWavFileBackend() {
  if (fd_ >= 0) ::close(fd_);
}

void TWavFileBackend::Fail(const std::string& what, int error) const {
  throw EAudioException("Die WAV-Datei „" + path_ + "“ " + what + ": " + std::strerror(error));
}

void TWavFileBackend::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("lässt sich nicht schreiben", errno);
    }
    if (n == 0) Fail("lässt sich nicht schreiben", EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

// RIFF size = "WAVE" + fmt chunk (8 + 18) + data chunk header and data (8 + n + pad).
void TWavFileBackend::WriteSizes(std::uint64_t padding) {
  std::array<std::uint8_t, 4> riff{}, data{};
  PutLE(riff.data(), static_cast<std::uint32_t>(4 + 26 + 8 + dataBytes_ + padding), 4);
  PutLE(data.data(), static_cast<std::uint32_t>(dataBytes_), 4);
  WriteAt(4, riff);
  WriteAt(42, data);
}

void TWavFileBackend::Play(std::span<const std::uint8_t> pcm) {
  if (interrupted_ || pcm.empty()) return;
  if (pcm.size() > kMaxWavDataBytes - dataBytes_) {
    throw EAudioException("Die WAV-Datei „" + path_ +
                          "“ würde größer als das RIFF-Format erlaubt (4 GB).");
  }
  WriteAt(kWavHeaderSize + dataBytes_, pcm);
  dataBytes_ += pcm.size();
  WriteSizes(0);
  played_ += pcm.size() / format_.BlockAlign();
}

void TWavFileBackend::Discard() {
  interrupted_ = false;
  played_ = 0;
}

void TWavFileBackend::Close() {
  if (fd_ < 0) return;
  // RIFF chunks are padded to an even length.
  const std::uint64_t padding = dataBytes_ & 1;
  const int fd = fd_;
  try {
    if (padding) {
      const std::uint8_t zero = 0;
      WriteAt(kWavHeaderSize + dataBytes_, {&zero, 1});
    }
    WriteSizes(padding);
  } catch (...) {
    fd_ = -1;
    ::close(fd);
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0) Fail("lässt sich nicht schließen", errno);
}

TAudioVolumeControl TWavFileBackend::VolumeControl(bool& separate) const {
  separate = false;
  return TAudioVolumeControl::vcNone;
}
