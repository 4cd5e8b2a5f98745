/*
 * Builds a tabbed settings window whose controls mirror properties of the database, playlist,
 * player, overview and visual player components. ResetSettings copies each non-null component's
 * values into the controls, and AcceptSettings writes them back, converting units along the way,
 * such as seconds in the spin boxes against milliseconds in the components. The click handlers
 * only switch controls on or off so they match the checkboxes and radio buttons they depend on.
 * They are called again after every reset because some signals are blocked while values are
 * loaded. The WMA encoder panel is built only when its tab is first shown.
 */
#include "manager/optionsform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include <QVBoxLayout>

#include "encoding/mp3encoder.h"
#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "metadata/genres.h"
#include "toolsapi/paths.h"
#include "visual/musicoverview.h"
#include "visual/visplaysound.h"
#include "visual/wmaenccfgdlg.h"

namespace {

// Items of the bitrate list in kbps. SelectText and SelectedNumber match them against the stored
// bitrate by their text.
constexpr const char* kBitrates[] = {"32", "40", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224", "256", "320"};
// Items of the sample-rate list in Hz, matched by text in the same way as the bitrates.
constexpr const char* kSampleRates[] = {"32000", "44100", "48000"};
// The channel list's items and the channel modes they stand for.
constexpr int kChannelModes[] = {3, 0, 2};

// Short converters between std::string and QString, used wherever a component property meets a Qt
// control.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Adds a fresh page to the tab widget and hands back its vertical layout through the reference. It
// returns the page widget so that a caller such as BuildWMAEncoderPage can add to that page later.
QWidget* Page(QTabWidget* tabs, const QString& caption, QVBoxLayout*& layout) {
  auto* page = new QWidget;
  layout = new QVBoxLayout(page);
  tabs->addTab(page, caption);
  return page;
}

// A row "text [control] text" standing for a caption with a blank space.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
  // The closing stretch takes up the spare width, so the widgets stay packed against the left edge
  // instead of spreading across the row.
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch(1);
  return row;
}

// A buddy lets the label's mnemonic move focus to that control. Labels without one are plain text.
QLabel* Text(const QString& text, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text);
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

// Sets the Qt object name and returns the same pointer, so a widget can be created, named and
// stored in one expression. The names also let findChild locate the controls.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// Selects the item whose text is `value`; none when no item has it.
void SelectText(QListWidget* list, const QString& value) {
  // Clearing the selection and the current row first means a value that is not in the list leaves
  // nothing selected. If several items carried the same text, the last one would stay current.
  list->clearSelection();
  list->setCurrentRow(-1);
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == value) list->setCurrentRow(i);
}

// Returns the fallback when there is no current item, when the current item is not selected, or
// when its text is not an integer. For example, a selected "192" yields 192.
int SelectedNumber(QListWidget* list, int fallback) {
  QListWidgetItem* item = list->currentItem();
  if (item == nullptr || !item->isSelected()) return fallback;
  bool ok = false;
  const int n = item->text().toInt(&ok);
  return ok ? n : fallback;
}

}  // namespace

