#pragma once
// Message functions for tests: every call is recorded with its texts, and every
// question takes the next scripted answer. A question without a matching
// answer throws EScriptedMessages, so an unexpected dialog fails the test.

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolsapi/messages.h"

class EScriptedMessages : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

enum class TMessageCallKind {
  mcShow, mcErr, mcWarn, mcExt, mcBox, mcInput, mcDirectory, mcOpenFile, mcSaveFile, mcChoose
};

struct TMessageCall {
  TMessageCallKind kind;
  std::string text;     // the message, or the prompt of a question
  std::string caption;
  std::vector<std::string> options;  // ExtMessage buttons or ChooseItem choices
  std::string proposal;              // the value/folder/file handed in
};

class TScriptedMessages final : public TMessageFunctions {
public:
  // Scripted answers, consumed in order by the questions.
  void AnswerWarn(bool agree);
  void AnswerExt(int buttonIndex);  // kExtMessageCancelled to cancel
  void AnswerBox(TModalResult result);
  void AnswerInput(std::optional<std::string> value);      // nullopt: cancel
  void AnswerDirectory(std::optional<std::string> dir);
  void AnswerOpenFile(std::optional<std::string> file);
  void AnswerSaveFile(std::optional<std::string> file);
  void AnswerChoice(std::optional<int> index);

  const std::vector<TMessageCall>& Calls() const { return calls_; }
  std::size_t PendingAnswers() const { return answers_.size(); }
  // The texts of all calls of one kind, in order.
  std::vector<std::string> Texts(TMessageCallKind kind) const;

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
  struct TAnswer {
    TMessageCallKind kind;
    bool flag = false;
    int number = 0;
    TModalResult result = TModalResult::mrNone;
    std::optional<std::string> text;
  };
  TAnswer Take(const TMessageCall& call);
  bool AnswerText(TMessageCall call, std::string& value);

  std::vector<TMessageCall> calls_;
  std::deque<TAnswer> answers_;
};
