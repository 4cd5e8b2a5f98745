// The installation wizard on the offscreen platform with scripted answers:
// navigation per storage choice, the example texts, finishing (storage choice,
// engine, launchers, desktop), the listening test and the database page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <filesystem>

#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"
#include "manager/wizardform.h"
#include "platform/qt/qtruntime.h"
#include "support/testfiles.h"
#include "support/scopedenv.h"
#include "testing/scriptedmessages.h"
#include "support/wavfiles.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Fixture shared by the wizard tests. Members are built in declaration order, so the temporary
// folder exists before the config variable points into it, and the runtime and message script
// exist before the database and player are built with them. The seams from Make write into
// linkPath, desktops and trashed, and the tests read what the wizard did from these fields.
struct TWizardFixture : ::testing::Test {
  TempDir dir;
  // Puts the configuration folder inside the temporary folder, so settings the wizard stores stay
  // out of the user's own.
  TScopedEnv config{"XDG_CONFIG_HOME", dir.Path().string() + "/config"};
  TQtRuntime runtime;
  TScriptedMessages messages;
  TComponent owner{nullptr};
  // Database and player are made once per test with the owner as parent; every wizard from Make
  // works on these same two objects, so a later wizard starts from the choices an earlier one
  // finished with.
  TMusicDatabase* db = new TMusicDatabase(&owner, runtime, messages);
  TPlaySound* player = new TPlaySound(&owner, runtime, messages);
  // The launcher folder as the wizard reads it through GetLinkPath and writes it through
  // SetLinkPath; it is empty until a wizard sets it.
  std::string linkPath;
  // Every file passed to LoadDesktop, in call order; an empty list means no desktop was loaded.
  std::vector<std::string> desktops;
  std::vector<std::string> trashed;

  // Both folders end in a slash, so tests append file names directly, as in ProgramDir() +
  // "Test.mp3".
  std::string ProgramDir() const { return dir.Path().string() + "/prog/"; }
  std::string UserGroup() const { return dir.Path().string() + "/share/applications/"; }

  // Creates the program folder, sends all the wizard's paths and side effects into the temporary
  // folder through the seams, and shows the wizard; each call gives a fresh wizard over the same
  // database, player and recorded fields.
  std::unique_ptr<TWizardForm> Make() {
    fs::create_directories(ProgramDir());
    TWizardSeams s;
    s.ProgramDir = ProgramDir();
    s.UserGroupDir = UserGroup();
    s.CommonGroupDir = dir.Path().string() + "/common/applications/";
    s.Executable = ProgramDir() + "melvox";
    // Records the file and then really removes it, so tests can check both the list and that the
    // old files are gone; it returns whether removal happened.
    s.Trash = [this](const std::string& f) {
      trashed.push_back(f);
      return fs::remove(f);
    };
    s.GetLinkPath = [this] { return linkPath; };
    s.SetLinkPath = [this](const std::string& p) { linkPath = p; };
    s.LoadDesktop = [this](const std::string& f) { desktops.push_back(f); };
    auto w = std::make_unique<TWizardForm>(*db, *player, messages, s);
    w->show();
    return w;
  }
  template <class T>
  static T* C(TWizardForm& w, const char* name) {
    // Looks the widget up by object name; a missing one adds a nonfatal failure that names it.
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  static std::string Memo(TWizardForm& w, const char* name) {
    return C<QPlainTextEdit>(w, name)->toPlainText().toStdString();
  }
  // Walks Next to the last page and back, recording the pages.
  static std::vector<int> Walk(TWizardForm& w) {
    // The list starts with the current page and holds every page reached, so each turning point
    // appears once: forward until wpFinished, then back until wpLinks, as in {0, 1, 4, 5, 6, 5, 4,
    // 1, 0}.
    std::vector<int> pages{w.PageIndex()};
    while (w.PageIndex() != wpFinished) {
      w.NextButtonClick();
      pages.push_back(w.PageIndex());
    }
    while (w.PageIndex() != wpLinks) {
      w.PrevButtonClick();
      pages.push_back(w.PageIndex());
    }
    return pages;
  }
};

// The storage choice decides which pages Next and Prev skip: the third choice visits all seven,
// the second skips page 2 and the first skips pages 2 and 3, in both directions. On the last page
// Next reads "OK" and reads "Weiter >" again after leaving it.
TEST_F(TWizardFixture, NavigationFollowsTheStorageChoiceBothWays) {
  auto w = Make();
  EXPECT_EQ(w->windowTitle().toStdString(), "Assistent");
  EXPECT_FALSE(C<QPushButton>(*w, "PrevButton")->isEnabled());
  C<QRadioButton>(*w, "MoveFilesRB3")->setChecked(true);
  EXPECT_EQ(Walk(*w), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0}));
  C<QRadioButton>(*w, "MoveFilesRB2")->setChecked(true);
  EXPECT_EQ(Walk(*w), (std::vector<int>{0, 1, 3, 4, 5, 6, 5, 4, 3, 1, 0}));
  C<QRadioButton>(*w, "MoveFilesRB1")->setChecked(true);
  EXPECT_EQ(Walk(*w), (std::vector<int>{0, 1, 4, 5, 6, 5, 4, 1, 0}));
  while (w->PageIndex() != wpFinished) w->NextButtonClick();
  EXPECT_EQ(C<QPushButton>(*w, "NextButton")->text().toStdString(), "OK");
  EXPECT_TRUE(C<QPushButton>(*w, "PrevButton")->isEnabled());
  w->PrevButtonClick();
  EXPECT_EQ(C<QPushButton>(*w, "NextButton")->text().toStdString(), "Weiter >");
}

