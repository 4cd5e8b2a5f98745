#pragma once
// TOndixPlaySound: the decoder plug-in engine. It plays through the players of
// a TOxPlayerMan, one per plug-in: "oxmpeg.OXP", "oxwma.OXP" and "oxwav.OXP"
// (a plug-in that is not installed simply claims no file type). The player's
// modes map to the engine's status:
//
//   mode 0 closed         -> psClosed
//   modes 1, 2, 3         -> psStopped  (opened, ready, finished)
//   mode 4 playing        -> psPlaying
//   mode 5 paused         -> psPaused at position 500 ms or later, else psStopped
//   other                 -> psClosed
//
// Play on a song that has ended prepares its stream again and starts it from
// the beginning. Stop pauses the plug-in and rewinds it to 0 (it stays paused at the start),
// so a later Play resumes from there. Position requests less than 100 ms after
// the previous one are dropped (a dragged slider sends many). Errors of the
// plug-in package while playing are swallowed; Open raises TOxSException.

#include <array>
#include <cstdint>

#include "core/playback/playsoundcontainer.h"
#include "toolsapi/oxplayerman.h"

class TPlaySound;
class TRuntime;

// The plug-ins in the order they are asked, and their share of the buffer size.
struct TOndixPlugIn {
  const char* file;
  int bufferSizeDivisor;
};
inline constexpr std::array<TOndixPlugIn, 3> kOndixPlugIns = {{
    {"oxmpeg.OXP", 1}, {"oxwma.OXP", 1}, {"oxwav.OXP", 2}}};
inline constexpr std::uint32_t kSeekThrottleMs = 100;
inline constexpr std::uint32_t kPausedMinPositionMs = 500;

class TOndixPlaySound : public TPlaySoundContainer {
public:
  // Copies the owner's OndixBufferCount and OndixBufferSize.
  explicit TOndixPlaySound(TPlaySound& owner);
  ~TOndixPlaySound() override;

  void Open() override;
  void Close() override;
  void Play() override;
  void Stop() override;
  void Pause() override;
  std::uint32_t GetPosition() override;
  void SetPosition(std::uint32_t position) override;
  std::uint32_t GetLength() override;
  TPSStatus GetStatus() override;
  std::optional<TEngineKind> Kind() const override { return TEngineKind::ekOndix; }
  // "Ondix" and the plug-in playing the file: "Ondix (oxmpeg.OXP)".
  std::string DisplayName() const override;

  int BufferCount() const { return bufferCount_; }
  int BufferSize() const { return bufferSize_; }
  TOxPlayerMan& PlayerMan() { return *playerMan_; }
  // The player chosen for the current file, or null.
  TOxPlayer* Player() const { return player_; }

private:
  // The chosen player's mode (OX_MODE_...), or closed without a player or plug-in.
  int Mode();

  TRuntime& runtime_;
  int bufferCount_;
  int bufferSize_;
  TOxPlayerMan* playerMan_;  // owned through the component tree
  TOxPlayer* player_ = nullptr;
  std::array<bool, kOndixPlugIns.size()> initTried_{};
  std::uint64_t lastSeekTick_ = 0;
  bool seekRequested_ = false;  // the first request always goes through
};
