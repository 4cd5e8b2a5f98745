/*
 * Links the database to its player and remote control components, and lets the player add plays to
 * a song. The two setters register for free notification, so Notification clears a pointer when
 * its component is destroyed. Losing the player also drops the playable test and the player's
 * options client.
 */
#include "core/database/musicdatabase.h"

bool TMusicDatabase::AddPlayCount(const std::string& fileName, std::uint32_t count) {
  // A key may be listed twice after a merge of databases; the newest entry wins.
  for (int i = Count() - 1; i >= 0; --i) {
    // File names are compared exactly, character for character.
    if (Songs(i).FileName != fileName) continue;
    TID3Tag& tag = MutableRecord(i).MutableTag();
    tag.PlayCount += count;
    SetModified(true);
    // Only the first match from the end is counted and reported as changed.
    FireChange(i, TChangeType::ctChanged);
    return true;
  }
  return false;
}

void TMusicDatabase::SetPlaySound(TComponent* playSound) {
  if (playSound == playSound_) return;
  // The old component is unregistered first, so its later destruction no longer reaches this
  // database.
  if (playSound_ != nullptr) RemoveFreeNotification(playSound_);
  playSound_ = playSound;
  if (playSound_ != nullptr) FreeNotification(playSound_);
}

void TMusicDatabase::SetRemoteControl(TComponent* remoteControl) {
  if (remoteControl == remoteControl_) return;
  if (remoteControl_ != nullptr) RemoveFreeNotification(remoteControl_);
  remoteControl_ = remoteControl;
  if (remoteControl_ != nullptr) FreeNotification(remoteControl_);
}

void TMusicDatabase::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == remoteControl_) remoteControl_ = nullptr;
  if (operation == TOperation::opRemove && component == playSound_) {
    playSound_ = nullptr;
    playableTest_ = nullptr;
    // The player's settings slot is cleared along with it, so reading or writing options no longer
    // calls the destroyed component.
    SetOptionsClient(TOptionsSlot::osPlaySound, nullptr);
  }
}
