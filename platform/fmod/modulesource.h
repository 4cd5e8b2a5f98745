#pragma once
// A tracker module (MOD, S3M, XM, IT) rendered by libopenmpt at the mix rate.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fmod/soundsource.h"

namespace openmpt {
class module;
}

class TModuleSource final : public TSoundSource {
public:
  // Null with `error` set when the file is not a module of the four kinds.
  static std::unique_ptr<TModuleSource> Open(const std::string& fileName, int mixRate, TSourceError& error);
  ~TModuleSource() override;

  int SampleRate() const override { return rate_; }
  std::size_t Read(std::int16_t* out, std::size_t frames) override;
  std::uint64_t Length() const override;
  bool LengthExact() const override { return false; }
  bool Seek(std::uint64_t frame) override;
  std::uint64_t Position() const override { return position_; }

  // FMUSIC_TYPE_MOD .. FMUSIC_TYPE_IT.
  int Type() const { return type_; }
  int Order() const;
  int Row() const;
  int NumOrders() const;
  int PatternLength(int order) const;
  bool SetOrder(int order);
  void SetStereoSeparation(int percent);

private:
  TModuleSource(std::unique_ptr<openmpt::module> module, int rate, int type);

  std::unique_ptr<openmpt::module> module_;
  int rate_;
  int type_;
  std::uint64_t position_ = 0;
};
