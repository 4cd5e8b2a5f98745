#pragma once
// TTimeGuesser: estimates the remaining time of a long action from its
// progress. While running it samples the progress source every
// RefreshInterval milliseconds into a ring of FrameCount frames and derives
// the rate from the oldest and the newest frame, so the estimate follows the
// recent speed rather than the average since the start.
//
// The text is made from Format with indexed arguments (%N:d, %N:.2d, %N:.4f,
// %N:s, "%%" for "%"):
//   0, 1  remaining minutes, seconds      2, 3  total minutes, seconds
//   4, 5  minutes, seconds per unit       6     units per second (floating point)
//   7, 8  elapsed minutes, seconds        9     UnitName   10  UnitsName
// Before a rate is known (fewer than two frames, or no progress yet) the
// remaining, total and per-unit values are 0.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/component.h"
#include "platform/multicast.h"
#include "platform/runtime.h"

// One argument of FormatIndexed.
using TFormatArg = std::variant<std::int64_t, double, std::string>;

// Formats `format` with the indexed specifiers described above (also without
// index: "%d" takes the next argument). A specifier whose argument is missing
// or of another kind is written as it stands.
std::string FormatIndexed(const std::string& format, const std::vector<TFormatArg>& args);

struct TTimeGuess {
  double ElapsedSec = 0;
  double RemainingSec = 0;
  double TotalSec = 0;
  double SecPerUnit = 0;
  double UnitsPerSec = 0;
  bool RateKnown = false;
};

class TTimeGuesser : public TComponent {
public:
  TTimeGuesser(TComponent* owner, TRuntime& runtime);
  ~TTimeGuesser() override;

  const std::string& Format() const { return format_; }
  void SetFormat(const std::string& value) { format_ = value; }
  const std::string& UnitName() const { return unitName_; }
  void SetUnitName(const std::string& value) { unitName_ = value; }
  const std::string& UnitsName() const { return unitsName_; }
  void SetUnitsName(const std::string& value) { unitsName_ = value; }
  std::uint32_t RefreshInterval() const { return refreshInterval_; }
  void SetRefreshInterval(std::uint32_t ms);
  int FrameCount() const { return frameCount_; }
  // At least 2.
  void SetFrameCount(int value);

  // The watched progress (position, maximum), read at every refresh: the
  // progress bar the guesser is bound to.
  std::function<void(std::int64_t& position, std::int64_t& max)> Source;

  // Starts (again) from zero elapsed time.
  void Start();
  void Stop();
  bool Running() const { return running_; }
  // Forgets the frames and starts the elapsed time anew (a new phase of the action).
  void Reset();
  // Takes one frame now and updates the text (the timer calls this).
  void Refresh();

  TTimeGuess Guess() const;
  // The formatted text of the last refresh.
  const std::string& Text() const { return text_; }

  // After every refresh, with the new text.
  TMulticast<void(TComponent* Sender, const std::string& text)> OnChange;

private:
  struct TFrame {
    std::uint64_t tick;
    std::int64_t position;
  };

  TRuntime& runtime_;
  TTimer* timer_ = nullptr;  // owned through the component tree
  std::string format_;
  std::string unitName_ = "Unit";
  std::string unitsName_ = "Units";
  std::uint32_t refreshInterval_ = 100;
  int frameCount_ = 50;
  bool running_ = false;
  std::uint64_t startTick_ = 0;
  std::int64_t max_ = 0;
  std::vector<TFrame> frames_;  // oldest first
  std::string text_;
};
