// The options window on the offscreen platform: the controls show the
// components' values, accepting writes every value back as converted, and the
// dependent controls follow their switches.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>

#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "encoding/wmasettings.h"
#include "manager/optionsform.h"
#include "platform/testruntime.h"
#include "support/scopedenv.h"
#include "testing/scriptedmessages.h"
#include "visual/musicoverview.h"
#include "visual/visplaysound.h"
#include "visual/wmaenccfgdlg.h"

namespace {

// Members are built in declaration order, so the form comes last, after every target it gets
// pointers to. The database, playlist and player are given owner as their parent.
struct TOptionsFixture : ::testing::Test {
  TTestRuntime runtime;
  TScriptedMessages messages;
  TComponent owner{nullptr};
  TMusicDatabase* db = new TMusicDatabase(&owner, runtime, messages);
  TPlayList* list = new TPlayList(&owner, messages);
  TPlaySound* player = new TPlaySound(&owner, runtime, messages);
  TMusicOverview overview{messages};
  TVisPlaySound vis;
  TOptionsForm form{messages, TOptionsTargets{db, list, player, &overview, &vis}};

  // Finds a child widget by object name and type. A missing control is a non-fatal failure that
  // names it and returns null.
  template <class T>
  T* C(const char* name) {
    T* w = form.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QSpinBox* Spin(const char* name) { return C<QSpinBox>(name); }
  QCheckBox* Box(const char* name) { return C<QCheckBox>(name); }
  QComboBox* Combo(const char* name) { return C<QComboBox>(name); }
  QListWidget* List(const char* name) { return C<QListWidget>(name); }
};

TEST_F(TOptionsFixture, PagesRangesAndDefaults) {
  QTabWidget* pages = form.PageControl1();
  const char* captions[] = {"Datenbank", "Dateinamen", "Ansicht",      "Playlist",    "Player",     "Erweitert",
                            "Bannlist",  "Update",     "Wave Encoder", "MP3 Encoder", "WMA Encoder"};
  // The eleven pages must appear in this order, because later tests select pages by index, such as
  // 9 for MP3 and 10 for WMA.
  ASSERT_EQ(pages->count(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(pages->tabText(i).toStdString(), captions[i]);
  struct TRange {
    const char* name;
    int min, max, step, value;
  };
  // Each row gives minimum, maximum, step and default; for example, SpinEdit6 runs from 4000 to
  // 65535 in steps of 10 and starts at 44100.
  const TRange ranges[] = {{"SpinEdit1", 1, 3600, 1, 300},  {"SpinEdit2", 1, 60, 1, 10},
                           {"SpinEdit3", 3, 60, 1, 10},     {"SpinEdit4", 1, 16, 1, 4},
                           {"SpinEdit6", 4000, 65535, 10, 44100}, {"SpinEdit7", 1, 256, 1, 32},
                           {"SpinEdit8", 25, 2000, 25, 200}};
  for (const TRange& r : ranges) {
    QSpinBox* s = Spin(r.name);
    EXPECT_EQ(s->minimum(), r.min) << r.name;
    EXPECT_EQ(s->maximum(), r.max) << r.name;
    EXPECT_EQ(s->singleStep(), r.step) << r.name;
    EXPECT_EQ(s->value(), r.value) << r.name;
  }
  // SpinEdit5 is checked for its default value only.
  EXPECT_EQ(Spin("SpinEdit5")->value(), 32768);
  // QSpinBox clamps an out-of-range value to its maximum: 99999 becomes 3600.
  Spin("SpinEdit1")->setValue(99999);
  EXPECT_EQ(Spin("SpinEdit1")->value(), 3600);
  EXPECT_EQ(Combo("ComboBox1")->currentIndex(), 1);
  EXPECT_EQ(Combo("ComboBox5")->count(), 7);
  // Aureal 3D stays in the list but cannot be chosen.
  auto* model = qobject_cast<QStandardItemModel*>(Combo("ComboBox5")->model());
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->item(3)->isEnabled());
  EXPECT_TRUE(model->item(6)->isEnabled());
  EXPECT_EQ(List("ListBox1")->count(), 14);
  EXPECT_EQ(List("ListBox3")->item(1)->text().toStdString(), "Stereo (gemeisam)");
  // The missing encoders: their controls are there, disabled, with a note.
  EXPECT_FALSE(List("ListBox1")->isEnabled());
  // Page 9's label is only read after the page has been switched to.
  pages->setCurrentIndex(9);
  EXPECT_NE(C<QLabel>("Label15")->text().toStdString().find("MP3-Encoder"), std::string::npos);
  // The WMA panel is made when its page is first shown.
  EXPECT_EQ(form.WMAEncoderPanel(), nullptr);
}

TEST_F(TOptionsFixture, TheMp3PageShowsTheEncoderLibraryWhenItIsThere) {
  // Points the plugin directory at the folder of the built encoder library so the MP3 page can
  // find it.
  TScopedEnv modules("MELVOX_PLUGIN_DIR", std::filesystem::path(MELVOX_BLADEENC_PATH).parent_path().string());
  auto* pages = C<QTabWidget>("PageControl1");
  // Going to page 0 first makes sure the switch to page 9 is a real change of page.
  pages->setCurrentIndex(0);
  pages->setCurrentIndex(9);
  EXPECT_EQ(pages->tabText(9).toStdString(), "MP3 Encoder");
  // rfind with position 0 tests for a prefix: the label must start with "1.0 (LAME 3.".
  EXPECT_EQ(C<QLabel>("Label15")->text().toStdString().rfind("1.0 (LAME 3.", 0), 0u) << C<QLabel>("Label15")->text().toStdString();
  EXPECT_TRUE(List("ListBox1")->isEnabled());
  EXPECT_TRUE(C<QLabel>("MP3EncoderNote")->isHidden());
}

TEST_F(TOptionsFixture, ResetShowsTheComponentsAndAcceptWritesThemBackConverted) {
  // Times are in milliseconds on the components and in seconds in the form: 300000 ms becomes 300
  // s in SpinEdit1, and a scan time of 10000 ms becomes 10.
  db->SetAutoSave(300000);
  player->SetFMODBufferSize(0);
  list->SetScanTime(10000);
  list->SetScan(true);
  vis.SetCrossover(TCrossover::coAlways);
  form.ResetSettings();
  EXPECT_TRUE(C<QRadioButton>("RadioButton3")->isChecked());
  EXPECT_EQ(Spin("SpinEdit1")->value(), 300);
  EXPECT_TRUE(Spin("SpinEdit1")->isEnabled());
  // A buffer size of 0 is expected to show as 200 and, as the next block checks, to be written
  // back as 0.
  EXPECT_EQ(Spin("SpinEdit8")->value(), 200);
  EXPECT_EQ(Spin("SpinEdit2")->value(), 10);
  EXPECT_TRUE(Spin("SpinEdit2")->isEnabled());
  EXPECT_TRUE(Box("CheckBox8")->isChecked());
  EXPECT_EQ(Combo("ComboBox4")->currentIndex(), 2);
  EXPECT_EQ(C<QLineEdit>("Edit1")->text().toStdString(), db->MP3NamePattern());
  EXPECT_EQ(C<QTreeWidget>("ListView1")->topLevelItemCount(), static_cast<int>(db->MP3MoveSubDirs().size()));
  EXPECT_EQ(List("ListBox1")->currentItem()->text().toStdString(), "128");
  // ListBox3 keeps the stored channel value as its row here.
  EXPECT_EQ(List("ListBox3")->currentRow(), 2);  // the stored 2: "Stereo (getrennt)"

  // With nothing edited, accepting must convert every shown value back to what the component held
  // before.
  form.AcceptSettings();  // unchanged: the same values, converted back
  EXPECT_EQ(db->AutoSave(), 300000);
  EXPECT_EQ(player->FMODBufferSize(), 0);
  EXPECT_EQ(list->ScanTime(), 10000);
  EXPECT_EQ(vis.Crossover(), TCrossover::coAlways);

  // Crossover mapping: unchecked means coNone; otherwise ComboBox4 index 0, 1 and 2 give
  // coAutoChange, coAllChanges and coAlways.
  Box("CheckBox8")->setChecked(false);
  form.AcceptSettings();
  EXPECT_EQ(vis.Crossover(), TCrossover::coNone);
  EXPECT_FALSE(Combo("ComboBox4")->isEnabled());
  Box("CheckBox8")->setChecked(true);
  Combo("ComboBox4")->setCurrentIndex(1);
  form.AcceptSettings();
  EXPECT_EQ(vis.Crossover(), TCrossover::coAllChanges);

  // RadioButton2 turns off the autosave interval. It disables SpinEdit1, and accepting stores -1,
  // which Reset maps back to RadioButton2.
  C<QRadioButton>("RadioButton2")->setChecked(true);
  EXPECT_FALSE(Spin("SpinEdit1")->isEnabled());
  form.AcceptSettings();
  EXPECT_EQ(db->AutoSave(), -1);
  form.ResetSettings();
  EXPECT_TRUE(C<QRadioButton>("RadioButton2")->isChecked());
}

// Every control is changed first and then accepted in one call, so each expectation below tests
// one control's conversion.
TEST_F(TOptionsFixture, EveryControlAcceptedChangesItsProperty) {
  form.ResetSettings();
  C<QRadioButton>("RadioButton3")->setChecked(true);
  Spin("SpinEdit1")->setValue(45);
  Combo("ComboBox1")->setCurrentIndex(3);
  C<QLineEdit>("Edit1")->setText("%TITLE%");
  Box("CheckBox9")->setChecked(true);
  Box("CheckBox3")->setChecked(true);
  C<QLineEdit>("Edit2")->setText("/srv/musik");
  C<QTreeWidget>("ListView1")->topLevelItem(2)->setText(0, "Lustiges");
  Box("CheckBox1")->setChecked(true);
  Box("CheckBox2")->setChecked(false);
  Box("CheckBox6")->setChecked(true);
  List("CheckListBox1")->item(0)->setCheckState(Qt::Unchecked);  // FMOD off
  Combo("ComboBox2")->setCurrentIndex(4);
  Box("CheckBox7")->setChecked(true);
  Combo("ComboBox3")->setCurrentIndex(2);
  Box("CheckBox4")->setChecked(true);
  Box("CheckBox5")->setChecked(true);
  Spin("SpinEdit2")->setValue(25);
  Box("CheckBox8")->setChecked(true);
  Combo("ComboBox4")->setCurrentIndex(0);
  Spin("SpinEdit3")->setValue(7);
  Combo("ComboBox5")->setCurrentIndex(6);
  Spin("SpinEdit6")->setValue(48000);
  Spin("SpinEdit7")->setValue(64);
  Spin("SpinEdit8")->setValue(500);
  Spin("SpinEdit4")->setValue(8);
  Spin("SpinEdit5")->setValue(65536);
  C<QLineEdit>("LabeledEdit1")->setText("mpv");
  C<QLineEdit>("LabeledEdit2")->setText("mpv-Klasse");
  List("ListBox1")->setCurrentRow(13);
  List("ListBox2")->setCurrentRow(2);
  List("ListBox3")->setCurrentRow(0);
  // Set directly on the database, these values are expected to be replaced by the form's WAV
  // values on accept.
  db->WAVEncoderSettings = TWAVEncoderSettings{22050, 8, 1};
  form.AcceptSettings();

  // 45 s becomes 45000 ms.
  EXPECT_EQ(db->AutoSave(), 45000);
  EXPECT_EQ(db->Compression(), TCompressionLevel::clMax);
  EXPECT_EQ(db->MP3NamePattern(), "%TITLE%");
  EXPECT_TRUE(db->RenameAndMoveMP3s());
  EXPECT_TRUE(db->MoveMP3sAfterGenreChange());
  // The root folder is stored with a trailing separator: "/srv/musik" becomes "/srv/musik/".
  EXPECT_EQ(db->MP3MoveRootDir(), "/srv/musik/");
  EXPECT_EQ(db->MP3MoveSubDirs()[2], "Lustiges");
  EXPECT_TRUE(list->CopyMp3sBeforePlay());
  EXPECT_FALSE(db->FollowFocus());
  EXPECT_TRUE(db->UseWinAmpForLenCheck());
  EXPECT_FALSE(player->UseFMOD());
  EXPECT_TRUE(player->UseOndix());
  EXPECT_EQ(overview.OVType(), TOVType::ovGenre);
  EXPECT_TRUE(db->AutoDelBannedFiles());
  EXPECT_EQ(list->PlayOrder(), TPlayOrder::poRandom);
  EXPECT_TRUE(list->RepeatAll());
  EXPECT_TRUE(list->Scan());
  // 25 s becomes 25000 ms; in the same way, a crossover of 7 s becomes 7000 ms.
  EXPECT_EQ(list->ScanTime(), 25000);
  EXPECT_EQ(vis.Crossover(), TCrossover::coAutoChange);
  EXPECT_EQ(player->FMODCrossoverTime(), 7000);
  EXPECT_EQ(player->FMODSoundOutputTypes(), TFSoundOutputTypes::FSOUND_OUTPUT_ALSA);
  EXPECT_EQ(player->FMODMixRate(), 48000);
  EXPECT_EQ(player->FMODSoftChannels(), 64);
  EXPECT_EQ(player->FMODBufferSize(), 500);
  EXPECT_EQ(player->OndixBufferCount(), 8);
  EXPECT_EQ(player->OndixBufferSize(), 65536);
  EXPECT_EQ(player->WinAmpFile(), "mpv");
  EXPECT_EQ(player->WinAmpClassName(), "mpv-Klasse");
  // ListBox1 row 13 is the bitrate 320, and ListBox3 row 0 gives the channel value 3.
  EXPECT_EQ(db->MP3EncoderSettings.Bitrate, 320);
  EXPECT_EQ(db->MP3EncoderSettings.SampleRate, 48000);
  EXPECT_EQ(db->MP3EncoderSettings.Channels, 3);
  // The values set on the database before accepting are gone; the form's 44100, 16 and 2 are
  // stored instead.
  EXPECT_EQ(db->WAVEncoderSettings, (TWAVEncoderSettings{44100, 16, 2}));

  // No selection: the defaults.
  List("ListBox1")->clearSelection();
  // With no selection, accepting falls back to bitrate 128 and channels 0.
  List("ListBox3")->clearSelection();
  form.AcceptSettings();
  EXPECT_EQ(db->MP3EncoderSettings.Bitrate, 128);
  EXPECT_EQ(db->MP3EncoderSettings.Channels, 0);
}

TEST_F(TOptionsFixture, DependentControlsFieldMenuFoldersAndEngines) {
  form.ResetSettings();
  Box("CheckBox9")->setChecked(false);
  // With CheckBox9 off, CheckBox3 and the folder edit are disabled; with both boxes on, the folder
  // edit and the folder tree are enabled.
  EXPECT_FALSE(Box("CheckBox3")->isEnabled());
  EXPECT_FALSE(C<QLineEdit>("Edit2")->isEnabled());
  Box("CheckBox9")->setChecked(true);
  Box("CheckBox3")->setChecked(true);
  EXPECT_TRUE(C<QLineEdit>("Edit2")->isEnabled());
  EXPECT_TRUE(C<QTreeWidget>("ListView1")->isEnabled());

  // The menu holds 16 field actions. Each one that is triggered adds its placeholder after a
  // space, as the expected text shows.
  ASSERT_EQ(form.PopupMenu1()->actions().size(), 16);
  C<QLineEdit>("Edit1")->setText("%ARTIST%");
  form.PopupMenu1()->actions()[0]->trigger();
  form.PopupMenu1()->actions()[15]->trigger();
  EXPECT_EQ(C<QLineEdit>("Edit1")->text().toStdString(), "%ARTIST% %TITLE% %MAINGENRE%");

  // Edited folder names are cleaned to one valid name.
  QTreeWidgetItem* item = C<QTreeWidget>("ListView1")->topLevelItem(1);
  // Leading and trailing separators are dropped and inner ones become underscores: "/Rock/Pop/"
  // becomes "Rock_Pop".
  item->setText(0, "/Rock/Pop/");
  EXPECT_EQ(item->text(0).toStdString(), "Rock_Pop");

  // The scripted directory dialog answers "/srv/neu/", and the edit shows it without the trailing
  // separator.
  messages.AnswerDirectory("/srv/neu/");
  C<QToolButton>("SpeedButton2")->click();
  EXPECT_EQ(C<QLineEdit>("Edit2")->text().toStdString(), "/srv/neu");

  // One engine stays active.
  QListWidget* engines = List("CheckListBox1");
  // Once only item 0 is left checked, it loses its user-checkable flag, so trying to uncheck it
  // leaves it Checked. Checking another engine gives the flag back.
  for (int i = 1; i < 4; ++i) engines->item(i)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(engines->item(0)->flags() & Qt::ItemIsUserCheckable);
  engines->setCurrentRow(0);
  engines->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(engines->item(0)->checkState(), Qt::Checked);
  engines->item(2)->setCheckState(Qt::Checked);
  EXPECT_TRUE(engines->item(0)->flags() & Qt::ItemIsUserCheckable);
}

TEST_F(TOptionsFixture, TheWMAPanelShowsAndTakesTheDatabasesSettings) {
  // The panel does not exist yet, so this Reset cannot reach it.
  db->WMAEncoderSettings.Bitrate = 128;
  form.ResetSettings();
  // Accepting before the panel exists leaves the WMA settings alone.
  db->WMAEncoderSettings.SampleRateKHz = 48;
  // With no panel, accepting leaves the WMA settings untouched.
  form.AcceptSettings();
  EXPECT_EQ(db->WMAEncoderSettings.SampleRateKHz, 48);

  // Showing page 10 for the first time creates the panel inside that page's widget, as an embedded
  // part without its own OK button.
  form.PageControl1()->setCurrentIndex(10);
  TWMAEncCfgDlg* panel = form.WMAEncoderPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parentWidget(), form.PageControl1()->widget(10));
  EXPECT_FALSE(panel->isWindow());
  EXPECT_TRUE(panel->OkButton().isHidden());
  // Made on first use with the values of that moment.
  EXPECT_EQ(panel->Settings(), db->WMAEncoderSettings);
  EXPECT_EQ(panel->ValidityLabel().text().toStdString(), kWMASettingsValid);

  db->WMAEncoderSettings.SampleRateKHz = 44;
  // A later Reset pushes the new value into the panel that already exists.
  form.ResetSettings();
  EXPECT_EQ(panel->Settings().SampleRateKHz, 44);
  QListWidget& codecs = panel->CodecList();
  // The codec list's row index equals the TCodec value.
  codecs.setCurrentRow(static_cast<int>(TCodec::cVBRStandard));
  for (int i = 0; i < panel->QualityList().count(); ++i)
    if (panel->QualityList().item(i)->text() == "98") panel->QualityList().setCurrentRow(i);
  form.AcceptSettings();
  EXPECT_EQ(db->WMAEncoderSettings.Codec, static_cast<std::uint8_t>(TCodec::cVBRStandard));
  EXPECT_EQ(db->WMAEncoderSettings.Quality, 98);
  // The bitrate stays at 128 while the codec and quality change.
  EXPECT_EQ(db->WMAEncoderSettings.Bitrate, 128);
  // Leaving the page and coming back keeps the one panel.
  form.PageControl1()->setCurrentIndex(0);
  form.PageControl1()->setCurrentIndex(10);
  EXPECT_EQ(form.WMAEncoderPanel(), panel);
}

}  // namespace
