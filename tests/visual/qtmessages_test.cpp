/*
 * Drives TQtMessages' modal dialogs through AnswerNextDialog, which acts on the next dialog shown
 * and can record its title, labels and button captions in a TSeenDialog. The tests check the
 * German button captions and how each button, or a rejected dialog, maps to a result. They also
 * cover the extra buttons of ExtMessage, the value handling of InputQuery and ChooseItem, and the
 * conversion of pipe-separated file filters to Qt's name filter syntax.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "qtsupport/dialogdriver.h"
#include "visual/qtmessages.h"

namespace {

TEST(QtMessages, StandardButtonSetsAreGermanAndMapToTheirResults) {
  TQtMessages messages;
  TSeenDialog seen;
  // The answer is set up before the call that shows the dialog.
  AnswerNextDialog(ClickButton("Nein"), &seen);
  EXPECT_EQ(messages.MessageBox("Datei löschen?", "Löschen", TMsgButtons::mbYesNoCancel, TMsgIcon::miQuestion),
            TModalResult::mrNo);
  EXPECT_EQ(seen.title, "Löschen");
  EXPECT_TRUE(seen.labels.contains("Datei löschen?"));
  EXPECT_EQ(seen.buttons.size(), 3);
  EXPECT_TRUE(seen.buttons.contains("Ja") && seen.buttons.contains("Nein") && seen.buttons.contains("Abbrechen"));

  AnswerNextDialog(ClickButton("Abbrechen"));
  EXPECT_EQ(messages.MessageBox("x", "y", TMsgButtons::mbOKCancel), TModalResult::mrCancel);
  AnswerNextDialog(ClickButton("OK"));
  EXPECT_EQ(messages.MessageBox("x", "y", TMsgButtons::mbOKCancel), TModalResult::mrOk);
  // Escape on a yes/no box answers no.
  AnswerNextDialog([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(messages.MessageBox("x", "y", TMsgButtons::mbYesNo), TModalResult::mrNo);
}

TEST(QtMessages, WarnAndExtMessageReportTheChosenButton) {
  TQtMessages messages;
  AnswerNextDialog(ClickButton("Ja"));
  EXPECT_TRUE(messages.WarnMessage("Weiter?"));
  AnswerNextDialog(ClickButton("Nein"));
  EXPECT_FALSE(messages.WarnMessage("Weiter?"));

  TSeenDialog seen;
  AnswerNextDialog(ClickButton("Überspringen"), &seen);
  // ExtMessage returns the index of the chosen extra button, 1 for Überspringen; with the last
  // argument true, an Abbrechen button is added.
  EXPECT_EQ(messages.ExtMessage("Datei existiert", "Kopieren", {"Ersetzen", "Überspringen"}, true), 1);
  EXPECT_TRUE(seen.buttons.contains("Abbrechen"));
  AnswerNextDialog(ClickButton("Abbrechen"));
  // Abbrechen gives kExtMessageCancelled instead of an index.
  EXPECT_EQ(messages.ExtMessage("Datei existiert", "Kopieren", {"Ersetzen"}, true), kExtMessageCancelled);

  AnswerNextDialog(ClickButton("OK"), &seen);
  messages.ErrMessage("Fehler beim Lesen");
  EXPECT_TRUE(seen.labels.contains("Fehler beim Lesen"));
}

TEST(QtMessages, InputQueryAndChoiceReturnTheEnteredValueOrKeepItOnCancel) {
  TQtMessages messages;
  std::string value = "3:00";
  AnswerNextDialog([](QWidget* w) {
    // The text is taken as typed; "3:75" is not checked as a time.
    w->findChild<QLineEdit*>()->setText("3:75");
    static_cast<QDialog*>(w)->accept();
  });
  EXPECT_TRUE(messages.InputQuery("Länge", "Neue Länge (in m:s):", value));
  EXPECT_EQ(value, "3:75");
  AnswerNextDialog(ClickButton("Abbrechen"));
  // Cancel returns false and keeps the value from before.
  EXPECT_FALSE(messages.InputQuery("Länge", "Neue Länge (in m:s):", value));
  EXPECT_EQ(value, "3:75");

  int index = 0;
  TSeenDialog seen;
  AnswerNextDialog(
      [](QWidget* w) {
        // ChooseItem writes back the chosen combo box index, 2 for the third entry.
        w->findChild<QComboBox*>()->setCurrentIndex(2);
        static_cast<QDialog*>(w)->accept();
      },
      &seen);
  EXPECT_TRUE(messages.ChooseItem("Flag setzen", "Welches Flag soll gesetzt werden?",
                                  {"Gebrannt", "Beschädigt", "Korrekte Länge", "Remixed"}, index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(seen.buttons.contains("OK") && seen.buttons.contains("Abbrechen"));
}

TEST(QtMessages, FileFiltersBecomeQtNameFilters) {
  // Each caption|pattern pair becomes "caption (patterns)", the pairs are joined with ";;", "*.*"
  // becomes "*", and a ";" between patterns becomes a space.
  EXPECT_EQ(ToQtFileFilter("Musik-Datenbank|*.mxdb|Alle Dateien|*.*"),
            "Musik-Datenbank (*.mxdb);;Alle Dateien (*)");
  EXPECT_EQ(ToQtFileFilter("Playlists|*.zubpl;*.m3u"), "Playlists (*.zubpl *.m3u)");
}

}  // namespace
