#pragma once
// A tag reader's byte source seen through the RIFF reader's interface, so that
// the WAVE readers walk the chunks of the source the tag unit opened.

#include "metadata/bytesource.h"
#include "platform/mmio.h"

class TMMIOByteSource final : public TMMIOSource {
public:
  explicit TMMIOByteSource(TByteSource& source) : source_(source) {}
  std::uint64_t Size() const override { return source_.Size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override { return source_.ReadAt(offset, out); }

private:
  TByteSource& source_;
};
