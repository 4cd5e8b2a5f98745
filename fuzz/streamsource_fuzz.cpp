// Arbitrary bytes through the sound library's own stream readers (MPEG with
// its information frame, in both length modes, and PCM WAVE): open, read,
// seek, read again. The bytes are handed over as a memory file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/mpeg/lameinfo.h"
#include "platform/fmod/soundsource.h"

namespace {

void Exercise(std::unique_ptr<TSoundSource> source) {
  if (!source) return;
  std::vector<std::int16_t> pcm(2 * 4096);
  std::size_t total = 0;
  for (int i = 0; i < 64; ++i) {
    const std::size_t got = source->Read(pcm.data(), 4096);
    if (got > 4096) std::abort();
    total += got;
    if (got < 4096) break;
  }
  if (source->LengthExact() && total > source->Length() + 4096) std::abort();
  source->Seek(source->Length() / 2);
  source->Read(pcm.data(), 4096);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFrameHeader header;
  if (size >= 4 && DecodeFrameHeader((std::uint32_t{data[0]} << 24) | (data[1] << 16) | (data[2] << 8) | data[3], header))
    ReadLameInfo(header, {data + 4, size - 4});

  const int fd = memfd_create("stream", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    TSourceError error;
    Exercise(OpenWaveSource(path, error));
    Exercise(OpenMpegSource(path, false, error));
    Exercise(OpenMpegSource(path, true, error));
  }
  close(fd);
  return 0;
}
