/*
 * Implements the message functions for tests on top of two sequences: answers_, queued by the
 * Answer* methods, and calls_, which records every call in order. Plain messages only record. Each
 * question goes through Take, which pops the front answer and checks that its kind matches the
 * question's kind. The caller then checks the answer's value against the question's buttons or
 * choices. A missing, wrong-kind or unfitting answer throws EScriptedMessages. Answers must
 * therefore be scripted in exactly the order the code under test asks.
 */
#include "testing/scriptedmessages.h"

#include <algorithm>

namespace {

// Used only to build error texts. The trailing "?" covers a value outside the listed enumerators.
const char* KindName(TMessageCallKind kind) {
  switch (kind) {
    case TMessageCallKind::mcShow: return "ShowMessage";
    case TMessageCallKind::mcErr: return "ErrMessage";
    case TMessageCallKind::mcWarn: return "WarnMessage";
    case TMessageCallKind::mcExt: return "ExtMessage";
    case TMessageCallKind::mcBox: return "MessageBox";
    case TMessageCallKind::mcInput: return "InputQuery";
    case TMessageCallKind::mcDirectory: return "SelectDirectoryEx";
    case TMessageCallKind::mcOpenFile: return "OpenFileDialog";
    case TMessageCallKind::mcSaveFile: return "SaveFileDialog";
    case TMessageCallKind::mcChoose: return "ChooseItem";
  }
  return "?";
}

// Which answers fit a button set.
bool ResultFits(TMsgButtons buttons, TModalResult r) {
  using B = TMsgButtons;
  using R = TModalResult;
  // A button set not listed here falls through to false, so every scripted answer for it is
  // rejected.
  switch (buttons) {
    case B::mbOK: return r == R::mrOk;
    case B::mbOKCancel: return r == R::mrOk || r == R::mrCancel;
    case B::mbYesNo: return r == R::mrYes || r == R::mrNo;
    case B::mbYesNoCancel: return r == R::mrYes || r == R::mrNo || r == R::mrCancel;
    case B::mbAbortRetryIgnore: return r == R::mrAbort || r == R::mrRetry || r == R::mrIgnore;
    case B::mbRetryCancel: return r == R::mrRetry || r == R::mrCancel;
  }
  return false;
}

}  // namespace

void TScriptedMessages::AnswerWarn(bool agree) {
  answers_.push_back({TMessageCallKind::mcWarn, agree, 0, TModalResult::mrNone, std::nullopt});
}
void TScriptedMessages::AnswerExt(int buttonIndex) {
  answers_.push_back({TMessageCallKind::mcExt, false, buttonIndex, TModalResult::mrNone, std::nullopt});
}
void TScriptedMessages::AnswerBox(TModalResult result) {
  answers_.push_back({TMessageCallKind::mcBox, false, 0, result, std::nullopt});
}
void TScriptedMessages::AnswerInput(std::optional<std::string> value) {
  answers_.push_back({TMessageCallKind::mcInput, false, 0, TModalResult::mrNone, std::move(value)});
}
void TScriptedMessages::AnswerDirectory(std::optional<std::string> dir) {
  answers_.push_back({TMessageCallKind::mcDirectory, false, 0, TModalResult::mrNone, std::move(dir)});
}
void TScriptedMessages::AnswerOpenFile(std::optional<std::string> file) {
  answers_.push_back({TMessageCallKind::mcOpenFile, false, 0, TModalResult::mrNone, std::move(file)});
}
void TScriptedMessages::AnswerSaveFile(std::optional<std::string> file) {
  answers_.push_back({TMessageCallKind::mcSaveFile, false, 0, TModalResult::mrNone, std::move(file)});
}
// A nullopt index is stored as flag false with number -1. ChooseItem reads flag false as a cancel.
void TScriptedMessages::AnswerChoice(std::optional<int> index) {
  answers_.push_back({TMessageCallKind::mcChoose, index.has_value(), index.value_or(-1), TModalResult::mrNone,
                      std::nullopt});
}

// The result includes plain messages as well as questions, because Take records questions in
// calls_ too.
std::vector<std::string> TScriptedMessages::Texts(TMessageCallKind kind) const {
  std::vector<std::string> texts;
  for (const auto& call : calls_)
    if (call.kind == kind) texts.push_back(call.text);
  return texts;
}

