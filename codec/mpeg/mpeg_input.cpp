/*
 * Reads a file through stdio with 64-bit offsets (fseeko, ftello). Failing to open it or to read
 * it throws with a German message, while reaching the end only shortens a read.
 */
#include "codec/mpeg/mpeg_input.h"

#include <cerrno>
#include <cstring>

TMpegFileInput::TMpegFileInput(const std::string& fileName) : fileName_(fileName) {
  file_ = std::fopen(fileName.c_str(), "rb");
  if (!file_) {
    throw EMpegDecoderException("Datei \"" + fileName +
                                "\" kann nicht geöffnet werden: " + std::strerror(errno));
  }
}

TMpegFileInput::~TMpegFileInput() {
  if (file_) std::fclose(file_);
}

std::size_t TMpegFileInput::Read(void* buffer, std::size_t count) {
  const std::size_t got = std::fread(buffer, 1, count, file_);
  if (got < count && std::ferror(file_)) {
    throw EMpegDecoderException("Lesefehler in Datei \"" + fileName_ + "\"");
  }
  return got;
}

bool TMpegFileInput::Seek(std::uint64_t position) {
  if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
  // Clears both indicators, so an error left by an earlier read does not make the first Read after
  // the seek throw.
  std::clearerr(file_);
  return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::int64_t TMpegFileInput::Size() {
  const off_t here = ftello(file_);
  if (here < 0 || fseeko(file_, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(file_);
  fseeko(file_, here, SEEK_SET);
  return end;
}
