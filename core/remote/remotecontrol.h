#pragma once
// TRemoteControl: lets other programs drive the manager's player and playlist
// and ask for the current song through window messages. It owns a hidden
// window of class "TRemoteControlWnd" (caption: the program's path) on the
// window-message bus; every message is answered on the runtime's thread while
// the sender waits. Text answers go back by WM_COPYDATA to the window the
// caller names in wParam, with the caller's tag as dwData, before the request
// returns. Texts travel as UTF-8 (zero-terminated, cbData = length + 1); the
// file name of WM_COPYDATA 1025 is read by the stored-text rule (UTF-8, else
// the legacy code page).
//
// The operations behind the messages are public members, so that every other
// remote path (the desktop's media controls) takes the same calls.
//
// OnEventFired fires after each message this component handled (not for those
// left to the default procedure, nor while Enabled is false).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/database/optionsclient.h"
#include "core/playback/playsoundlinks.h"
#include "core/playlist/playlisttypes.h"
#include "metadata/id3tag.h"
#include "platform/component.h"
#include "platform/multicast.h"
#include "platform/runtime.h"
#include "platform/winmsg/winmsg.h"
#include "toolsapi/messages.h"

class TMusicDatabase;
class TPlayList;
class TPlaySound;

inline constexpr const char* kRemoteControlClass = "TRemoteControlWnd";
// The interface version answered to message 1025: low byte 0, high byte 6.
inline constexpr std::int64_t kRemoteInterfaceVersion = 0x0600;

// The message numbers.
enum TRemoteMessage : std::uint32_t {
  rmClose = 16,                 // WM_CLOSE: closes the program's main window
  rmCopyData = 74,              // WM_COPYDATA
  rmVersion = 1025,
  rmDestroyWindow = 1026,
  rmPlay = 2025, rmStop = 2026, rmPause = 2027,
  rmSetPosition = 2125, rmGetPosition = 2126, rmGetLength = 2127, rmGetStatus = 2128,
  rmForward = 2129, rmBack = 2130,
  rmWaitWhilePlaying = 2225, rmUseMCI = 2226, rmUseOndix = 2227, rmUseWinAmp = 2228,
  rmOpen = 2325, rmClosePlayer = 2326, rmGetFileName = 2327,
  rmGetPackedTag = 3025, rmGetTitle = 3026, rmGetArtist = 3027, rmGetAlbum = 3028,
  rmGetComment = 3029, rmGetFormatText = 3030,
  rmNext = 4025, rmPrevious = 4026,
  rmGetPlayOrder = 4027, rmSetPlayOrder = 4028, rmGetRepeatAll = 4029, rmSetRepeatAll = 4030,
  rmGetScan = 4031, rmSetScan = 4032, rmGetScanTime = 4033, rmSetScanTime = 4034
};
// dwData of the WM_COPYDATA that sets the player's file.
inline constexpr std::uint64_t kRemoteOpenFileData = 1025;

class TRemoteControl final : public TComponent, public TPlaySoundPeer, public TPlayListPeer {
public:
  // Creates the hidden window; throws ERemoteControl with the creation text
  // when the window cannot be made. `caption` defaults to the program's path.
  TRemoteControl(TComponent* owner, TRuntime& runtime, TMessageFunctions& messages,
                 std::optional<std::string> caption = std::nullopt);
  ~TRemoteControl() override;

  // ---- Links (mutual: each linked component keeps this one as its RemoteControl)
  TMusicDatabase* MusicDatabase() const { return musicDatabase_; }
  void SetMusicDatabase(TMusicDatabase* value);
  TPlayList* PlayList() const { return playList_; }
  void SetPlayList(TPlayList* value);
  TPlaySound* PlaySound() const { return playSound_; }
  void SetPlaySound(TPlaySound* value);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }

  // The hidden window's handle; 0 after message 1026 destroyed it.
  THWnd RemoteWnd() const;

  // What message 16 does: close the program's main window (set by the program).
  std::function<void()> OnCloseMainForm;
  TMulticast<void(TComponent* Sender)> OnEventFired;

  // The window procedure.
  std::int64_t HandleMessage(const TWinMessage& message);

  // ---- The operations (false / nothing when the component they need is missing)
  bool Play();
  bool Stop();         // fades when the crossover mode is "always"
  bool PauseToggle();
  bool Next();
  bool Previous();
  bool SetPositionMs(std::uint32_t ms);
  bool MovePositionMs(std::int64_t deltaMs);   // clamped to the song's start
  bool OpenFile(const std::string& fileName);  // plays it when AutoPlay is on
  // The song the playlist plays now, as the database holds it.
  std::optional<TID3Tag> CurrentSong() const;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  // TPlaySoundPeer / TPlayListPeer
  TComponent& PeerComponent() override { return *this; }
  void SetPlaySoundRef(TPlaySound* playSound) override;
  void SetPlayListRef(TPlayList* playList) override;

  std::optional<std::int64_t> Handle(const TWinMessage& message);
  bool Reply(std::int64_t replyWnd, std::int64_t tag, const std::string& bytes, bool zeroTerminated);
  void ReportError(const std::string& text);

  TRuntime& runtime_;
  TMessageFunctions& messages_;
  std::unique_ptr<TWinMsgWindow> window_;
  TMusicDatabase* musicDatabase_ = nullptr;
  TPlayList* playList_ = nullptr;
  TPlaySound* playSound_ = nullptr;
  bool enabled_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // "RCEnabled" in the database's settings key.
  class TOptions final : public TOptionsClient {
  public:
    explicit TOptions(TRemoteControl& owner) : owner_(owner) {}
    void ReadOptionsFromReg(TRWReg& reg) override;
    void WriteOptionsToReg(TRWReg& reg) override;

  private:
    TRemoteControl& owner_;
  } options_{*this};
};

class ERemoteControl : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
