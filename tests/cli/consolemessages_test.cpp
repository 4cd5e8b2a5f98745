/*
 * Tests TConsoleMessages in its three answer modes using in-memory streams. The preset modes
 * answer without reading. The ask mode reads one line per question and repeats a question whose
 * answer is unclear. With the last constructor argument false, the ask mode answers no.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/consolemessages.h"

namespace {

// caYes takes the first button or choice. It falls back to mrCancel when the button set has no
// yes, as with mbRetryCancel.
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
  // caNo cancels when a cancel is allowed. Otherwise it falls back to the first button, index 0.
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

// Each question consumes lines in order. "vielleicht" is unclear and is asked again before "ja".
// "2" picks the second button, index 1. An empty line keeps the proposal. "w" gives mrRetry.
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
  // The input holds "j", yet WarnMessage returns false because the last argument is false.
  TConsoleMessages script(TConsoleAnswers::caAsk, none, out, false);
  EXPECT_FALSE(script.WarnMessage("w"));
}

}  // namespace
