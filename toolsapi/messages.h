#pragma once
// The message-function interface: every message and question to the user goes
// through a TMessageFunctions the composition root passes in. The GUI installs
// Qt dialogs, the command line TConsoleMessages, tests TScriptedMessages.

#include <string>
#include <vector>

// Button sets of MessageBox.
enum class TMsgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel, mbAbortRetryIgnore, mbRetryCancel };

// The symbol a message box shows.
enum class TMsgIcon { miNone, miInformation, miWarning, miError, miQuestion };

// The answer of a modal box; mrNone when the box could not be shown.
enum class TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };

// ExtMessage's answer when the box was cancelled (Escape, closed, or the Cancel button).
constexpr int kExtMessageCancelled = -1;

class TMessageFunctions {
public:
  virtual ~TMessageFunctions() = default;

  // An information with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // An error with an OK button.
  virtual void ErrMessage(const std::string& text) = 0;
  // A warning that asks to go on; true when the user agreed.
  virtual bool WarnMessage(const std::string& text) = 0;
  // A box with buttons of the caller's own texts (and a Cancel button when
  // `withCancel`); returns the index of the chosen button or kExtMessageCancelled.
  virtual int ExtMessage(const std::string& text, const std::string& caption,
                         const std::vector<std::string>& buttons, bool withCancel = false) = 0;
  // A box with a standard button set.
  virtual TModalResult MessageBox(const std::string& text, const std::string& caption,
                                  TMsgButtons buttons, TMsgIcon icon = TMsgIcon::miNone) = 0;
  // Asks for a line of text; `value` holds the proposal and receives the answer.
  // False (value unchanged) when cancelled.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                          std::string& value) = 0;
  // Chooses a folder, starting at `dir`, with an optional explaining prompt;
  // false (dir unchanged) when cancelled.
  virtual bool SelectDirectoryEx(const std::string& caption, std::string& dir,
                                 const std::string& prompt = "") = 0;
  // File choosers. `filter` is "Description|*.ext;*.ext2|Description|*.*";
  // `file` holds the proposal and receives the choice; false when cancelled.
  virtual bool OpenFileDialog(const std::string& caption, const std::string& filter,
                              std::string& file) = 0;
  virtual bool SaveFileDialog(const std::string& caption, const std::string& filter,
                              std::string& file) = 0;
  // Chooses one of `choices`; `index` holds the proposal (-1: none) and receives
  // the choice; false when cancelled.
  virtual bool ChooseItem(const std::string& caption, const std::string& prompt,
                          const std::vector<std::string>& choices, int& index) = 0;
};