// The call is recorded before any check, so a question that throws still appears in Calls(). On a
// kind mismatch the front answer is not popped and stays pending.
TScriptedMessages::TAnswer TScriptedMessages::Take(const TMessageCall& call) {
  calls_.push_back(call);
  if (answers_.empty())
    throw EScriptedMessages(std::string("Unerwartete Frage ohne vorgesehene Antwort: ") + KindName(call.kind) +
                            " \"" + call.text + "\"");
  if (answers_.front().kind != call.kind)
    throw EScriptedMessages(std::string("Unerwartete Frage: ") + KindName(call.kind) + " \"" + call.text +
                            "\", vorgesehen war eine Antwort auf " + KindName(answers_.front().kind));
  TAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

// Shows and errors consume no answer, so tests need not script them.
void TScriptedMessages::ShowMessage(const std::string& text) {
  calls_.push_back({TMessageCallKind::mcShow, text, {}, {}, {}});
}

void TScriptedMessages::ErrMessage(const std::string& text) {
  calls_.push_back({TMessageCallKind::mcErr, text, {}, {}, {}});
}

bool TScriptedMessages::WarnMessage(const std::string& text) {
  return Take({TMessageCallKind::mcWarn, text, {}, {}, {}}).flag;
}

int TScriptedMessages::ExtMessage(const std::string& text, const std::string& caption,
                                  const std::vector<std::string>& buttons, bool withCancel) {
  const TAnswer a = Take({TMessageCallKind::mcExt, text, caption, buttons, {}});
  // Valid answers are a button index in [0, size) or kExtMessageCancelled when withCancel is set.
  // For example, with two buttons an answer of 2 throws. Take has already consumed the answer when
  // this check fails.
  const bool valid = (a.number >= 0 && static_cast<std::size_t>(a.number) < buttons.size()) ||
                     (a.number == kExtMessageCancelled && withCancel);
  if (!valid)
    throw EScriptedMessages("Die vorgesehene Antwort " + std::to_string(a.number) + " passt nicht zu \"" + text + "\"");
  return a.number;
}

// The icon is ignored. For example, mrCancel scripted for mbYesNo fails ResultFits and throws.
TModalResult TScriptedMessages::MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                                           TMsgIcon) {
  const TAnswer a = Take({TMessageCallKind::mcBox, text, caption, {}, {}});
  if (!ResultFits(buttons, a.result))
    throw EScriptedMessages("Die vorgesehene Antwort passt nicht zu den Schaltern von \"" + text + "\"");
  return a.result;
}

// The incoming value is recorded as the proposal. A nullopt answer returns false and leaves value
// unchanged.
bool TScriptedMessages::AnswerText(TMessageCall call, std::string& value) {
  call.proposal = value;
  const TAnswer a = Take(call);
  if (!a.text) return false;
  value = *a.text;
  return true;
}

bool TScriptedMessages::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  // The prompt, or the filter for the file dialogs below, goes into the call's text, and the
  // caption goes into caption.
  return AnswerText({TMessageCallKind::mcInput, prompt, caption, {}, {}}, value);
}

bool TScriptedMessages::SelectDirectoryEx(const std::string& caption, std::string& dir, const std::string& prompt) {
  return AnswerText({TMessageCallKind::mcDirectory, prompt, caption, {}, {}}, dir);
}

bool TScriptedMessages::OpenFileDialog(const std::string& caption, const std::string& filter, std::string& file) {
  return AnswerText({TMessageCallKind::mcOpenFile, filter, caption, {}, {}}, file);
}

bool TScriptedMessages::SaveFileDialog(const std::string& caption, const std::string& filter, std::string& file) {
  return AnswerText({TMessageCallKind::mcSaveFile, filter, caption, {}, {}}, file);
}

bool TScriptedMessages::ChooseItem(const std::string& caption, const std::string& prompt,
                                   const std::vector<std::string>& choices, int& index) {
  // The proposal records the incoming index as a decimal string, for example "-1".
  TMessageCall call{TMessageCallKind::mcChoose, prompt, caption, choices, std::to_string(index)};
  const TAnswer a = Take(call);
  // A cancelled choice returns before the range check and leaves index unchanged.
  if (!a.flag) return false;
  // For example, with two choices a scripted 2 throws instead of being returned.
  if (a.number < 0 || static_cast<std::size_t>(a.number) >= choices.size())
    throw EScriptedMessages("Die vorgesehene Auswahl " + std::to_string(a.number) + " gibt es nicht bei \"" + prompt + "\"");
  index = a.number;
  return true;
}
