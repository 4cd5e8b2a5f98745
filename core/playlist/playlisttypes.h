#pragma once
// The playlist's enumerations, events, exception and the links to the
// components that refer to it (visual list, remote control).

#include <cstdint>
#include <functional>

#include "platform/multicast.h"
#include <stdexcept>
#include <string>

#include "core/database/databasetypes.h"

class TComponent;
class TPlayList;

enum class TPlayOrder : std::uint8_t { poDownwards, poUpwards, poRandom, poStopAfterPlay };
inline constexpr int kPlayOrderCount = 4;

// Called when every entry has been played; the handler may set ShowException
// to have the "all played" message shown.
using TAllFilesPlayedEvent = TMulticast<void(TComponent* Sender, bool& ShowException)>;

// Failures of the playlist (no player, no database, unknown file version).
class EPlayListException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The visual list showing the playlist. It registers itself
// (TPlayList::SetVisPlayList) and unregisters before it is destroyed.
class TVisPlayListLink {
public:
  virtual ~TVisPlayListLink() = default;
  virtual void Refresh() = 0;
  // The focused row, or -1.
  virtual int FocusedIndex() const = 0;
  // Removes the selected entries from the playlist (menu command 201).
  virtual void RemoveSelected() = 0;
  // The playlist is being destroyed: drop the reference to it.
  virtual void PlayListGone() = 0;
};

// A component that keeps a reference to the playlist (the remote control): the
// playlist sets it when linked and clears it on unlinking or destruction.
class TPlayListPeer {
public:
  virtual ~TPlayListPeer() = default;
  virtual TComponent& PeerComponent() = 0;
  virtual void SetPlayListRef(TPlayList* playList) = 0;
};
