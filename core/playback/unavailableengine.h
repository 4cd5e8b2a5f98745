#pragma once
// TUnavailableEngine: an engine whose outside program or library this machine
// lacks. Open raises the engine's own exception class with its message, so
// that the player's fallback goes on exactly as where the engine exists but
// cannot play; everything else is inert, as for an engine without a file.

#include <cstdint>
#include <string>
#include <utility>

#include "core/playback/playsoundcontainer.h"

template <class TException, TEngineKind kKind>
class TUnavailableEngine : public TPlaySoundContainer {
public:
  TUnavailableEngine(TComponent* owner, std::string message)
      : TPlaySoundContainer(owner), message_(std::move(message)) {}
  ~TUnavailableEngine() override { BeginDestruction(); }

  // Throws TException.
  void Open() override { throw TException(message_); }
  void Close() override {}
  void Play() override {}
  void Stop() override {}
  void Pause() override {}
  std::uint32_t GetPosition() override { return 0; }
  void SetPosition(std::uint32_t) override {}
  std::uint32_t GetLength() override { return 0; }
  TPSStatus GetStatus() override { return TPSStatus::psClosed; }
  std::optional<TEngineKind> Kind() const override { return kKind; }

private:
  std::string message_;
};