// With renaming on and moving after a genre change off, the wizard opens on the second storage
// choice, and its example text quotes the stored name pattern.
TEST_F(TWizardFixture, ExamplesFollowTheChoicePatternAndRootFolder) {
  db->SetRenameAndMoveMP3s(true);
  db->SetMoveMP3sAfterGenreChange(false);
  db->SetMP3NamePattern("%TITLE%");
  auto w = Make();
  EXPECT_TRUE(C<QRadioButton>(*w, "MoveFilesRB2")->isChecked());
  EXPECT_NE(Memo(*w, "MoveFilesMemo").find("in die Form %TITLE% gebracht, sie behalten jedoch ihren Ordner bei."),
            std::string::npos);
  C<QRadioButton>(*w, "MoveFilesRB3")->setChecked(true);
  C<QLineEdit>(*w, "RootDirEdit")->setText("/srv/musik");
  // Appends the field after a space, so "%TITLE%" becomes "%TITLE% %YEAR%", and the example text
  // takes up the new pattern and the root folder.
  w->AddFileNameFormatString("Year");
  EXPECT_EQ(C<QLineEdit>(*w, "FileNameEdit")->text().toStdString(), "%TITLE% %YEAR%");
  EXPECT_NE(Memo(*w, "MoveFilesMemo")
                .find("Diese Songs werden nach /srv/musik/<Genre> verschoben und ihr Name wird in die Form %TITLE% "
                      "%YEAR% gebracht."),
            std::string::npos);
  C<QRadioButton>(*w, "MoveFilesRB1")->setChecked(true);
  EXPECT_NE(Memo(*w, "MoveFilesMemo").find("Die Songs behalten ihren Ordner und Dateinamen bei"), std::string::npos);
  w->CompareGridSelectCell(3);
  EXPECT_NE(Memo(*w, "EngineMemo").find("Aktuelle Auswahl: WinAmp"), std::string::npos);
}

