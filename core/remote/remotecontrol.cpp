/*
 * Drives a player, a playlist and a music database from window messages sent to a hidden window.
 * HandleMessage wraps Handle, which turns each message number into a call on the linked components
 * and returns either an answer or nullopt, which leaves the message to the default procedure.
 * Links are mutual: setting the playlist or player here asks that component to link back, and it
 * then calls SetPlayListRef or SetPlaySoundRef. Free notifications clear a pointer when a linked
 * component is removed. The shared alive_ pointer lets posted error messages and the after-message
 * event see that the component was destroyed while a message ran.
 */
#include "core/remote/remotecontrol.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "core/database/musicdatabase.h"
#include "core/database/packtag.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "toolsapi/folders.h"
#include "toolsapi/rwreg.h"
#include "toolsapi/text.h"

namespace {

// Uses the /proc/self/exe link as the caption. If the link cannot be read, or the buffer may have
// been too small, GetProgramFilesDir is used instead.
std::string ProgramPath() {
  std::string path;
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminating zero and fills the whole buffer when the path is too long. A
  // result of exactly the buffer size is therefore treated as possibly cut and rejected.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) path.assign(buffer, static_cast<std::size_t>(n));
  return path.empty() ? GetProgramFilesDir() : path;
}

// Next and Previous cross-fade only in the coAllChanges and coAlways modes.
bool CrossStep(TCrossover mode) { return mode == TCrossover::coAllChanges || mode == TCrossover::coAlways; }

}  // namespace

TRemoteControl::TRemoteControl(TComponent* owner, TRuntime& runtime, TMessageFunctions& messages,
                               std::optional<std::string> caption)
    : TComponent(owner), runtime_(runtime), messages_(messages) {
  try {
    // Any std::exception from creating the window becomes ERemoteControl.
    window_ = std::make_unique<TWinMsgWindow>(runtime_, kRemoteControlClass, caption ? *caption : ProgramPath());
  } catch (const std::exception&) {
    throw ERemoteControl("Fehler beim Erstellen eines Hilfs-Fensters für TRemoteControl (CreateWindow fehlgeschlagen)");
  }
  window_->OnMessage = [this](const TWinMessage& m) { return HandleMessage(m); };
}

TRemoteControl::~TRemoteControl() {
  *alive_ = false;
  // The three links are dropped first, so no linked component keeps a pointer to this one. The
  // window goes last, after which no further message reaches HandleMessage.
  SetPlaySound(nullptr);
  SetPlayList(nullptr);
  SetMusicDatabase(nullptr);
  window_.reset();
}

THWnd TRemoteControl::RemoteWnd() const { return window_ ? window_->Handle() : 0; }

// ---- Links

void TRemoteControl::SetMusicDatabase(TMusicDatabase* value) {
  if (value == musicDatabase_) return;
  TMusicDatabase* old = musicDatabase_;
  musicDatabase_ = value;
  if (old != nullptr) {
    RemoveFreeNotification(old);
    // The old database's link is cleared only if it still points to this component, so a link it
    // has since made to another remote control stays.
    if (old->RemoteControl() == this) old->SetRemoteControl(nullptr);
    old->SetOptionsClient(TOptionsSlot::osRemoteControl, nullptr);
  }
  if (value != nullptr) {
    FreeNotification(value);
    value->SetRemoteControl(this);
    value->SetOptionsClient(TOptionsSlot::osRemoteControl, &options_);
  }
}

void TRemoteControl::TOptions::ReadOptionsFromReg(TRWReg& reg) {
  owner_.SetEnabled(reg.R2("RCEnabled", owner_.Enabled()));
}

void TRemoteControl::TOptions::WriteOptionsToReg(TRWReg& reg) { reg.W("RCEnabled", owner_.Enabled()); }

void TRemoteControl::SetPlayList(TPlayList* value) {
  if (value == playList_) return;
  // The playlist calls SetPlayListRef back on both sides of the change.
  if (playList_ != nullptr) playList_->SetRemoteControl(nullptr);
  if (value != nullptr) value->SetRemoteControl(this);
}

void TRemoteControl::SetPlaySound(TPlaySound* value) {
  if (value == playSound_) return;
  if (playSound_ != nullptr) playSound_->SetRemoteControl(nullptr);
  if (value != nullptr) value->SetRemoteControl(this);
}

void TRemoteControl::SetPlaySoundRef(TPlaySound* playSound) {
  // The free notification moves from the old player to the new one, so Notification clears the
  // pointer if the player is removed.
  if (playSound_ != nullptr) RemoveFreeNotification(playSound_);
  playSound_ = playSound;
  if (playSound_ != nullptr) FreeNotification(playSound_);
}

void TRemoteControl::SetPlayListRef(TPlayList* playList) {
  if (playList_ != nullptr) RemoveFreeNotification(playList_);
  playList_ = playList;
  if (playList_ != nullptr) FreeNotification(playList_);
}

void TRemoteControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Only removals matter here. The pointer is cleared without calling back into the component,
  // since that component is going away.
  if (operation != TOperation::opRemove) return;
  if (component == musicDatabase_) musicDatabase_ = nullptr;
  if (component == playList_) playList_ = nullptr;
  if (component == playSound_) playSound_ = nullptr;
}

// ---- Operations

bool TRemoteControl::Play() {
  if (playSound_ == nullptr) return false;
  playSound_->Play();
  return true;
}

bool TRemoteControl::Stop() {
  if (playSound_ == nullptr) return false;
  playSound_->Stop(playSound_->CrossoverMode() == TCrossover::coAlways);
  return true;
}

bool TRemoteControl::PauseToggle() {
  if (playSound_ == nullptr) return false;
  playSound_->Pause();
  return true;
}

bool TRemoteControl::Next() {
  if (playList_ == nullptr) return false;
  const bool cross = playSound_ != nullptr && CrossStep(playSound_->CrossoverMode());
  // Arguments: crossover, no check-only, ask for the medium, and fall back to a normal start if
  // the cross-fade fails. The playlist's result is dropped, so true means only that a playlist is
  // linked.
  playList_->PlayNext(cross, false, true, true);
  return true;
}

bool TRemoteControl::Previous() {
  if (playList_ == nullptr) return false;
  const bool cross = playSound_ != nullptr && CrossStep(playSound_->CrossoverMode());
  playList_->PlayPrevious(cross, false, true, true);
  return true;
}

bool TRemoteControl::SetPositionMs(std::uint32_t ms) {
  if (playSound_ == nullptr) return false;
  playSound_->SetPosition(ms);
  return true;
}

bool TRemoteControl::MovePositionMs(std::int64_t deltaMs) {
  if (playSound_ == nullptr) return false;
  // The sum is taken in 64 bits so a negative delta cannot wrap, then clamped to 0..UINT32_MAX.
  // For example, position 3000 and delta -5000 give -2000, which is clamped to 0.
  const std::int64_t target = static_cast<std::int64_t>(playSound_->Position()) + deltaMs;
  playSound_->SetPosition(static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, 0, UINT32_MAX)));
  return true;
}

bool TRemoteControl::OpenFile(const std::string& fileName) {
  if (playSound_ == nullptr) return false;
  playSound_->SetFileName(fileName);
  return true;
}

std::optional<TID3Tag> TRemoteControl::CurrentSong() const {
  if (musicDatabase_ == nullptr || playList_ == nullptr) return std::nullopt;
  const std::string current = playList_->CurrentEntry();
  if (current.empty()) return std::nullopt;
  // A linear search of the database for the first song whose FileName equals the playlist's
  // current entry.
  for (int i = 0; i < musicDatabase_->Count(); ++i)
    if (musicDatabase_->Songs(i).FileName == current) return musicDatabase_->Songs(i);
  return std::nullopt;
}

// ---- Messages

bool TRemoteControl::Reply(std::int64_t replyWnd, std::int64_t tag, const std::string& bytes, bool zeroTerminated) {
  TWinMessage m;
  m.msg = WM_COPYDATA;
  // wParam carries this window's handle, and dwData carries the caller's tag so it can match the
  // answer to its request.
  m.wParam = RemoteWnd();
  m.dwData = static_cast<std::uint64_t>(tag);
  m.data = bytes;
  if (zeroTerminated) m.data.push_back('\0');
  std::int64_t result = 0;
  // The caller waits at most kDefaultSendTimeoutMs. The handlers ignore the returned success.
  return SendMessageTimeout(replyWnd, m, kDefaultSendTimeoutMs, &result);
}

void TRemoteControl::ReportError(const std::string& text) {
  // Shown after the sender got its answer, so a dialog never holds it up.
  std::weak_ptr<bool> alive = alive_;
  runtime_.Post([this, alive, text] {
    // Once alive_ has been released, the posted task does nothing, so it never touches a destroyed
    // component.
    if (!alive.expired()) messages_.ErrMessage(text);
  });
}

std::int64_t TRemoteControl::HandleMessage(const TWinMessage& message) {
  // While disabled, every message gets 0 and OnEventFired does not fire.
  if (!enabled_) return 0;
  std::optional<std::int64_t> result;
  std::weak_ptr<bool> alive = alive_;
  try {
    result = Handle(message);
  } catch (const std::exception& e) {
    // If the handler destroyed the component, 0 is returned without touching any member.
    if (alive.expired()) return 0;
    ReportError(e.what());
    result = 0;
  }
  if (!result) return 0;  // default procedure
  // OnEventFired is skipped if the component died while handling.
  if (!alive.expired() && OnEventFired) OnEventFired(this);
  return *result;
}

