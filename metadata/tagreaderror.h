#pragma once
// Why a tag read ended early. Raised inside the tag readers and caught by
// ReadID3Tag, which turns it into the reset record; it never reaches its callers.

#include <stdexcept>

enum class TTagReadFailure {
  None,
  OpenFailed,      // missing rights, not a regular file
  ReadFailed,      // the system refused a read
  ShortRead,       // fewer bytes in the file than a reader needs
  ZeroFrameCount,  // a Xing or VBRI header that counts 0 frames
  ZeroSampleRate,  // variable-bitrate figures without a sample rate
  Internal         // anything else (out of memory, ...)
};

class ETagRead : public std::runtime_error {
public:
  ETagRead(TTagReadFailure reason, const char* what) : std::runtime_error(what), reason_(reason) {}
  TTagReadFailure Reason() const { return reason_; }

private:
  TTagReadFailure reason_;
};
