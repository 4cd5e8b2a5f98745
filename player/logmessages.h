/*
 * Implements TMessageFunctions for a player with no visible window. Each message becomes one line
 * on stderr with a fixed prefix. Every question returns its negative or cancelled answer at once,
 * so callers take their default path instead of waiting for a user.
 */
#pragma once
// The message functions of the hidden player: nobody sees a window, so
// messages go to standard error and questions take their default answer.

#include <cstdio>

#include "toolsapi/messages.h"

class TLogMessages final : public TMessageFunctions {
public:
  void ShowMessage(const std::string& text) override { Log(text); }
  void ErrMessage(const std::string& text) override { Log("Fehler: " + text); }
  bool WarnMessage(const std::string& text) override {
    Log("Warnung: " + text);
    // Warnings answer false, as if the user had declined.
    return false;
  }
  int ExtMessage(const std::string& text, const std::string&, const std::vector<std::string>&, bool) override {
    Log(text);
    // Returns kExtMessageCancelled whatever buttons are offered; the caption, button list and flag
    // are ignored.
    return kExtMessageCancelled;
  }
  TModalResult MessageBox(const std::string& text, const std::string&, TMsgButtons, TMsgIcon) override {
    Log(text);
    return TModalResult::mrCancel;
  }
  // Like the dialogs below, it returns false and leaves its output argument unchanged, as a
  // cancelled dialog would.
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  bool SelectDirectoryEx(const std::string&, std::string&, const std::string&) override { return false; }
  bool OpenFileDialog(const std::string&, const std::string&, std::string&) override { return false; }
  bool SaveFileDialog(const std::string&, const std::string&, std::string&) override { return false; }
  bool ChooseItem(const std::string&, const std::string&, const std::vector<std::string>&, int&) override {
    return false;
  }

private:
  // The text is passed through %s, so percent signs in it are printed as they are and not read as
  // format directives.
  static void Log(const std::string& text) { std::fprintf(stderr, "Sonodeck: %s\n", text.c_str()); }
};
