#pragma once
// TPlaySound: the player. It plays one file at a time through an engine chosen
// by file type with a fixed fallback order, drives position events with its
// main timer, detects the end of a song and asks the playlist for the next,
// runs crossovers (a cross-fade into the next song), and counts a song as
// played after 30 s of playing.
//
// Cycle: FileName set -> Open (engine chosen) -> Play -> main timer ticks ->
// the engine stops by itself after its last sample -> the end watch (EndTimer,
// every kEndWatchMs while playing) sees it -> end of song, once -> playlist
// Next sets a new FileName. The end is taken from the engine's status, never
// from position and length: a length estimate that is too short must not cut
// the song, one that is too long must not stall the playlist, and a song
// shorter than a second ends like any other. A crossover replaces the last
// steps: the crossover zone (the last FMODCrossoverTime ms of the engine's
// length) starts the next song through CrossoverTo while the old engine fades
// out. Pause and resume stop and restart the main timer and the end watch;
// each restart resets EndReached, CrossoverStarted and, until the song has
// been counted, the start tick of the 30 s.
//
// Everything runs on the main thread; the engines' own threads never call back.
// Engines are made by factories, one per engine kind, so that tests (and the
// command line) can put other engines in their place.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/database/optionsclient.h"
#include "core/database/playerlink.h"
#include "core/playback/playsoundcontainer.h"
#include "core/playback/playsoundlinks.h"
#include "core/playback/playsoundtypes.h"
#include "platform/runtime.h"
#include "toolsapi/menuex.h"
#include "toolsapi/messages.h"

class TMusicDatabase;
class TExternPlayer;
class TPlayerEndpoint;

using TEngineFactory = std::function<TPlaySoundContainer*(TPlaySound& owner)>;

// How often the end watch asks the engine whether it has stopped by itself:
// the end-of-song action follows the last sample within this time plus the
// engine's own report delay (the whole must stay below 300 ms).
inline constexpr std::uint32_t kEndWatchMs = 100;
// An AutoStop closer than this to the position acts at once.
inline constexpr std::uint32_t kAutoStopLeadMs = 1000;
// Playing time after which a song counts as played.
inline constexpr std::uint64_t kPlayCountMs = 30000;
// Crossovers and fading stops need at least this FMODCrossoverTime.
inline constexpr std::uint32_t kMinCrossoverMs = 3000;
// How far the menu's skip commands jump.
inline constexpr std::uint32_t kSkipMs = 10000;
// Without a crossover, the next song is opened this long before the end so
// that it continues the output without a gap.
inline constexpr std::uint32_t kGaplessLeadMs = 5000;

// The player menu's command numbers.
enum TPlaySoundCommand : int {
  pcPlay = 101, pcPause = 102, pcStop = 103, pcPrevious = 111, pcNext = 112,
  pcBack10 = 121, pcForward10 = 122, pcMarkCurrent = 131
};

class TPlaySound : public TPlaySoundContainer, public TPlayableTest {
public:
  TPlaySound(TComponent* owner, TRuntime& runtime, TMessageFunctions& messages);
  ~TPlaySound() override;

  // ---- Engine operations
  void Open() override;
  void Close() override;
  void Play() override;
  void Stop() override { Stop(false); }
  void Stop(bool fade);
  void Pause() override;
  std::uint32_t GetPosition() override;
  void SetPosition(std::uint32_t position) override;
  std::uint32_t GetLength() override;
  TPSStatus GetStatus() override;

  // Starts a crossover into `fileName`; false when the current engine cannot fade.
  bool CrossoverTo(const std::string& fileName);
  TCrossover CrossoverMode() const;
  // Adds `count` to the database's play count of the playlist's current entry.
  void AddPlayCount(std::uint32_t count);
  // Waits in steps of 250 ms until the status is psClosed or psStopped.
  void WaitWhilePlaying(bool processMessages);
  // Opens `fileName` with a fresh engine of the kind and frees it again; false
  // when the file does not exist. Engine errors propagate.
  bool TestEngine(const std::string& fileName, TEngineKind kind);
  // True when one of the built-in engines (sound library, plug-in, media
  // device) opens the file; the song playing now is not touched.
  bool CanPlayFile(const std::string& path) override;

  // ---- Engines
  void SetEngineFactory(TEngineKind kind, TEngineFactory factory);
  // The playing engine and the fading-out crossover engine, or null.
  TPlaySoundContainer* Backend() const { return backend_; }
  TPlaySoundContainer* CrossoverBackend() const { return crossoverBackend_; }

  // ---- Published properties
  void SetFileName(const std::string& value) override;
  std::string COFileName() const;
  void SetCOFileName(const std::string& value);
  std::uint32_t Position() { return GetPosition(); }
  std::uint32_t Length() { return GetLength(); }
  TPSStatus Status() { return GetStatus(); }
  void SetStatus(TPSStatus value);

