#pragma once
// The components attached to the database keep their settings in the
// database's key: the database reads and writes its own values first and then
// calls each attached client in this order.

class TRWReg;

enum class TOptionsSlot { osSongListView, osPlayList, osPlaySound, osRemoteControl, osOverview };
inline constexpr int kOptionsSlotCount = 5;

class TOptionsClient {
public:
  virtual ~TOptionsClient() = default;
  virtual void ReadOptionsFromReg(TRWReg& reg) = 0;
  virtual void WriteOptionsToReg(TRWReg& reg) = 0;
};
