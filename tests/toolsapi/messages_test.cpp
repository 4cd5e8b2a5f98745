/*
 * Checks TScriptedMessages, a TMessageFunctions that hands out queued answers in the order they
 * were queued and records every call with its text, options and proposal. It throws
 * EScriptedMessages when a question arrives without a queued answer, when the queued answer is for
 * another kind of question, or when the answer is not among the choices offered. MoveWithQuestions
 * plays a caller that only sees the interface.
 */
#include <gtest/gtest.h>

#include "testing/scriptedmessages.h"

namespace {

// A component-like caller that only knows the interface.
bool MoveWithQuestions(TMessageFunctions& ui, std::string& target) {
  // The trailing true offers a Cancel choice, which is what allows kExtMessageCancelled as an
  // answer (compare the failing call without it).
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
  // Four calls are recorded: ShowMessage, which uses no answer, and the three questions.
  ASSERT_EQ(ui.Calls().size(), 4u);
  EXPECT_EQ(ui.Calls()[1].options, (std::vector<std::string>{"Ziel löschen", "Quelle löschen"}));
  // InputQuery records the value passed in as the proposal, before the scripted answer replaces
  // it.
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
  // The cancelled answer ends the caller after its first question, and the queue moves on to the
  // directory answer.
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
  // Index 5 lies outside the single offered item, so the answer is rejected instead of being
  // returned.
  EXPECT_THROW(ui.ChooseItem("c", "p", {"a"}, index), EScriptedMessages);
}

}  // namespace
