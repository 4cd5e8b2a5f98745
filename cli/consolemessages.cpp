/*
 * Answers the program's message and question calls on text streams. Each method first prints its
 * text, then Mode() picks the path: a preset answer comes at once through PresetResult or a fixed
 * rule, while caAsk with a terminal prompts on out_ and reads lines from in_. Unclear input is
 * asked again up to kMaxPromptAttempts times, and end of input or running out of attempts gives
 * the negative or cancel result. AskText serves the text, folder and file questions alike, so they
 * share one prompt format and one rule for keeping a proposal.
 */
#include "cli/consolemessages.h"

#include <cctype>
#include <iostream>
#include <unistd.h>

namespace {

// Unclear answers are asked again this often before the default applies.
constexpr int kMaxPromptAttempts = 3;

// Lowercases, then trims white space at both ends, so an answer of " JA " compares equal to "ja".
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
  return s;
}

// key is the single letter an answer must start with to pick this result; label shows that letter
// in parentheses in the prompt.
struct TButton {
  TModalResult result;
  const char* key;
  const char* label;
};

std::vector<TButton> ButtonsOf(TMsgButtons buttons) {
  using R = TModalResult;
  switch (buttons) {
    case TMsgButtons::mbOK: return {{R::mrOk, "o", "(O)K"}};
    case TMsgButtons::mbOKCancel: return {{R::mrOk, "o", "(O)K"}, {R::mrCancel, "a", "(A)bbrechen"}};
    case TMsgButtons::mbYesNo: return {{R::mrYes, "j", "(J)a"}, {R::mrNo, "n", "(N)ein"}};
    case TMsgButtons::mbYesNoCancel:
      return {{R::mrYes, "j", "(J)a"}, {R::mrNo, "n", "(N)ein"}, {R::mrCancel, "a", "(A)bbrechen"}};
    case TMsgButtons::mbAbortRetryIgnore:
      return {{R::mrAbort, "a", "(A)bbrechen"}, {R::mrRetry, "w", "(W)iederholen"}, {R::mrIgnore, "i", "(I)gnorieren"}};
    case TMsgButtons::mbRetryCancel: return {{R::mrRetry, "w", "(W)iederholen"}, {R::mrCancel, "a", "(A)bbrechen"}};
  }
  // Reached only for a value outside the listed enumerators; it falls back to a lone OK.
  return {{R::mrOk, "o", "(O)K"}};
}

TModalResult PresetResult(TMsgButtons buttons, bool yes) {
  using R = TModalResult;
  switch (buttons) {
    case TMsgButtons::mbOK: return R::mrOk;
    case TMsgButtons::mbOKCancel: return yes ? R::mrOk : R::mrCancel;
    case TMsgButtons::mbYesNo:
    case TMsgButtons::mbYesNoCancel: return yes ? R::mrYes : R::mrNo;
    // For Abort-Retry-Ignore a yes means carry on, so it gives Ignore, and a no gives Abort.
    case TMsgButtons::mbAbortRetryIgnore: return yes ? R::mrIgnore : R::mrAbort;
    // Retrying unattended could go on forever.
    case TMsgButtons::mbRetryCancel: return R::mrCancel;
  }
  // Only a value outside the listed enumerators gets here.
  return R::mrNone;
}

}  // namespace

TConsoleMessages::TConsoleMessages(TConsoleAnswers answers)
    : TConsoleMessages(answers, std::cin, std::cerr, ::isatty(STDIN_FILENO) == 1) {}

TConsoleMessages::TConsoleMessages(TConsoleAnswers answers, std::istream& in, std::ostream& out, bool interactive)
    : answers_(answers), in_(in), out_(out), interactive_(interactive) {}

// caAsk without a terminal turns into caNo, so an unattended run never waits on input.
TConsoleAnswers TConsoleMessages::Mode() const {
  if (answers_ == TConsoleAnswers::caAsk && !interactive_) return TConsoleAnswers::caNo;
  return answers_;
}

bool TConsoleMessages::ReadLine(std::string& line) {
  // Flushing first makes the prompt visible before getline blocks.
  out_.flush();
  return static_cast<bool>(std::getline(in_, line));
}

void TConsoleMessages::ShowMessage(const std::string& text) { out_ << text << '\n'; }

void TConsoleMessages::ErrMessage(const std::string& text) { out_ << "Fehler: " << text << '\n'; }

bool TConsoleMessages::WarnMessage(const std::string& text) {
  out_ << "Warnung: " << text << '\n';
  if (Mode() != TConsoleAnswers::caAsk) return Mode() == TConsoleAnswers::caYes;
  for (int attempt = 0; attempt < kMaxPromptAttempts; ++attempt) {
    out_ << "Fortfahren? [j/n]: ";
    std::string line;
    if (!ReadLine(line)) return false;
    const std::string a = Lower(line);
    if (a == "j" || a == "ja" || a == "y" || a == "yes") return true;
    // An empty answer counts as no, and three unclear answers in a row also end in false.
    if (a == "n" || a == "nein" || a == "no" || a.empty()) return false;
  }
  return false;
}

