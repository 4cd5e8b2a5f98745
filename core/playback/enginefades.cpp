#include "core/playback/enginefades.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// 0 marks "no fade"; an end that falls on tick 0 moves to tick 1.
std::uint32_t FadeEnd(std::uint32_t now, std::uint32_t time) {
  const std::uint32_t end = now + time;
  return end == 0 ? 1 : end;
}

// True once `now` lies after `end`, also across the wrap of the tick count.
bool Passed(std::uint32_t now, std::uint32_t end) {
  return static_cast<std::int32_t>(now - end) > 0;
}

}  // namespace

TEngineFades::TEngineFades(TRuntime& runtime, std::function<void(int)> setVolume,
                           std::function<void()> stop)
    : runtime_(runtime), setVolume_(std::move(setVolume)), stop_(std::move(stop)) {}

void TEngineFades::StartFadeIn() { fadeInEnd_ = FadeEnd(Now(), fadeTime_); }

void TEngineFades::StartFadeOut() { fadeOutEnd_ = FadeEnd(Now(), fadeTime_); }

void TEngineFades::Cancel() {
  fadeInEnd_ = 0;
  fadeOutEnd_ = 0;
}

void TEngineFades::CutShort() {
  // The end becomes now, so that any later tick has passed it.
  if (fadeInEnd_ != 0) fadeInEnd_ = FadeEnd(Now(), 0);
  if (fadeOutEnd_ != 0) fadeOutEnd_ = FadeEnd(Now(), 0);
}

void TEngineFades::SetVolume(int percent) {
  if (setVolume_) setVolume_(std::clamp(percent, 0, 100));
}

std::int64_t TEngineFades::Share(std::uint32_t end, std::uint32_t now) const {
  if (fadeTime_ == 0) return 0;
  const std::uint32_t left = end - now;  // modulo 2^32: huge once `now` has passed `end`
  return static_cast<std::int64_t>(std::trunc(100.0 / fadeTime_ * left));
}

bool TEngineFades::Update() {
  const std::uint32_t now = Now();
  if (fadeInEnd_ != 0) {
    if (fadeInEnd_ != now) SetVolume(static_cast<int>(std::clamp<std::int64_t>(100 - Share(fadeInEnd_, now), 0, 100)));
    if (Passed(now, fadeInEnd_) || fadeTime_ == 0) {
      fadeInEnd_ = 0;
      SetVolume(100);
    }
  }
  if (fadeOutEnd_ == 0) return false;
  if (fadeOutEnd_ != now) SetVolume(static_cast<int>(std::clamp<std::int64_t>(Share(fadeOutEnd_, now), 0, 100)));
  if (!Passed(now, fadeOutEnd_) && fadeTime_ != 0) return false;
  fadeOutEnd_ = 0;
  if (stop_) stop_();
  return true;
}