std::optional<std::int64_t> TRemoteControl::Handle(const TWinMessage& m) {
  const auto done = [](bool handled) -> std::int64_t { return handled ? 1 : 0; };
  switch (m.msg) {
    case rmClose:
      if (OnCloseMainForm) OnCloseMainForm();
      return 1;
    case rmVersion: return kRemoteInterfaceVersion;
    case rmDestroyWindow:
      // The window may go while its procedure runs; the connection answers first.
      window_.reset();
      return 1;
    case rmPlay: Play(); return 0;
    case rmStop: Stop(); return 0;
    case rmPause: PauseToggle(); return 0;
    case rmSetPosition: SetPositionMs(static_cast<std::uint32_t>(m.wParam)); return 0;
    // -1 means no player is linked, which distinguishes it from a real position of 0.
    case rmGetPosition: return playSound_ ? static_cast<std::int64_t>(playSound_->Position()) : -1;
    case rmGetLength: return playSound_ ? static_cast<std::int64_t>(playSound_->Length()) : -1;
    // Only the low seven bits of the status are passed on.
    case rmGetStatus: return playSound_ ? (static_cast<std::int64_t>(playSound_->Status()) & 0x7F) : -1;
    case rmForward: return done(MovePositionMs(m.wParam));
    // rmBack negates wParam, so both directions share MovePositionMs.
    case rmBack: return done(MovePositionMs(-m.wParam));
    case rmWaitWhilePlaying:
      if (playSound_) playSound_->WaitWhilePlaying(true);
      return 0;
    case rmUseMCI:
      if (playSound_) playSound_->SetUseMCI(m.wParam != 0);
      return 0;
    case rmUseOndix:
      if (playSound_) playSound_->SetUseOndix(m.wParam != 0);
      return 0;
    case rmUseWinAmp:
      if (playSound_) playSound_->SetUseWinAmp(m.wParam != 0);
      return 0;
    case rmOpen:
      if (!playSound_) return 0;
      playSound_->Open();
      return 1;
    case rmClosePlayer:
      if (!playSound_) return 0;
      playSound_->Close();
      return 1;
    case rmGetFileName:
      if (!playSound_) return 0;
      Reply(m.wParam, m.lParam, playSound_->FileName(), true);
      return 1;
    case rmGetPackedTag:
    case rmGetTitle:
    case rmGetArtist:
    case rmGetAlbum:
    case rmGetComment:
    case rmGetFormatText: {
      const std::optional<TID3Tag> song = CurrentSong();
      // With no current song the message still counts as handled, but no reply is sent.
      if (!song) return 1;
      if (m.msg == rmGetPackedTag) {
        TPackedTag packed{};
        PackTag(packed, *song, 2);
        Reply(m.wParam, m.lParam, std::string(packed.begin(), packed.end()), false);
        return 1;
      }
      const std::string* texts[] = {&song->Title, &song->Artist, &song->Album, &song->Comment, &song->FormatText};
      // The message number picks the text. rmGetTitle (3026) gives index 0 (Title), and
      // rmGetFormatText (3030) gives index 4 (FormatText).
      Reply(m.wParam, m.lParam, *texts[m.msg - rmGetTitle], true);
      return 1;
    }
    case rmNext: return done(Next());
    case rmPrevious: return done(Previous());
    case rmGetPlayOrder: return playList_ ? static_cast<std::int64_t>(playList_->PlayOrder()) : 0;
    case rmSetPlayOrder:
      if (!playList_) return 0;
      if (m.wParam < 0 || m.wParam >= kPlayOrderCount) return 0;  // no such order: nothing changes
      playList_->SetPlayOrder(static_cast<TPlayOrder>(m.wParam));
      return 1;
    case rmGetRepeatAll: return playList_ ? (playList_->RepeatAll() ? 1 : 0) : 0;
    case rmSetRepeatAll:
      if (!playList_) return 0;
      playList_->SetRepeatAll(m.wParam != 0);
      return 1;
    case rmGetScan: return playList_ ? (playList_->Scan() ? 1 : 0) : 0;
    case rmSetScan:
      if (!playList_) return 0;
      playList_->SetScan(m.wParam != 0);
      return 1;
    case rmGetScanTime: return playList_ ? static_cast<std::int64_t>(playList_->ScanTime()) : -1;
    case rmSetScanTime:
      // Returns 0 whether or not the scan time was set.
      if (playList_) playList_->SetScanTime(static_cast<std::int32_t>(m.wParam));
      return 0;
    case rmCopyData: {
      // A WM_COPYDATA with any other dwData goes to the default procedure.
      if (m.dwData != kRemoteOpenFileData) return std::nullopt;
      // At most cbData characters; a terminating zero ends the name earlier.
      std::string name = m.data.substr(0, m.data.find('\0'));
      OpenFile(DecodeStored8Bit(name));
      return 0;
    }
    default: return std::nullopt;
  }
}