  bool UseFMOD() const { return use_[0]; }
  void SetUseFMOD(bool value) { use_[0] = value; ForwardSetting(23, value); }
  bool UseOndix() const { return use_[1]; }
  void SetUseOndix(bool value) { use_[1] = value; ForwardSetting(25, value); }
  bool UseMCI() const { return use_[2]; }
  void SetUseMCI(bool value) { use_[2] = value; ForwardSetting(24, value); }
  bool UseWinAmp() const { return use_[3]; }
  void SetUseWinAmp(bool value) { use_[3] = value; ForwardSetting(26, value); }
  bool UseEngineKind(TEngineKind kind) const { return use_[static_cast<int>(kind)]; }
  // The indexed engine setter: 0 FMOD, 1 MCI, 2 plug-in, 3 Winamp; other indices do nothing.
  bool UseEngine(int index) const;
  void SetUseEngine(int index, bool value);

  bool AutoPlay() const { return autoPlay_; }
  void SetAutoPlay(bool value) { autoPlay_ = value; }
  bool PlayExtern() const { return playExtern_; }
  void SetPlayExtern(bool value) { playExtern_ = value; }
  std::uint32_t TimerInterval() const { return timerInterval_; }
  void SetTimerInterval(std::uint32_t value);
  std::int32_t AutoStop() const { return autoStop_; }
  void SetAutoStop(std::int32_t value);

  std::int32_t FMODCrossoverTime() const { return crossoverTime_; }
  void SetFMODCrossoverTime(std::int32_t value) { crossoverTime_ = value; ForwardSetting(27, value); }
  TFSoundOutputTypes FMODSoundOutputTypes() const { return outputType_; }
  void SetFMODSoundOutputTypes(TFSoundOutputTypes value) {
    outputType_ = value;
    ForwardSetting(28, static_cast<std::int64_t>(value));
  }
  std::int32_t FMODMixRate() const { return mixRate_; }
  void SetFMODMixRate(std::int32_t value) { mixRate_ = value; ForwardSetting(29, value); }
  std::int32_t FMODSoftChannels() const { return softChannels_; }
  void SetFMODSoftChannels(std::int32_t value) { softChannels_ = value; ForwardSetting(30, value); }
  std::int32_t FMODBufferSize() const { return fmodBufferSize_; }
  void SetFMODBufferSize(std::int32_t value) { fmodBufferSize_ = value; ForwardSetting(31, value); }
  TReplayGainMode ReplayGain() const { return replayGain_; }
  void SetReplayGain(TReplayGainMode value) { replayGain_ = value; }
  const std::string& WinAmpClassName() const { return winAmpClassName_; }
  void SetWinAmpClassName(const std::string& value) { winAmpClassName_ = value; ForwardString(32, value); }
  const std::string& WinAmpFile() const { return winAmpFile_; }
  void SetWinAmpFile(const std::string& value) { winAmpFile_ = value; ForwardString(33, value); }
  std::int32_t OndixBufferCount() const { return ondixBufferCount_; }
  void SetOndixBufferCount(std::int32_t value) { ondixBufferCount_ = value; ForwardSetting(34, value); }
  std::int32_t OndixBufferSize() const { return ondixBufferSize_; }
  void SetOndixBufferSize(std::int32_t value) { ondixBufferSize_ = value; ForwardSetting(35, value); }

  // ---- Links (mutual: setting one also sets the other side's reference)
  TMusicDatabase* MusicDatabase() const { return musicDatabase_; }
  void SetMusicDatabase(TMusicDatabase* value);
  TPlayListLink* PlayList() const { return playList_.link; }
  void SetPlayList(TPlayListLink* value);
  TPlaySoundPeer* DSPDraw() const { return dspDraw_.link; }
  void SetDSPDraw(TPlaySoundPeer* value);
  TPlaySoundPeer* RemoteControl() const { return remoteControl_.link; }
  void SetRemoteControl(TPlaySoundPeer* value);
  // Set by the visual player itself.
  TVisPlaySoundLink* VisPlaySound() const { return visPlaySound_; }
  void SetVisPlaySound(TVisPlaySoundLink* value) { visPlaySound_ = value; }
  // The player program's report target (set in the player program only).
  TPlayerFeedbackLink* Feedback() const { return feedback_; }
  void SetFeedback(TPlayerFeedbackLink* value) { feedback_ = value; }

  // The player menu, built on first use.
  TMenuExItem& Menu();

  TRuntime& Runtime() const { return runtime_; }
  TMessageFunctions& Messages() const { return messages_; }

  // The link to the player program (made on first use); with PlayExtern the
  // engine operations go through it.
  TExternPlayer& ExternPlayer();

