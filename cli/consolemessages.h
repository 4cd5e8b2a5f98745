#pragma once
// Message functions for the command line: messages go to stderr; questions are
// answered from a preset (--yes / --no style flags) or, with caAsk, read from
// stdin when it is a terminal. Without a terminal caAsk answers as caNo, so a
// script never hangs and never agrees to anything it was not told to.
//
//              caYes                                  caNo
// WarnMessage  true                                   false
// ExtMessage   the first button                       Cancel if offered, else the first button
// MessageBox   OK / Yes / Ignore; Retry-Cancel:Cancel OK; OK-Cancel, Retry-Cancel: Cancel;
//                                                     Yes-No(-Cancel): No; Abort-Retry-Ignore: Abort
// InputQuery, folder and file choosers: caYes keeps a non-empty proposal (true), caNo cancels.
// ChooseItem:  caYes keeps a valid proposal, else the first choice; caNo cancels.

#include <iosfwd>
#include <string>
#include <vector>

#include "toolsapi/messages.h"

enum class TConsoleAnswers { caAsk, caYes, caNo };

class TConsoleMessages final : public TMessageFunctions {
public:
  // Uses stdin/stderr; asks only when stdin is a terminal.
  explicit TConsoleMessages(TConsoleAnswers answers);
  // For tests: explicit streams and whether to ask.
  TConsoleMessages(TConsoleAnswers answers, std::istream& in, std::ostream& out, bool interactive);

  void ShowMessage(const std::string& text) override;
  void ErrMessage(const std::string& text) override;
  bool WarnMessage(const std::string& text) override;
  int ExtMessage(const std::string& text, const std::string& caption,
                 const std::vector<std::string>& buttons, bool withCancel = false) override;
  TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                          TMsgIcon icon = TMsgIcon::miNone) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool SelectDirectoryEx(const std::string& caption, std::string& dir, const std::string& prompt = "") override;
  bool OpenFileDialog(const std::string& caption, const std::string& filter, std::string& file) override;
  bool SaveFileDialog(const std::string& caption, const std::string& filter, std::string& file) override;
  bool ChooseItem(const std::string& caption, const std::string& prompt,
                  const std::vector<std::string>& choices, int& index) override;

private:
  TConsoleAnswers Mode() const;
  // One line of input; false at the end of input.
  bool ReadLine(std::string& line);
  bool AskText(const std::string& caption, const std::string& prompt, std::string& value);

  TConsoleAnswers answers_;
  std::istream& in_;
  std::ostream& out_;
  bool interactive_;
};
