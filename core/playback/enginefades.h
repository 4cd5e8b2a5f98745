#pragma once
// TEngineFades: the volume fades of an engine, driven by the player's main
// timer. A fade-in raises the volume from 0 to 100 % over FadeTime, a fade-out
// lowers it to 0 and then stops the engine. The ends are 32-bit millisecond
// ticks (0 = no fade); differences are taken modulo 2^32 so that a wrapped
// tick count still fades.

#include <cstdint>
#include <functional>

#include "platform/runtime.h"

class TEngineFades {
public:
  // `setVolume` gets 0..100 percent; `stop` stops the engine at the end of a fade-out.
  TEngineFades(TRuntime& runtime, std::function<void(int percent)> setVolume,
               std::function<void()> stop);

  std::uint32_t FadeTime() const { return fadeTime_; }
  void SetFadeTime(std::uint32_t ms) { fadeTime_ = ms; }

  void StartFadeIn();
  void StartFadeOut();
  bool FadingIn() const { return fadeInEnd_ != 0; }
  bool FadingOut() const { return fadeOutEnd_ != 0; }
  // Drops both fades without touching the volume.
  void Cancel();
  // Makes a running fade end at the next Update.
  void CutShort();
  // One step: sets the volume for now; true when a fade-out has just ended
  // (the engine has then been stopped).
  bool Update();

  void SetVolume(int percent);

private:
  std::uint32_t Now() const { return static_cast<std::uint32_t>(runtime_.TickCount()); }
  // The volume share of the time left until `end`, in percent (may be far out of range).
  std::int64_t Share(std::uint32_t end, std::uint32_t now) const;

  TRuntime& runtime_;
  std::function<void(int)> setVolume_;
  std::function<void()> stop_;
  std::uint32_t fadeTime_ = 10000;
  std::uint32_t fadeInEnd_ = 0;
  std::uint32_t fadeOutEnd_ = 0;
};
