#pragma once
// The filling and tidying commands of melvox-cli db (db_fill_command.cpp).

#include <string>

#include "cli/commands.h"
#include "core/database/memoryviews.h"
#include "core/database/musicdatabase.h"
#include "cli/consolemessages.h"

struct TFillOptions {
  std::string databaseFile;
  bool details = false;     // print the report file's lines
  bool openReport = false;  // open the report file on the desktop
};

// Console messages with the command line's answers: the report box prints its
// text, the "target exists" question takes --answer.
class TFillMessages final : public TMessageFunctions {
public:
  static constexpr int kAskTarget = -2;
  TFillMessages(TConsoleAnswers answers, int targetAnswer, bool details);
  bool quiet = false;

  void ShowMessage(const std::string& text) override {
    if (!quiet) console_.ShowMessage(text);
  }
  void ErrMessage(const std::string& text) override { console_.ErrMessage(text); }
  bool WarnMessage(const std::string& text) override { return console_.WarnMessage(text); }
  int ExtMessage(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                 bool withCancel) override;
  TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                          TMsgIcon icon) override {
    return console_.MessageBox(text, caption, buttons, icon);
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    return console_.InputQuery(caption, prompt, value);
  }
  bool SelectDirectoryEx(const std::string& caption, std::string& dir, const std::string& prompt) override {
    return console_.SelectDirectoryEx(caption, dir, prompt);
  }
  bool OpenFileDialog(const std::string& caption, const std::string& filter, std::string& file) override {
    return console_.OpenFileDialog(caption, filter, file);
  }
  bool SaveFileDialog(const std::string& caption, const std::string& filter, std::string& file) override {
    return console_.SaveFileDialog(caption, filter, file);
  }
  bool ChooseItem(const std::string& caption, const std::string& prompt, const std::vector<std::string>& choices,
                  int& index) override {
    return console_.ChooseItem(caption, prompt, choices, index);
  }

private:
  TConsoleMessages console_;
  int targetAnswer_;
  bool details_;
};

bool IsFillCommand(const std::string& command);
// Runs one of the commands on a loaded (or new) database; the exit code (2: usage).
int RunFillCommand(TMusicDatabase& db, TMemorySongListView& view, const TFillOptions& options,
                   const std::string& command, const TArgs& rest);