TEST_F(TWizardFixture, FinishWritesTheChoicesAndCreatesLinksOnlyWhenTheFolderChanges) {
  fs::create_directories(ProgramDir());
  // This file in the program folder becomes the second entry of the desktop list, shown without
  // its extension, after kKeepDesktop.
  testsupport::WriteText(ProgramDir() + "Alles sichtbar.df", "x");
  {
    auto w = Make();
    // For all users only with the rights to write there.
    EXPECT_EQ(C<QCheckBox>(*w, "AllUsersCheckBox")->isEnabled(), w->CommonGroupWritable());
    C<QCheckBox>(*w, "AllUsersCheckBox")->setChecked(false);
    C<QRadioButton>(*w, "MoveFilesRB3")->setChecked(true);
    C<QLineEdit>(*w, "RootDirEdit")->setText("/srv/musik");
    C<QLineEdit>(*w, "FileNameEdit")->setText("%ARTIST%");
    w->CompareGridSelectCell(2);  // MCI
    while (w->PageIndex() != wpFinished) w->NextButtonClick();
    QListWidget* desktops = C<QListWidget>(*w, "DesktopFilesListBox");
    // Row 0 is preselected, so finishing with it loads no desktop, as checked once the wizard is
    // gone.
    ASSERT_EQ(desktops->count(), 2);
    EXPECT_EQ(desktops->item(0)->text().toStdString(), kKeepDesktop);
    EXPECT_EQ(desktops->item(1)->text().toStdString(), "Alles sichtbar");
    EXPECT_EQ(desktops->currentRow(), 0);
    w->NextButtonClick();
    EXPECT_EQ(w->result(), QDialog::Accepted);
  }
  EXPECT_TRUE(desktops.empty());  // the current desktop stays: no restart
  // The third storage choice turns on both renaming and moving after a genre change; the root
  // folder is stored with a trailing slash, "/srv/musik" giving "/srv/musik/".
  EXPECT_TRUE(db->RenameAndMoveMP3s());
  EXPECT_TRUE(db->MoveMP3sAfterGenreChange());
  EXPECT_EQ(db->MP3MoveRootDir(), "/srv/musik/");
  EXPECT_EQ(db->MP3NamePattern(), "%ARTIST%");
  EXPECT_FALSE(player->UseFMOD());
  EXPECT_TRUE(player->UseMCI());
  EXPECT_FALSE(player->UseOndix() || player->UseWinAmp());
  // The user's own launcher folder.
  EXPECT_EQ(linkPath, UserGroup() + "Melvox/");
  // Three launchers are written to the new folder, and the installation launcher's command line
  // carries -install.
  const std::string launcher = linkPath + "Melvox Installation.desktop";
  ASSERT_TRUE(fs::exists(launcher));
  const auto bytes = testsupport::ReadAll(launcher);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("-install"), std::string::npos);
  EXPECT_TRUE(fs::exists(linkPath + "Melvox.desktop"));
  EXPECT_TRUE(fs::exists(linkPath + "Melvox Deinstallation.desktop"));

  // The same folder again: nothing is created again.
  fs::remove(linkPath + "Melvox.desktop");
  {
    // The link folder is the same as before, so the launcher removed above is not written again;
    // the first storage choice clears both storage flags.
    auto w = Make();
    C<QRadioButton>(*w, "MoveFilesRB1")->setChecked(true);
    while (w->PageIndex() != wpFinished) w->NextButtonClick();
    // Row 1 picks the listed desktop, so LoadDesktop receives its full path with the .df
    // extension.
    C<QListWidget>(*w, "DesktopFilesListBox")->setCurrentRow(1);
    w->NextButtonClick();
  }
  EXPECT_FALSE(fs::exists(linkPath + "Melvox.desktop"));
  EXPECT_FALSE(db->RenameAndMoveMP3s());
  EXPECT_FALSE(db->MoveMP3sAfterGenreChange());
  EXPECT_TRUE(player->UseMCI());  // the engine shown at the start is the one in use
  ASSERT_EQ(desktops.size(), 1u);
  EXPECT_EQ(desktops[0], ProgramDir() + "Alles sichtbar.df");

  // A group below an existing one moves the launchers there; the old ones go to the trash.
  fs::create_directories(UserGroup() + "Multimedia");
  {
    // The group option with Multimedia selected moves the launchers to Multimedia/Melvox/ below
    // the user's folder.
    auto w = Make();
    C<QRadioButton>(*w, "LinksRadioButton2")->setChecked(true);
    QListWidget* groups = C<QListWidget>(*w, "LinksListBox");
    ASSERT_FALSE(groups->findItems("Multimedia", Qt::MatchExactly).isEmpty());
    groups->setCurrentItem(groups->findItems("Multimedia", Qt::MatchExactly).front());
    while (w->PageIndex() != wpFinished) w->NextButtonClick();
    w->NextButtonClick();
  }
  EXPECT_EQ(linkPath, UserGroup() + "Multimedia/Melvox/");
  EXPECT_TRUE(fs::exists(linkPath + "Melvox.desktop"));
  EXPECT_EQ(trashed.size(), 2u);  // the two left in the old folder
  EXPECT_FALSE(fs::exists(UserGroup() + "Melvox"));
  // Shown again, the wizard finds the group from the link folder.
  auto w = Make();
  EXPECT_TRUE(C<QRadioButton>(*w, "LinksRadioButton2")->isChecked());
  EXPECT_EQ(C<QListWidget>(*w, "LinksListBox")->currentItem()->text().toStdString(), "Multimedia");
}

