/*
 * Implements the two inputs behind TOxInput: one reads a file through TMpegFileInput, the other
 * forwards to the host's input callbacks with their user pointer and handle. Each constructor
 * learns the size first and then calls ReadTagAndRewind, which keeps the last 128-byte block when
 * it starts with "TAG" and then seeks back to 0, so the decoder begins at the start of the stream.
 * Failures throw EMpegDecoderException, and the callback input closes its handle before
 * rethrowing.
 */
#include "plugin/engine/ox_input.h"

#include <climits>
#include <cstring>
#include <exception>

namespace {

// A tag block read here is 127 bytes long.
constexpr std::uint64_t kTagReadBytes = kTagBlockSize - 1;  // the genre byte is not read
// Offsets that end the texts so that they read as zero-terminated strings.
constexpr int kTagTerminators[] = {32, 62, 92, 97, 126};

class TFileInput final : public TOxInput {
public:
  explicit TFileInput(const std::string& fileName) : file_(fileName) {
    size_ = file_.Size();
    if (size_ < 0) {
      throw EMpegDecoderException("Die Größe der Datei \"" + fileName +
                                  "\" kann nicht bestimmt werden.");
    }
    ReadTagAndRewind();
  }
  std::size_t Read(void* buffer, std::size_t count) override { return file_.Read(buffer, count); }
  bool Seek(std::uint64_t position) override { return file_.Seek(position); }

private:
  TMpegFileInput file_;
};

class TCallbackInput final : public TOxInput {
public:
  explicit TCallbackInput(const TOxInputCallbacks& cb) : cb_(cb) {
    // All five callbacks are required; any null one rejects the input before Open is called.
    if (!cb_.Open || !cb_.Close || !cb_.Size || !cb_.Seek || !cb_.Read) {
      throw EMpegDecoderException("Die Eingaberückrufe sind nicht vollständig gesetzt.");
    }
    std::uint8_t canSeek = 0;
    if (!Call([&] { return cb_.Open(cb_.User, &handle_, &canSeek); })) {
      throw EMpegDecoderException("Der Eingaberückruf Open ist fehlgeschlagen.");
    }
    open_ = true;
    canSeek_ = canSeek != 0;
    std::int32_t size = 0;
    // A negative size counts as failure; the handle is closed here because the destructor does not
    // run when a constructor throws.
    if (!Call([&] { return cb_.Size(cb_.User, handle_, &size); }) || size < 0) {
      CloseHandle();
      throw EMpegDecoderException("Der Eingaberückruf Size ist fehlgeschlagen.");
    }
    size_ = size;
    try {
      ReadTagAndRewind();
    } catch (...) {
      CloseHandle();
      throw;
    }
  }
  ~TCallbackInput() override { CloseHandle(); }

  std::size_t Read(void* buffer, std::size_t count) override {
    // The callback takes a 32-bit count, so larger requests are clamped to INT_MAX.
    const std::int32_t asked = static_cast<std::int32_t>(std::min<std::size_t>(count, INT_MAX));
    std::int32_t done = 0;
    if (!Call([&] { return cb_.Read(cb_.User, handle_, buffer, asked, &done); })) {
      throw EMpegDecoderException("Der Eingaberückruf Read ist fehlgeschlagen.");
    }
    // A negative count reads as end of input, and a count above the request is cut back to it.
    if (done < 0) return 0;
    return std::min(static_cast<std::size_t>(done), static_cast<std::size_t>(asked));
  }

  bool Seek(std::uint64_t position) override {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    std::int64_t pos = static_cast<std::int64_t>(position);
    return Call([&] { return cb_.Seek(cb_.User, handle_, &pos, 0); });
  }

private:
  // A host callback that throws counts as a failure.
  template <typename F>
  static bool Call(F&& f) {
    try {
      return f() != 0;
    } catch (...) {
      return false;
    }
  }

  void CloseHandle() {
    // open_ makes closing happen at most once, and exceptions from Close are swallowed since this
    // also runs in the destructor.
    if (!open_) return;
    open_ = false;
    try {
      cb_.Close(cb_.User, handle_);
    } catch (...) {
    }
  }

  TOxInputCallbacks cb_;
  void* handle_ = nullptr;
  bool open_ = false;
};

}  // namespace

void TOxInput::ReadTagAndRewind() {
  // Inputs shorter than 128 bytes, or ones that cannot seek to the last block, simply have no tag.
  if (size_ >= static_cast<std::int64_t>(kTagBlockSize) &&
      Seek(static_cast<std::uint64_t>(size_) - kTagBlockSize)) {
    TTagBlock raw{};
    std::size_t got = 0;
    // Reads may come back short, so the loop keeps reading until 127 bytes arrive or a read
    // returns nothing.
    while (got < kTagReadBytes) {
      const std::size_t n = Read(raw.data() + got, kTagReadBytes - got);
      if (n == 0) break;
      got += n;
    }
    if (got < kTagReadBytes) {
      throw EMpegDecoderException("Das ID3v1-Tag am Ende der Eingabe kann nicht gelesen werden.");
    }
    if (std::memcmp(raw.data(), "TAG", 3) == 0) {
      for (int at : kTagTerminators) raw[static_cast<std::size_t>(at)] = 0;
      tag_ = raw;
      hasTag_ = true;
    }
  }
  if (!Seek(0)) {
    throw EMpegDecoderException("Die Eingabe kann nicht an ihren Anfang zurückgesetzt werden.");
  }
}

std::unique_ptr<TOxInput> TOxInput::OpenFile(const std::string& fileName) {
  return std::make_unique<TFileInput>(fileName);
}

std::unique_ptr<TOxInput> TOxInput::OpenCallbacks(const TOxInputCallbacks& callbacks) {
  return std::make_unique<TCallbackInput>(callbacks);
}