  // ---- Events
  TPlayNotifyEvent OnPlayingStarted;
  TPlayNotifyEvent OnPlayingStopped;
  TPlayNotifyEvent OnPlayingPaused;
  TPlayNotifyEvent OnPlayingResumed;
  TPlayNotifyEvent OnReachedEndOfSong;
  TPlayNotifyEvent OnCrossover;
  TPlayingEvent OnPlaying;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TExternPlayer;
  friend class TPlayerEndpoint;
  // Player program (playsoundextern.cpp): settings go to a running player
  // program whether or not this player plays through it.
  void ForwardSetting(std::int64_t command, std::int64_t value);
  void ForwardString(std::uint64_t command, const std::string& value);
  std::int64_t ExternSend(std::int64_t command, std::int64_t argument = 0);
  bool OpenExtern();
  void CloseExtern();
  void SetCOFileNameExtern(const std::string& value);
  // The crossover zone was reached: OnCrossover, then the playlist's crossover.
  void ReachedCrossover();

  // Engine selection (playsound.cpp).
  TPlaySoundContainer* MakeEngine(TEngineKind kind);
  bool TryEngine(TEngineKind kind, const std::string& message, unsigned& tried, std::exception_ptr& lastError);
  void FreeBackend();
  void FreeCrossoverBackend();
  // FMODCrossoverTime allows crossovers and the mode asks for them.
  bool CrossoversAllowed() const;

  // Timers (playsoundtimers.cpp).
  void StartMainTimer();
  void StopMainTimer();
  void MainTimerTick();
  void EndWatchTick();
  void EndOfSong();
  void AutoStopFired();
  void FinishStop();
  void Report(TFeedbackCode code, std::uint32_t argument);
  void RefreshVis();
  // What follows the start of a song: events, reports, timers.
  void Started();
  // Near the end, with no crossover to come: queues the playlist's next song in the engine.
  void PrepareGapless(std::uint32_t position, std::uint32_t length);
  void DropGapless();

  // Menu (playsoundmenu.cpp).
  void MenuClick(TMenuExItem& item);

  TRuntime& runtime_;
  TMessageFunctions& messages_;
  std::array<TEngineFactory, kEngineKindCount> factories_;

  TPlaySoundContainer* backend_ = nullptr;           // owned through the component tree
  TPlaySoundContainer* crossoverBackend_ = nullptr;  // owned through the component tree
  std::string coFile_;
  TTimer* mainTimer_ = nullptr;
  TTimer* endTimer_ = nullptr;
  TTimer* autoStopTimer_ = nullptr;
  bool endReached_ = false;  // the end-of-song action is done (or not wanted) for this song
  bool crossoverStarted_ = false;
  // Pause paused the engines (an engine may report such a pause as psStopped).
  bool pausedHere_ = false;
  // Tick when playing (re)started; `songCounted_` marks a song already counted.
  std::uint64_t playStartTick_ = 0;
  bool songCounted_ = true;
  // The song queued in the engine to follow without a gap; asked once per start.
  std::string gaplessFile_;
  bool gaplessAsked_ = false;

  std::array<bool, kEngineKindCount> use_{true, true, true, true};
  bool autoPlay_ = false;
  bool playExtern_ = false;
  std::uint32_t timerInterval_ = 250;
  std::int32_t autoStop_ = 0;
  std::int32_t crossoverTime_ = 10000;
  TFSoundOutputTypes outputType_ = TFSoundOutputTypes::FSOUND_OUTPUT_DSOUND;
  std::int32_t mixRate_ = 44100;
  std::int32_t softChannels_ = 32;
  std::int32_t fmodBufferSize_ = 0;
  TReplayGainMode replayGain_ = TReplayGainMode::rgOff;
  std::string winAmpClassName_ = "WinAmp v1.x";
  std::string winAmpFile_ = "mpv";
  std::int32_t ondixBufferCount_ = 4;
  std::int32_t ondixBufferSize_ = 32768;

  // A linked peer and its component (kept apart: the peer's derived part may be
  // gone by the time its component tells us it is being destroyed).
  template <class TLink>
  struct TPeerRef {
    TLink* link = nullptr;
    TComponent* component = nullptr;
  };
  template <class TLink>
  void LinkPeer(TPeerRef<TLink>& ref, TLink* value);

  // The player's values in the attached database's settings key.
  class TOptions final : public TOptionsClient {
  public:
    explicit TOptions(TPlaySound& owner) : owner_(owner) {}
    void ReadOptionsFromReg(TRWReg& reg) override;
    void WriteOptionsToReg(TRWReg& reg) override;

  private:
    TPlaySound& owner_;
  };
  TOptions options_{*this};

  TMusicDatabase* musicDatabase_ = nullptr;
  TPeerRef<TPlayListLink> playList_;
  TPeerRef<TPlaySoundPeer> dspDraw_;
  TPeerRef<TPlaySoundPeer> remoteControl_;
  TVisPlaySoundLink* visPlaySound_ = nullptr;
  TPlayerFeedbackLink* feedback_ = nullptr;
  std::unique_ptr<TMenuExItem> menu_;
  std::unique_ptr<TExternPlayer> extern_;
};