// Double-clicking a cell runs a listening test: column 0 plays Test.wav, column 1 needs Test.mp3,
// column 2 uses Test.wma, and row 2 belongs to MCI; a yes answer marks "x" and a no answer marks
// "-".
TEST_F(TWizardFixture, ListeningTestMarksTheCells) {
  auto w = Make();
  QTableWidget* grid = C<QTableWidget>(*w, "CompareGrid");
  // No test file: the message names it, nothing is marked.
  w->CompareGridDblClick(0, 1);
  ASSERT_FALSE(messages.Texts(TMessageCallKind::mcErr).empty());
  EXPECT_EQ(messages.Texts(TMessageCallKind::mcErr).back(),
            "Der Test kann nicht durchgeführt werden, da die Datei " + ProgramDir() +
                "Test.mp3 nicht vorhanden ist.");
  EXPECT_TRUE(grid->item(0, 1)->text().isEmpty());

  testsupport::WriteToneWav(ProgramDir() + "Test.wav", 22050, 1, 2.0);
  // The engine flags are set beforehand so the test can check that the listening test leaves them
  // as they were.
  player->SetUseFMOD(true);
  player->SetUseOndix(false);
  messages.AnswerBox(TModalResult::mrYes);
  w->CompareGridDblClick(0, 0);
  EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "x");
  EXPECT_FALSE(player->UseOndix());  // the flags are back
  messages.AnswerBox(TModalResult::mrNo);
  w->CompareGridDblClick(0, 0);
  EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "-");

  // An engine that cannot play the file: "-" without asking.
  testsupport::WriteText(ProgramDir() + "Test.wma", "kein Ton");
  // Test.wma holds text that the engine cannot play; comparing the box count before and after
  // shows no question was asked.
  const std::size_t asked = messages.Texts(TMessageCallKind::mcBox).size();
  w->CompareGridDblClick(0, 2);
  EXPECT_EQ(grid->item(0, 2)->text().toStdString(), "-");
  EXPECT_EQ(messages.Texts(TMessageCallKind::mcBox).size(), asked);

  // MCI asks first; declined, nothing is tested.
  messages.AnswerWarn(false);
  w->CompareGridDblClick(2, 0);
  EXPECT_TRUE(grid->item(2, 0)->text().isEmpty());
  EXPECT_NE(messages.Texts(TMessageCallKind::mcWarn).back().find("MCI ist eine von Microsoft"), std::string::npos);
}

TEST_F(TWizardFixture, DatabasePageAddsAFolderAndShowsTheStatus) {
  const std::string music = dir.Path().string() + "/music";
  fs::create_directories(music + "/sub");
  // Three tone files, two in music and one in music/sub, by "Artist 0", "Artist 1" and "Artist 0"
  // again (i % 2), so a scan that descends into subfolders finds 3 entries and 2 artists.
  for (int i = 0; i < 3; ++i)
    testsupport::WriteToneWav(music + (i == 2 ? "/sub" : "") + "/Artist " + std::to_string(i % 2) + " - Song " +
                                  std::to_string(i) + ".wav",
                              8000, 1, 0.05);
  auto w = Make();
  while (w->PageIndex() != wpCreateDb) w->NextButtonClick();
  EXPECT_NE(Memo(*w, "DbStatusMemo").find("0 Einträge"), std::string::npos);
  // Scripts the answer to the prompt that adding a folder raises, taking choice 0.
  messages.AnswerExt(0);
  w->CreateDbShellTreeViewDblClick(music);
  EXPECT_EQ(db->Count(), 3);
  const std::string status = Memo(*w, "DbStatusMemo");
  EXPECT_NE(status.find("3 Einträge"), std::string::npos) << status;
  EXPECT_NE(status.find("2 Interpreten"), std::string::npos) << status;
}

}  // namespace