// The Build calls run in tab order, so their sequence fixes which page gets which index.
// PageControl1Change tells pages apart by tab text, not by index.
TOptionsForm::TOptionsForm(TMessageFunctions& messages, TOptionsTargets targets, QWidget* parent)
    : QWidget(parent), messages_(messages), t_(targets) {
  setObjectName("TOptionsForm");
  setWindowTitle("Optionen");
  auto* layout = new QVBoxLayout(this);
  pageControl1_ = Named(new QTabWidget, "PageControl1");
  pageControl1_->setUsesScrollButtons(true);
  pageControl1_->setDocumentMode(true);
  layout->addWidget(pageControl1_, 1);
  BuildDatabasePage();
  BuildFileNamePage();
  BuildViewPage();
  BuildPlayListPage();
  BuildPlayerPage();
  BuildAdvancedPage();
  BuildBannListPage();
  // The Update and Wave Encoder tabs hold only an explanatory note and no controls.
  BuildEmptyPage("Update", "Melvox wird über die Paketverwaltung Ihres Systems aktualisiert; hier ist nichts "
                           "einzustellen.");
  BuildEmptyPage("Wave Encoder", "Wave-Dateien werden immer mit 44100 Hz, 16 Bit und zwei Kanälen geschrieben.");
  BuildMP3EncoderPage();
  BuildWMAEncoderPage();
  // The MP3 encoder info is refreshed on each visit to its tab, and the WMA panel is created on
  // the first visit.
  connect(pageControl1_, &QTabWidget::currentChanged, this, [this](int page) { PageControl1Change(page); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* accept = Named(new QPushButton("Übernehmen"), "Button1");
  auto* reset = Named(new QPushButton("Zurücksetzen"), "Button2");
  buttons->addWidget(accept);
  buttons->addWidget(reset);
  layout->addLayout(buttons);
  connect(accept, &QPushButton::clicked, this, [this] { AcceptSettings(); });
  connect(reset, &QPushButton::clicked, this, [this] { ResetSettings(); });

  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  // Each pattern field becomes one menu action. Choosing it appends that field to the file-name
  // pattern through AddMP3FormatStr.
  for (const char* field : kPatternFields) {
    const QString caption = field;
    popupMenu1_->addAction(caption, this, [this, caption] { AddMP3FormatStr(caption); });
  }
  // Tab 0 is "Datenbank", so this call matches neither encoder branch in PageControl1Change.
  PageControl1Change(0);
}

// Creates a named spin box. The range is set before the value because QSpinBox starts with a range
// of 0 to 99. A default such as 300 set first would be clamped to 99.
QSpinBox* TOptionsForm::Spin(const char* name, int min, int max, int value, int step) {
  auto* spin = Named(new QSpinBox, name);
  spin->setRange(min, max);
  spin->setSingleStep(step);
  spin->setValue(value);
  spin->setMinimumWidth(80);
  return spin;
}

// Auto-save mode and database compression. The radio choice is turned into a single number in
// AcceptSettings.
void TOptionsForm::BuildDatabasePage() {
  QVBoxLayout* page;
  Page(pageControl1_, "Datenbank", page);
  auto* group = new QGroupBox("Datenbank automatisch speichern");
  auto* g = new QVBoxLayout(group);
  radioButton1_ = Named(new QRadioButton("Nur manuell"), "RadioButton1");
  radioButton2_ = Named(new QRadioButton("Nach größeren Änderungen"), "RadioButton2");
  radioButton3_ = Named(new QRadioButton("In Intervallen von"), "RadioButton3");
  radioButton1_->setChecked(true);
  // The interval is in seconds (1 to 3600). AcceptSettings multiplies it by 1000 before storing
  // it.
  spinEdit1_ = Spin("SpinEdit1", 1, 3600, 300);
  g->addWidget(radioButton1_);
  g->addWidget(radioButton2_);
  g->addLayout(Row({radioButton3_, spinEdit1_, Text("Sekunden")}));
  // Each of the three buttons reports its toggles, so AutoSaveClick runs for both the button
  // turned on and the one turned off. The interval box is editable only while "In Intervallen von"
  // is checked.
  for (QRadioButton* b : {radioButton1_, radioButton2_, radioButton3_})
    connect(b, &QRadioButton::toggled, this, [this] { AutoSaveClick(); });
  page->addWidget(group);

  auto* group2 = new QGroupBox("Kompression der Datenbank");
  auto* g2 = new QVBoxLayout(group2);
  comboBox1_ = Named(new QComboBox, "ComboBox1");
  comboBox1_->addItems({"Keine", "Schnell", "Standard", "Maximal"});
  // The combo index is cast straight to TCompressionLevel, so the item order must follow that
  // enum's order.
  comboBox1_->setCurrentIndex(1);
  g2->addLayout(Row({comboBox1_}));
  page->addWidget(group2);
  page->addStretch(1);
  // Applies the initial enabled state, which disables the interval box because "Nur manuell"
  // starts checked.
  AutoSaveClick();
}

void TOptionsForm::BuildFileNamePage() {
  QVBoxLayout* page;
  Page(pageControl1_, "Dateinamen", page);
  // The default pattern until ResetSettings loads the database's own. Fields are written in
  // uppercase between percent signs.
  edit1_ = Named(new QLineEdit("%ARTIST% - %TITLE%"), "Edit1");
  speedButton1_ = Named(new QToolButton, "SpeedButton1");
  speedButton1_->setText("…");
  speedButton1_->setToolTip("Feld einfügen");
  connect(speedButton1_, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  page->addWidget(Named(Text("Aufbau des Dateinamens:", edit1_), "Label1"));
  auto* patternRow = new QHBoxLayout;
  patternRow->addWidget(edit1_, 1);
  patternRow->addWidget(speedButton1_);
  page->addLayout(patternRow);

  // Renaming is the main switch. Moving into genre folders and every folder control depend on it
  // through MoveMP3sClick.
  checkBox9_ = Named(new QCheckBox("MP3s ihren Bezeichnungen entsprechend umbenennen"), "CheckBox9");
  checkBox9_->setChecked(true);
  checkBox3_ = Named(new QCheckBox("MP3s ihrem Genre entsprechend verschieben"), "CheckBox3");
  page->addWidget(checkBox9_);
  page->addWidget(checkBox3_);
  connect(checkBox9_, &QCheckBox::toggled, this, [this] { MoveMP3sClick(); });
  connect(checkBox3_, &QCheckBox::toggled, this, [this] { MoveMP3sClick(); });

  edit2_ = Named(new QLineEdit, "Edit2");
  speedButton2_ = Named(new QToolButton, "SpeedButton2");
  speedButton2_->setText("…");
  speedButton2_->setToolTip("Hauptordner auswählen");
  connect(speedButton2_, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  label3_ = Named(Text("Hauptordner:", edit2_), "Label3");
  page->addWidget(label3_);
  auto* rootRow = new QHBoxLayout;
  rootRow->addWidget(edit2_, 1);
  rootRow->addWidget(speedButton2_);
  page->addLayout(rootRow);

  // One row per main genre. Column 0 holds the editable subfolder name and column 1 the genre
  // name. AcceptSettings reads only column 0, in row order.
  listView1_ = Named(new QTreeWidget, "ListView1");
  listView1_->setHeaderLabels({"Unterordner", "Genre"});
  listView1_->setRootIsDecorated(false);
  listView1_->setColumnWidth(0, 250);
  listView1_->setColumnWidth(1, 200);
  listView1_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
  // Placeholder rows "Genre #0", "Genre #1" and so on, which ResetSettings replaces with the
  // database's subfolders.
  for (int g = 0; g < kMainGenreCount; ++g) {
    auto* item = new QTreeWidgetItem(listView1_, {QString("Genre #%1").arg(g), Q(MainGenreName(static_cast<unsigned>(g)))});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  // Only edits to the subfolder column are checked. Renaming the genre column does not pass
  // through file-name cleaning.
  connect(listView1_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0) ListView1Edited(item);
  });
  label4_ = Named(Text("Unterordner (je nach Genre):", listView1_), "Label4");
  page->addWidget(label4_);
  page->addWidget(listView1_, 1);
  // Sets the initial enabled state: rename is checked and move is not, so all folder controls
  // start disabled.
  MoveMP3sClick();
}

void TOptionsForm::BuildViewPage() {
  QVBoxLayout* page;
  Page(pageControl1_, "Ansicht", page);
  auto* group = new QGroupBox("Anzeige der Übersicht");
  auto* g = new QVBoxLayout(group);
  comboBox2_ = Named(new QComboBox, "ComboBox2");
  comboBox2_->addItems({"Artist", "Album", "Jahr", "Länge", "Genre"});
  g->addLayout(Row({comboBox2_}));
  page->addWidget(group);
  page->addStretch(1);
}

void TOptionsForm::BuildPlayListPage() {
  QVBoxLayout* page;
  Page(pageControl1_, "Playlist", page);
  auto* group = new QGroupBox("Abspielrichtung der Playlist");
  auto* g = new QVBoxLayout(group);
  comboBox3_ = Named(new QComboBox, "ComboBox3");
  comboBox3_->addItems({"Von oben nach unten", "Von unten nach oben", "Zufall"});
  g->addLayout(Row({comboBox3_}));
  page->addWidget(group);
  checkBox5_ = Named(new QCheckBox("Songs nur anspielen für"), "CheckBox5");
  spinEdit2_ = Spin("SpinEdit2", 1, 60, 10);
  page->addLayout(Row({checkBox5_, spinEdit2_, Text("Sekunden")}));
  // The scan time can be edited only while scanning is checked.
  connect(checkBox5_, &QCheckBox::toggled, this, [this] { ScanClick(); });
  checkBox4_ = Named(new QCheckBox("Playlist automatisch wiederholen"), "CheckBox4");
  page->addWidget(checkBox4_);
  page->addStretch(1);
  ScanClick();
}

void TOptionsForm::BuildPlayerPage() {
  QVBoxLayout* page;
  Page(pageControl1_, "Player", page);
  auto* fmod = new QGroupBox("FMOD");
  auto* f = new QGridLayout(fmod);
  checkBox8_ = Named(new QCheckBox("Crossover"), "CheckBox8");
  checkBox8_->setChecked(true);
  comboBox4_ = Named(new QComboBox, "ComboBox4");
  comboBox4_->addItems({"beim automatischen Wechseln eines Songs", "beim auto. & man. Wechseln eines Songs", "immer"});
  // The crossover time is in seconds (3 to 60). The player stores it in milliseconds.
  spinEdit3_ = Spin("SpinEdit3", 3, 60, 10);
  connect(checkBox8_, &QCheckBox::toggled, this, [this] { CrossoverClick(); });
  f->addLayout(Row({checkBox8_, comboBox4_, Text("von"), spinEdit3_, Text("Sekunden verwenden")}), 0, 0, 1, 3);
  // Output rate in Hz with steps of 10. The buffer size below steps by 25 and defaults to 200.
  spinEdit6_ = Spin("SpinEdit6", 4000, 65535, 44100, 10);
  spinEdit7_ = Spin("SpinEdit7", 1, 256, 32);
  spinEdit8_ = Spin("SpinEdit8", 25, 2000, 200, 25);
  comboBox5_ = Named(new QComboBox, "ComboBox5");
  // Every output but "Kein Sound" reaches the system's default device; Aureal 3D does not exist here.
  comboBox5_->addItems({"Kein Sound", "Windows Multimedia (über ALSA)", "DirectSound / EAX1 / EAX2 (über ALSA)",
                        "Aureal 3D (nicht verfügbar)", "Linux/Unix OSS (über ALSA)",
                        "Linux Enlightment Sound Daemon (über ALSA)", "Linux Alsa"});
  // The item disabled is the one at the index of FSOUND_OUTPUT_A3D. This relies on the list order
  // matching TFSoundOutputTypes. The cast succeeds for QComboBox's default model.
  if (auto* model = qobject_cast<QStandardItemModel*>(comboBox5_->model()))
    model->item(static_cast<int>(TFSoundOutputTypes::FSOUND_OUTPUT_A3D))->setEnabled(false);
  const std::pair<const char*, QWidget*> rows[] = {
      {"Ausgaberate:", spinEdit6_}, {"Maximale Soft-Kanäle:", spinEdit7_}, {"Puffergröße:", spinEdit8_},
      {"Ausgabe-Typ:", comboBox5_}};
  // An empty unit means no unit label is added in column 2 of that row.
  const char* units[] = {"Hz", "", "ms", ""};
  for (int i = 0; i < 4; ++i) {
    f->addWidget(Text(rows[i].first, rows[i].second), i + 1, 0);
    f->addWidget(rows[i].second, i + 1, 1, Qt::AlignLeft);
    if (*units[i] != '\0') f->addWidget(Text(units[i]), i + 1, 2);
  }
  // Column 2 takes the spare width, so labels and controls keep their natural size.
  f->setColumnStretch(2, 1);
  page->addWidget(fmod);

  auto* ondix = new QGroupBox("Ondix");
  spinEdit4_ = Spin("SpinEdit4", 1, 16, 4);
  // The upper bound is 1 << 24, which is 16777216 bytes per buffer.
  spinEdit5_ = Spin("SpinEdit5", 1, 1 << 24, 32768);
  spinEdit5_->setMinimumWidth(110);
  auto* o = new QVBoxLayout(ondix);
  o->addLayout(Row({Text("Puffergröße:", spinEdit4_), spinEdit4_, Text("x"), spinEdit5_, Text("Byte")}));
  page->addWidget(ondix);

  auto* mci = new QGroupBox("MCI");
  auto* m = new QVBoxLayout(mci);
  auto* mciNote = Text("Abspielen über GStreamer; keine eigenen Einstellungen.");
  mciNote->setEnabled(false);
  m->addWidget(mciNote);
  page->addWidget(mci);

  auto* winamp = new QGroupBox("Winamp");
  auto* w = new QGridLayout(winamp);
  labeledEdit1_ = Named(new QLineEdit("WinAmp.exe"), "LabeledEdit1");
  labeledEdit2_ = Named(new QLineEdit("WinAmp v1.x"), "LabeledEdit2");
  w->addWidget(Text("Name der Datei:", labeledEdit1_), 0, 0);
  w->addWidget(Text("Name der Klasse:", labeledEdit2_), 0, 1);
  w->addWidget(labeledEdit1_, 1, 0);
  w->addWidget(labeledEdit2_, 1, 1);
  page->addWidget(winamp);
  page->addStretch(1);
  // Applies the crossover checkbox's initial state to its combo box and time.
  CrossoverClick();
}

void TOptionsForm::BuildAdvancedPage() {
  QVBoxLayout* page;
  Page(pageControl1_, "Erweitert", page);
  checkListBox1_ = Named(new QListWidget, "CheckListBox1");
  // The item order FMOD, Ondix, MCI, Winamp is fixed. ResetSettings and AcceptSettings address the
  // items by index 0 to 3 in that order.
  for (const char* engine : {"FMOD", "Ondix", "MCI", "Winamp"}) {
    auto* item = new QListWidgetItem(engine, checkListBox1_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Checked);
  }
  // Limits the list to the height of four rows plus both frame edges and 4 pixels, so all engines
  // show without a scroll bar.
  checkListBox1_->setMaximumHeight(checkListBox1_->sizeHintForRow(0) * 4 + 2 * checkListBox1_->frameWidth() + 4);
  // Any check change runs CheckListBox1ClickCheck, which keeps at least one engine checked.
  connect(checkListBox1_, &QListWidget::itemChanged, this, [this] { CheckListBox1ClickCheck(); });
  page->addWidget(Named(Text("Aktive PlaySound-Module:", checkListBox1_), "Label2"));
  page->addWidget(checkListBox1_);
  checkBox1_ = Named(new QCheckBox("Songs vor dem Abspielen in temporären Ordner kopieren"), "CheckBox1");
  checkBox2_ = Named(new QCheckBox("Bei Änderungen in der Dateiliste dem Fokus folgen"), "CheckBox2");
  checkBox2_->setChecked(true);
  checkBox6_ = Named(new QCheckBox("Für Korrektheitsprüfen von MP3s auf Winamp zurückgreifen"), "CheckBox6");
  page->addWidget(checkBox1_);
  page->addWidget(checkBox2_);
  page->addWidget(checkBox6_);
  page->addStretch(1);
}

void TOptionsForm::BuildBannListPage() {
  QVBoxLayout* page;
  Page(pageControl1_, "Bannlist", page);
  checkBox7_ = Named(new QCheckBox("Gebannte Dateien automatisch löschen"), "CheckBox7");
  page->addWidget(checkBox7_);
  page->addStretch(1);
}

void TOptionsForm::BuildEmptyPage(const QString& caption, const QString& note) {
  QVBoxLayout* page;
  Page(pageControl1_, caption, page);
  auto* label = Text(note);
  label->setWordWrap(true);
  page->addWidget(label);
  page->addStretch(1);
}

void TOptionsForm::BuildMP3EncoderPage() {
  QVBoxLayout* page;
  Page(pageControl1_, "MP3 Encoder", page);
  auto* info = new QGridLayout;
  label15_ = Named(Text(""), "Label15");
  label17_ = Named(Text(""), "Label17");
  info->addWidget(Text("BladeEncoder Version:"), 0, 0);
  info->addWidget(label15_, 0, 1);
  info->addWidget(Text("DLL Release Date:"), 1, 0);
  info->addWidget(label17_, 1, 1);
  info->setColumnStretch(1, 1);
  page->addLayout(info);
  auto* label13 = Named(Text("Mannche Kombinationen sind nicht möglich. Standard: 128 kbps 44.1 kHz Stereo (gemeinsam)"),
                        "Label13");
  label13->setWordWrap(true);
  page->addWidget(label13);

  auto* lists = new QGridLayout;
  listBox1_ = Named(new QListWidget, "ListBox1");
  for (const char* b : kBitrates) listBox1_->addItem(b);
  listBox2_ = Named(new QListWidget, "ListBox2");
  for (const char* r : kSampleRates) listBox2_->addItem(r);
  listBox3_ = Named(new QListWidget, "ListBox3");
  listBox3_->addItems({"Mono", "Stereo (gemeisam)", "Stereo (getrennt)"});
  const std::pair<const char*, QListWidget*> columns[] = {
      {"Bitrate (kbps)", listBox1_}, {"Frequenz (Hz)", listBox2_}, {"Kanäle", listBox3_}};
  for (int i = 0; i < 3; ++i) {
    lists->addWidget(Text(columns[i].first, columns[i].second), 0, i);
    lists->addWidget(columns[i].second, 1, i);
  }
  page->addLayout(lists, 1);
  auto* note = Named(Text("Die Bibliothek bladeenc.so des MP3-Encoders wurde nicht gefunden: Die Einstellungen "
                          "werden gespeichert, Konvertieren in MP3 ist aber nicht möglich."),
                     "MP3EncoderNote");
  note->setWordWrap(true);
  page->addWidget(note);
  // mp3Note_ must be set before ShowMp3Encoder runs, because that method changes the note's
  // visibility.
  mp3Note_ = note;
  ShowMp3Encoder();
}

// The encoder library's version, or why converting to MP3 is not possible.
void TOptionsForm::ShowMp3Encoder() {
  // Opening the library either fills both labels or throws EMp3Encoder. The flag records which of
  // the two happened, for the note and the lists below.
  bool available = false;
  try {
    TBladeEncLibrary library;
    const BE_VERSION v = library.Version();
    label15_->setText(QStringLiteral("%1.%2 (LAME %3.%4)")
                          .arg(v.byDLLMajorVersion)
                          .arg(v.byDLLMinorVersion)
                          .arg(v.byMajorVersion)
                          .arg(v.byMinorVersion));
    // Day and month are padded to two digits with zeros, so day 5 appears as 05.
    label17_->setText(QStringLiteral("%1.%2.%3")
                          .arg(v.byDay, 2, 10, QLatin1Char('0'))
                          .arg(v.byMonth, 2, 10, QLatin1Char('0'))
                          .arg(v.wYear));
    available = true;
  } catch (const EMp3Encoder&) {
    label15_->setText("- Kein MP3-Encoder vorhanden -");
    label17_->setText("- Konvertieren in MP3 ist nicht möglich -");
  }
  // The note is shown and the three lists are disabled only when the library could not be used.
  // Their selections are still saved by AcceptSettings.
  mp3Note_->setVisible(!available);
  for (QListWidget* list : {listBox1_, listBox2_, listBox3_}) list->setEnabled(available);
}

void TOptionsForm::BuildWMAEncoderPage() {
  QVBoxLayout* page;
  // The page is kept so the WMA panel can be added to its layout later. Its margins are zero so
  // the embedded panel fills the page.
  wmaPage_ = Page(pageControl1_, "WMA Encoder", page);
  page->setContentsMargins(0, 0, 0, 0);
}

// ---- Handlers

void TOptionsForm::AutoSaveClick() { spinEdit1_->setEnabled(radioButton3_->isChecked()); }

// The scan time spin box follows the scan checkbox.
void TOptionsForm::ScanClick() { spinEdit2_->setEnabled(checkBox5_->isChecked()); }

// The crossover mode and time can be edited only while crossover is on.
void TOptionsForm::CrossoverClick() {
  comboBox4_->setEnabled(checkBox8_->isChecked());
  spinEdit3_->setEnabled(checkBox8_->isChecked());
}

void TOptionsForm::MoveMP3sClick() {
  // Songs move into genre folders only when they are renamed at all.
  checkBox3_->setEnabled(checkBox9_->isChecked());
  // Folder settings apply only when both renaming and moving are checked. Unchecking rename
  // disables the move box but keeps its checked state.
  const bool folders = checkBox9_->isChecked() && checkBox3_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{label3_, edit2_, speedButton2_, label4_, listView1_})
    w->setEnabled(folders);
}

// The blocker stops the setCheckState and setFlags calls below from emitting itemChanged, which
// would call this method again.
void TOptionsForm::CheckListBox1ClickCheck() {
  // One engine stays active: the last checked item cannot be unchecked.
  const QSignalBlocker block(checkListBox1_);
  // Counts the checked engines to decide whether one must be restored and whether exactly one
  // remains.
  int checked = 0;
  for (int i = 0; i < checkListBox1_->count(); ++i)
    if (checkListBox1_->item(i)->checkState() == Qt::Checked) ++checked;
  // When the last checked item was unchecked, the current item is checked again. Item 0 is used if
  // there is no current item.
  if (checked == 0) {
    QListWidgetItem* current = checkListBox1_->currentItem() ? checkListBox1_->currentItem() : checkListBox1_->item(0);
    current->setCheckState(Qt::Checked);
    checked = 1;
  }
  // With exactly one engine checked, that item loses ItemIsUserCheckable and the others keep it.
  // For example, with only FMOD checked, FMOD cannot be unchecked, while Ondix, MCI and Winamp can
  // still be checked.
  for (int i = 0; i < checkListBox1_->count(); ++i) {
    QListWidgetItem* item = checkListBox1_->item(i);
    const bool last = checked == 1 && item->checkState() == Qt::Checked;
    item->setFlags(last ? (item->flags() & ~Qt::ItemIsUserCheckable) : (item->flags() | Qt::ItemIsUserCheckable));
  }
}

// Opens the field menu at the mouse position rather than under the button.
void TOptionsForm::SpeedButton1Click() { popupMenu1_->popup(QCursor::pos()); }

// Always appends with a leading space, as an uppercase field between percent signs. For example,
// "%ARTIST%" plus Title gives "%ARTIST% %TITLE%".
void TOptionsForm::AddMP3FormatStr(const QString& caption) {
  edit1_->setText(edit1_->text() + " %" + caption.toUpper() + "%");
}

void TOptionsForm::SpeedButton2Click() {
  std::string dir = S(edit2_->text());
  // dir is passed by reference and holds the chosen folder only when the dialog returns true.
  // Otherwise the edit stays unchanged.
  if (messages_.SelectDirectoryEx("Hauptordner auswählen", dir,
                                  "Wählen Sie einen Ordner aus, in welchem Unterordner für die Genre erstellt werden"))
    edit2_->setText(Q(BSD(dir)));
}

void TOptionsForm::ListView1Edited(QTreeWidgetItem* item) {
  // The guard ignores the itemChanged signal that this method's own setText emits.
  if (editing_ || item == nullptr) return;
  const std::string clean = MakeValidFileName(BSN(S(item->text(0))), TValidNameKind::vnFileName);
  // Returning when the cleaned name equals the entered text avoids a needless setText and any
  // further signal.
  if (Q(clean) == item->text(0)) return;
  editing_ = true;
  item->setText(0, Q(clean));
  editing_ = false;
}

// Tabs are recognised by caption, so renaming a tab in its Build method also needs a change here.
void TOptionsForm::PageControl1Change(int page) {
  if (pageControl1_->tabText(page) == "MP3 Encoder") ShowMp3Encoder();
  // The panel is created only once. Later visits keep the same panel and its edits, and
  // ResetSettings refreshes it only after it exists.
  if (pageControl1_->tabText(page) == "WMA Encoder" && wmaPanel_ == nullptr) {
    wmaPanel_ = new TWMAEncCfgDlg(nullptr, wmaPage_);
    wmaPanel_->SetEmbedded(true);
    wmaPage_->layout()->addWidget(wmaPanel_);
    // Without a database the panel keeps its own defaults.
    if (t_.D != nullptr) wmaPanel_->SetSettings(t_.D->WMAEncoderSettings);
    wmaPanel_->show();
  }
}

// ---- Reset and accept

void TOptionsForm::ResetSettings() {
  // The blocker keeps the rebuilt subfolder rows from reaching ListView1Edited while the stored
  // names are loaded. The handlers called at the end restore the enabled states that depend on the
  // loaded values.
  const QSignalBlocker blockList(listView1_);
  if (TMusicDatabase* d = t_.D) {
    // 0 means manual saving, -1 means after larger changes, and any other value is the interval in
    // milliseconds.
    const int autoSave = d->AutoSave();
    radioButton1_->setChecked(autoSave == 0);
    radioButton2_->setChecked(autoSave == -1);
    radioButton3_->setChecked(autoSave != 0 && autoSave != -1);
    // For example, 300000 shows as 300 seconds. A negative value other than -1 checks the interval
    // button but leaves the spin box unchanged.
    if (autoSave > 0) spinEdit1_->setValue(autoSave / 1000);
    comboBox1_->setCurrentIndex(static_cast<int>(d->Compression()));
    edit1_->setText(Q(d->MP3NamePattern()));
    checkBox3_->setChecked(d->MoveMP3sAfterGenreChange());
    checkBox9_->setChecked(d->RenameAndMoveMP3s());
    edit2_->setText(Q(BSD(d->MP3MoveRootDir())));
    // Rows are rebuilt from the database's subfolder list. Row n is given main genre n, so the
    // list order must match the genre numbering.
    listView1_->clear();
    int g = 0;
    for (const std::string& dir : d->MP3MoveSubDirs()) {
      auto* item = new QTreeWidgetItem(listView1_, {Q(dir), Q(MainGenreName(static_cast<unsigned>(g++)))});
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
  }
  if (t_.L != nullptr) checkBox1_->setChecked(t_.L->CopyMp3sBeforePlay());
  if (t_.D != nullptr) {
    checkBox2_->setChecked(t_.D->FollowFocus());
    checkBox6_->setChecked(t_.D->UseWinAmpForLenCheck());
  }
  if (TPlaySound* p = t_.P) {
    // Loading check states would otherwise run CheckListBox1ClickCheck for each item and might
    // force an engine back on midway. It runs once at the end instead.
    const QSignalBlocker block(checkListBox1_);
    const bool use[] = {p->UseFMOD(), p->UseOndix(), p->UseMCI(), p->UseWinAmp()};
    for (int i = 0; i < 4; ++i) checkListBox1_->item(i)->setCheckState(use[i] ? Qt::Checked : Qt::Unchecked);
  }
  if (t_.O != nullptr) comboBox2_->setCurrentIndex(static_cast<int>(t_.O->OVType()));
  if (t_.D != nullptr) checkBox7_->setChecked(t_.D->AutoDelBannedFiles());
  if (TPlayList* l = t_.L) {
    const int order = static_cast<int>(l->PlayOrder());
    // Play orders beyond the three listed directions show as "Von oben nach unten".
    comboBox3_->setCurrentIndex(order <= 2 ? order : 0);
    checkBox4_->setChecked(l->RepeatAll());
    checkBox5_->setChecked(l->Scan());
    spinEdit2_->setValue(l->ScanTime() / 1000);
  }
  if (t_.V != nullptr) {
    const TCrossover c = t_.V->Crossover();
    checkBox8_->setChecked(c != TCrossover::coNone);
    // TCrossover values after coNone map to combo items shifted down by one. When the crossover is
    // off, the combo keeps its previous item.
    if (c != TCrossover::coNone) comboBox4_->setCurrentIndex(static_cast<int>(c) - 1);
  }
  if (TPlaySound* p = t_.P) {
    spinEdit3_->setValue(p->FMODCrossoverTime() / 1000);
    // Clamped to the last item, so an out-of-range stored output type selects "Linux Alsa" instead
    // of leaving no selection.
    comboBox5_->setCurrentIndex(std::min(static_cast<int>(p->FMODSoundOutputTypes()), comboBox5_->count() - 1));
    spinEdit6_->setValue(p->FMODMixRate());
    spinEdit7_->setValue(p->FMODSoftChannels());
    // A stored buffer size of 0 appears as the default of 200 ms. AcceptSettings turns 200 back
    // into 0.
    spinEdit8_->setValue(p->FMODBufferSize() == 0 ? 200 : p->FMODBufferSize());
    spinEdit4_->setValue(p->OndixBufferCount());
    spinEdit5_->setValue(p->OndixBufferSize());
    labeledEdit2_->setText(Q(p->WinAmpClassName()));
    labeledEdit1_->setText(Q(p->WinAmpFile()));
  }
  if (TMusicDatabase* d = t_.D) {
    SelectText(listBox1_, QString::number(d->MP3EncoderSettings.Bitrate));
    SelectText(listBox2_, QString::number(d->MP3EncoderSettings.SampleRate));
    listBox3_->clearSelection();
    listBox3_->setCurrentRow(-1);
    // Selects the row whose kChannelModes entry equals the stored mode. A stored value not in the
    // table leaves no row selected.
    for (int i = 0; i < 3; ++i)
      if (kChannelModes[i] == d->MP3EncoderSettings.Channels) listBox3_->setCurrentRow(i);
    if (wmaPanel_ != nullptr) wmaPanel_->SetSettings(d->WMAEncoderSettings);
  }
  // Blocked signals and direct value changes skip some handlers, so all five are run to bring
  // every dependent control's enabled state in line with the loaded values.
  AutoSaveClick();
  MoveMP3sClick();
  CheckListBox1ClickCheck();
  ScanClick();
  CrossoverClick();
}

// Writes each control back to the same component ResetSettings read it from. Each group is skipped
// when its component is null.
void TOptionsForm::AcceptSettings() {
  if (TMusicDatabase* d = t_.D) {
    // Turns the three radio buttons into one number. For example, 300 seconds becomes 300000,
    // manual becomes 0, and after larger changes becomes -1.
    if (radioButton1_->isChecked()) d->SetAutoSave(0);
    else if (radioButton2_->isChecked()) d->SetAutoSave(-1);
    else d->SetAutoSave(spinEdit1_->value() * 1000);
    d->SetCompression(static_cast<TCompressionLevel>(comboBox1_->currentIndex()));
    d->SetMP3NamePattern(S(edit1_->text()));
    d->SetMoveMP3sAfterGenreChange(checkBox3_->isChecked());
    d->SetRenameAndMoveMP3s(checkBox9_->isChecked());
    // The root folder text is passed through BSA before it is stored.
    d->SetMP3MoveRootDir(BSA(S(edit2_->text())));
    std::vector<std::string> dirs;
    // Subfolders are collected in row order, so row n is saved as main genre n's folder.
    for (int i = 0; i < listView1_->topLevelItemCount(); ++i) dirs.push_back(S(listView1_->topLevelItem(i)->text(0)));
    d->SetMP3MoveSubDirs(dirs);
  }
  if (t_.L != nullptr) t_.L->SetCopyMp3sBeforePlay(checkBox1_->isChecked());
  if (t_.D != nullptr) {
    t_.D->SetFollowFocus(checkBox2_->isChecked());
    t_.D->SetUseWinAmpForLenCheck(checkBox6_->isChecked());
  }
  if (TPlaySound* p = t_.P) {
    // Indexes 0 to 3 follow the fixed engine order set in BuildAdvancedPage.
    const auto on = [this](int i) { return checkListBox1_->item(i)->checkState() == Qt::Checked; };
    p->SetUseFMOD(on(0));
    p->SetUseOndix(on(1));
    p->SetUseMCI(on(2));
    p->SetUseWinAmp(on(3));
  }
  // The overview's combo index is cast straight to TOVType, so its items must follow that enum.
  if (t_.O != nullptr) t_.O->SetOVType(static_cast<TOVType>(comboBox2_->currentIndex()));
  if (t_.D != nullptr) t_.D->SetAutoDelBannedFiles(checkBox7_->isChecked());
  if (TPlayList* l = t_.L) {
    // The combo index maps straight onto TPlayOrder values 0 to 2.
    l->SetPlayOrder(static_cast<TPlayOrder>(comboBox3_->currentIndex()));
    l->SetRepeatAll(checkBox4_->isChecked());
    l->SetScan(checkBox5_->isChecked());
    l->SetScanTime(spinEdit2_->value() * 1000);
  }
  // Unchecked crossover stores coNone. Otherwise the combo index is shifted up by one, so "immer"
  // at index 2 becomes TCrossover value 3.
  if (t_.V != nullptr)
    t_.V->SetCrossover(checkBox8_->isChecked() ? static_cast<TCrossover>(comboBox4_->currentIndex() + 1)
                                               : TCrossover::coNone);
  if (TPlaySound* p = t_.P) {
    p->SetFMODCrossoverTime(spinEdit3_->value() * 1000);
    p->SetFMODSoundOutputTypes(static_cast<TFSoundOutputTypes>(comboBox5_->currentIndex()));
    p->SetFMODMixRate(spinEdit6_->value());
    p->SetFMODSoftChannels(spinEdit7_->value());
    // The default of 200 ms is stored as 0. Any other value is stored as it is.
    p->SetFMODBufferSize(spinEdit8_->value() == 200 ? 0 : spinEdit8_->value());
    p->SetOndixBufferCount(spinEdit4_->value());
    p->SetOndixBufferSize(spinEdit5_->value());
    p->SetWinAmpClassName(S(labeledEdit2_->text()));
    p->SetWinAmpFile(S(labeledEdit1_->text()));
  }
  if (TMusicDatabase* d = t_.D) {
    // With no valid selection the defaults 128 kbps and 44100 Hz are stored, as the page's note
    // names.
    d->MP3EncoderSettings.Bitrate = SelectedNumber(listBox1_, 128);
    d->MP3EncoderSettings.SampleRate = SelectedNumber(listBox2_, 44100);
    QListWidgetItem* channel = listBox3_->currentItem();
    // A selected row stores its kChannelModes entry, so row 0 stores 3. No selection stores 0.
    d->MP3EncoderSettings.Channels =
        channel != nullptr && channel->isSelected() ? kChannelModes[listBox3_->row(channel)] : 0;
    // Wave settings are fixed at 44100 Hz, 16 bit and two channels, matching the note on the Wave
    // Encoder tab.
    d->WAVEncoderSettings = TWAVEncoderSettings{44100, 16, 2};
    // If the WMA tab was never opened, the stored WMA settings stay as they are.
    if (wmaPanel_ != nullptr) d->WMAEncoderSettings = wmaPanel_->Settings();
  }
}
