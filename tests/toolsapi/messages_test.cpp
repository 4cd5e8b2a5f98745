#include <gtest/gtest.h>

#include <sstream>

#include "toolsapi/consolemessages.h"
#include "toolsapi/scriptedmessages.h"

namespace {

// A component-like caller that only knows the interface.
bool MoveWithQuestions(TMessageFunctions& ui, std::string& target) {
  const int answer = ui.ExtMessage("Die Datei x.mp3 existiert bereits.", "Verschieben",
                                   {"Ziel löschen", "Quelle löschen"}, true);
  if (answer == kExtMessageCancelled) return false;
  if (!ui.WarnMessage("Wirklich?")) return false;
  return ui.InputQuery("Ziel", "Neuer Name:", target);
}

TEST(ScriptedMessages, AnswersInOrderAndRecordsEveryCall) {
  TScriptedMessages ui;
  ui.AnswerExt(1);
  ui.AnswerWarn(true);
  ui.AnswerInput("neu.mp3");
  std::string target = "alt.mp3";
  ui.ShowMessage("Hallo");
  EXPECT_TRUE(MoveWithQuestions(ui, target));
  EXPECT_EQ(target, "neu.mp3");
  EXPECT_EQ(ui.PendingAnswers(), 0u);
  ASSERT_EQ(ui.Calls().size(), 4u);
  EXPECT_EQ(ui.Calls()[1].options, (std::vector<std::string>{"Ziel löschen", "Quelle löschen"}));
  EXPECT_EQ(ui.Calls()[3].proposal, "alt.mp3");
  EXPECT_EQ(ui.Texts(TMessageCallKind::mcShow), std::vector<std::string>{"Hallo"});
}

TEST(ScriptedMessages, CancelledAnswersLeaveValuesAlone) {
  TScriptedMessages ui;
  ui.AnswerExt(kExtMessageCancelled);
  ui.AnswerDirectory(std::nullopt);
  ui.AnswerChoice(std::nullopt);
  ui.AnswerChoice(2);
  std::string target = "a";
  EXPECT_FALSE(MoveWithQuestions(ui, target));
  std::string dir = "/musik/";
  EXPECT_FALSE(ui.SelectDirectoryEx("Hauptordner auswählen", dir));
  EXPECT_EQ(dir, "/musik/");
  int index = 0;
  EXPECT_FALSE(ui.ChooseItem("CD", "Bitte CD wählen", {"A", "B", "C"}, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(ui.ChooseItem("CD", "Bitte CD wählen", {"A", "B", "C"}, index));
  EXPECT_EQ(index, 2);
}

TEST(ScriptedMessages, UnexpectedQuestionsFailLoudly) {
  TScriptedMessages ui;
  EXPECT_THROW(ui.WarnMessage("Ungefragt"), EScriptedMessages);
  ui.AnswerBox(TModalResult::mrYes);
  EXPECT_THROW(ui.WarnMessage("Falsche Art"), EScriptedMessages);  // scripted a MessageBox instead
  ui.AnswerBox(TModalResult::mrOk);
  // mrYes is not among OK/Cancel.
  EXPECT_THROW(ui.MessageBox("t", "c", TMsgButtons::mbOKCancel), EScriptedMessages);
  ui.AnswerExt(kExtMessageCancelled);
  EXPECT_THROW(ui.ExtMessage("t", "c", {"OK", "Details"}), EScriptedMessages);  // no Cancel offered
  ui.AnswerChoice(5);
  int index = 0;
  EXPECT_THROW(ui.ChooseItem("c", "p", {"a"}, index), EScriptedMessages);
}

TEST(ConsoleMessages, PresetsAnswerWithoutReading) {
  std::istringstream in("j\n");
  std::ostringstream out;
  TConsoleMessages yes(TConsoleAnswers::caYes, in, out, true);
  EXPECT_TRUE(yes.WarnMessage("w"));
  EXPECT_EQ(yes.ExtMessage("t", "c", {"A", "B"}, true), 0);
  EXPECT_EQ(yes.MessageBox("t", "c", TMsgButtons::mbYesNoCancel), TModalResult::mrYes);
  EXPECT_EQ(yes.MessageBox("t", "c", TMsgButtons::mbRetryCancel), TModalResult::mrCancel);
  int index = 7;
  EXPECT_TRUE(yes.ChooseItem("c", "p", {"x", "y"}, index));
  EXPECT_EQ(index, 0);
  std::string dir;
  EXPECT_FALSE(yes.SelectDirectoryEx("c", dir));  // nothing proposed, nothing chosen
  TConsoleMessages no(TConsoleAnswers::caNo, in, out, true);
  EXPECT_FALSE(no.WarnMessage("w"));
  EXPECT_EQ(no.ExtMessage("t", "c", {"A", "B"}, true), kExtMessageCancelled);
  EXPECT_EQ(no.ExtMessage("t", "c", {"OK", "Details"}), 0);
  EXPECT_EQ(no.MessageBox("t", "c", TMsgButtons::mbYesNo), TModalResult::mrNo);
  std::string value = "v";
  EXPECT_FALSE(no.InputQuery("c", "p", value));
  EXPECT_EQ(value, "v");
  std::string line;
  EXPECT_TRUE(std::getline(in, line));  // the input was never touched
  EXPECT_NE(out.str().find("Warnung: w"), std::string::npos);
}

TEST(ConsoleMessages, AsksOnATerminalAndFallsBackToNoWithoutOne) {
  std::istringstream in("vielleicht\nja\n2\n\nw\nx\n");
  std::ostringstream out;
  TConsoleMessages ask(TConsoleAnswers::caAsk, in, out, true);
  EXPECT_TRUE(ask.WarnMessage("w"));  // the unclear first answer is asked again
  EXPECT_EQ(ask.ExtMessage("t", "c", {"A", "B"}, true), 1);
  std::string value = "vorschlag";
  EXPECT_TRUE(ask.InputQuery("c", "p", value));  // empty line keeps the proposal
  EXPECT_EQ(value, "vorschlag");
  EXPECT_EQ(ask.MessageBox("t", "c", TMsgButtons::mbRetryCancel), TModalResult::mrRetry);
  int index = -1;
  EXPECT_FALSE(ask.ChooseItem("c", "p", {"a"}, index));  // "x", then end of input
  std::istringstream none("j\n");
  TConsoleMessages script(TConsoleAnswers::caAsk, none, out, false);
  EXPECT_FALSE(script.WarnMessage("w"));
}

}  // namespace