int TConsoleMessages::ExtMessage(const std::string& text, const std::string& caption,
                                 const std::vector<std::string>& buttons, bool withCancel) {
  if (!caption.empty()) out_ << caption << ": ";
  out_ << text << '\n';
  // Cancel when there is nothing to pick or Cancel is offered, otherwise the first button.
  const int fallback = buttons.empty() || withCancel ? kExtMessageCancelled : 0;
  if (Mode() == TConsoleAnswers::caYes) return buttons.empty() ? kExtMessageCancelled : 0;
  if (Mode() == TConsoleAnswers::caNo) return fallback;
  for (int attempt = 0; attempt < kMaxPromptAttempts; ++attempt) {
    for (std::size_t i = 0; i < buttons.size(); ++i) out_ << "  " << i + 1 << ") " << buttons[i] << '\n';
    if (withCancel) out_ << "  0) Abbrechen\n";
    out_ << "Auswahl: ";
    std::string line;
    if (!ReadLine(line)) return fallback;
    const std::string a = Lower(line);
    // Without withCancel, "0" and empty input fall through to stoi and lead to another prompt.
    if (withCancel && (a == "0" || a.empty())) return kExtMessageCancelled;
    try {
      std::size_t used = 0;
      // used must cover the whole answer, so "2x" is rejected, and stoi's exceptions on
      // non-numbers or overflow only lead to another prompt. Menu numbers are 1-based: with two
      // buttons "2" returns index 1 and "3" asks again.
      const int n = std::stoi(a, &used);
      if (used == a.size() && n >= 1 && static_cast<std::size_t>(n) <= buttons.size()) return n - 1;
    } catch (const std::exception&) {
    }
  }
  return fallback;
}

TModalResult TConsoleMessages::MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                                          TMsgIcon) {
  if (!caption.empty()) out_ << caption << ": ";
  out_ << text << '\n';
  if (Mode() != TConsoleAnswers::caAsk) return PresetResult(buttons, Mode() == TConsoleAnswers::caYes);
  const auto choices = ButtonsOf(buttons);
  // A one-button set, in practice only OK, returns at once without reading anything.
  if (choices.size() == 1) return choices[0].result;
  for (int attempt = 0; attempt < kMaxPromptAttempts; ++attempt) {
    for (std::size_t i = 0; i < choices.size(); ++i) out_ << (i ? " " : "") << choices[i].label;
    out_ << ": ";
    std::string line;
    if (!ReadLine(line)) break;
    const std::string a = Lower(line);
    // Only the first letter counts, so "Nein" picks mrNo and "wiederholen" picks mrRetry.
    for (const auto& c : choices)
      if (!a.empty() && a.compare(0, 1, c.key) == 0) return c.result;
  }
  // After end of input or three misses this gives the no-preset: Yes-No yields mrNo, Retry-Cancel
  // yields mrCancel.
  return PresetResult(buttons, false);
}

bool TConsoleMessages::AskText(const std::string& caption, const std::string& prompt, std::string& value) {
  if (!caption.empty()) out_ << caption << '\n';
  // caYes keeps the proposal, and succeeds only when that proposal is non-empty.
  if (Mode() == TConsoleAnswers::caYes) return !value.empty();
  if (Mode() == TConsoleAnswers::caNo) return false;
  out_ << prompt << (value.empty() ? "" : " [" + value + "]") << ": ";
  std::string line;
  if (!ReadLine(line)) return false;
  // An empty line keeps the proposal shown in brackets: proposal "/music" and Enter return true
  // with value unchanged.
  if (!line.empty()) value = line;
  return !value.empty();
}

// Differs from AskText only under caYes, where even an empty proposal counts as success; caNo and
// caAsk go through AskText.
bool TConsoleMessages::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  if (Mode() == TConsoleAnswers::caYes) {
    if (!caption.empty()) out_ << caption << '\n';
    return true;  // the proposal, even an empty one, is the answer
  }
  return AskText(caption, prompt, value);
}

bool TConsoleMessages::SelectDirectoryEx(const std::string& caption, std::string& dir, const std::string& prompt) {
  return AskText(caption, prompt.empty() ? "Ordner" : prompt, dir);
}

// The filter is not used; only a file name is asked for, with the same rules as any text question.
bool TConsoleMessages::OpenFileDialog(const std::string& caption, const std::string&, std::string& file) {
  return AskText(caption, "Datei", file);
}

bool TConsoleMessages::SaveFileDialog(const std::string& caption, const std::string&, std::string& file) {
  return AskText(caption, "Datei", file);
}

bool TConsoleMessages::ChooseItem(const std::string& caption, const std::string& prompt,
                                  const std::vector<std::string>& choices, int& index) {
  if (!caption.empty()) out_ << caption << '\n';
  // Judged before any answer, so a proposal outside the choices is neither shown as default nor
  // kept.
  const bool proposalValid = index >= 0 && static_cast<std::size_t>(index) < choices.size();
  if (Mode() == TConsoleAnswers::caNo || choices.empty()) return false;
  if (Mode() == TConsoleAnswers::caYes) {
    if (!proposalValid) index = 0;
    return true;
  }
  for (int attempt = 0; attempt < kMaxPromptAttempts; ++attempt) {
    out_ << prompt << '\n';
    for (std::size_t i = 0; i < choices.size(); ++i) out_ << "  " << i + 1 << ") " << choices[i] << '\n';
    out_ << "  0) Abbrechen\nAuswahl" << (proposalValid ? " [" + std::to_string(index + 1) + "]" : "") << ": ";
    std::string line;
    if (!ReadLine(line)) return false;
    const std::string a = Lower(line);
    // Enter accepts a valid proposal; without one an empty answer fails to parse and is asked
    // again.
    if (a.empty() && proposalValid) return true;
    if (a == "0") return false;
    try {
      std::size_t used = 0;
      const int n = std::stoi(a, &used);
      // With three choices and proposal 1 the prompt shows "[2]"; answering "3" sets index to 2.
      if (used == a.size() && n >= 1 && static_cast<std::size_t>(n) <= choices.size()) {
        index = n - 1;
        return true;
      }
    } catch (const std::exception&) {
    }
  }
  return false;
}
