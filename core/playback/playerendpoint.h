#pragma once
// The player program's side of the player protocol: TPlayerEndpoint owns the
// program's window (class TSonodeckWnd), executes the commands sent to it on
// the program's TPlaySound and reports that player's events to the manager's
// feedback window named by command 22. The window carries the caption
// "Sonodeck - Initialisiere..." until SetReady(); only then does a manager
// find it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/playback/playsoundlinks.h"
#include "platform/winmsg/winmsg.h"

class TPlaySound;

class TPlayerEndpoint final : public TPlayerFeedbackLink {
public:
  // Registers the window; throws std::runtime_error when that fails.
  explicit TPlayerEndpoint(TPlaySound& player);
  ~TPlayerEndpoint() override;
  TPlayerEndpoint(const TPlayerEndpoint&) = delete;
  TPlayerEndpoint& operator=(const TPlayerEndpoint&) = delete;

  // Gives the window its final caption: from now on managers find it.
  void SetReady();
  THWnd Handle() const { return window_.Handle(); }
  THWnd FeedbackWnd() const { return feedbackWnd_; }

  // One message to the window; its result is the sender's answer.
  std::int64_t HandleMessage(const TWinMessage& m);

  // WM_CLOSE arrived (the program closes its window).
  std::function<void()> OnClose;
  // Command 36: start feeding spectrum data into the shared memory block with
  // this identifier. Unset, the command is ignored.
  std::function<void(std::int64_t sharedMemoryId)> OnSpectrumRequest;

  // ---- TPlayerFeedbackLink
  void Report(TFeedbackCode code, std::uint32_t argument) override;
  void ReportFileName(const std::string& fileName) override;
  std::optional<TCrossover> AskCrossoverMode() override;

private:
  std::int64_t HandleCommand(std::int64_t code, std::int64_t argument);
  std::int64_t HandleString(std::uint64_t code, const std::string& text);

  TPlaySound& player_;
  TWinMsgWindow window_;
  THWnd feedbackWnd_ = 0;
};
