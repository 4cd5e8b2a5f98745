#pragma once
// TOptionsForm: the manager's settings window ("Optionen"), hosted in a dock
// form. It keeps nothing itself: ResetSettings copies the components'
// properties into the controls, AcceptSettings copies the controls back; the
// components store their values in the settings file themselves.

#include <QWidget>

#include "toolsapi/messages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMusicDatabase;
class TMusicOverview;
class TPlayList;
class TPlaySound;
class TVisPlaySound;
class TWMAEncCfgDlg;

// The components whose properties the form shows (any may be null).
struct TOptionsTargets {
  TMusicDatabase* D = nullptr;
  TPlayList* L = nullptr;
  TPlaySound* P = nullptr;
  TMusicOverview* O = nullptr;
  TVisPlaySound* V = nullptr;
};

// The fields offered for the file-name pattern, in menu order.
inline constexpr const char* kPatternFields[] = {"Title",   "Artist",  "Album",    "Year",    "Comment", "Format",
                                                 "LengthV", "LengthF", "ID3Genre", "KBps",    "Frq",     "Channels",
                                                 "Emphasis", "TrackNr", "ID3Flags", "MainGenre"};

class TOptionsForm final : public QWidget {
  Q_OBJECT
public:
  TOptionsForm(TMessageFunctions& messages, TOptionsTargets targets, QWidget* parent = nullptr);

  void ResetSettings();
  void AcceptSettings();

  // Handlers (the controls call them; tests may too).
  void AutoSaveClick();
  void ScanClick();
  void CrossoverClick();
  void MoveMP3sClick();
  void CheckListBox1ClickCheck();
  void SpeedButton1Click();
  void AddMP3FormatStr(const QString& caption);
  void SpeedButton2Click();
  void ListView1Edited(QTreeWidgetItem* item);
  void PageControl1Change(int page);
  void ShowMp3Encoder();

  QTabWidget* PageControl1() const { return pageControl1_; }
  // The WMA encoder panel, made when its page is first shown (null before).
  TWMAEncCfgDlg* WMAEncoderPanel() const { return wmaPanel_; }
  QMenu* PopupMenu1() const { return popupMenu1_; }

private:
  void BuildDatabasePage();
  void BuildFileNamePage();
  void BuildViewPage();
  void BuildPlayListPage();
  void BuildPlayerPage();
  void BuildAdvancedPage();
  void BuildBannListPage();
  void BuildEmptyPage(const QString& caption, const QString& note);
  void BuildMP3EncoderPage();
  void BuildWMAEncoderPage();
  QSpinBox* Spin(const char* name, int min, int max, int value, int step = 1);

  TMessageFunctions& messages_;
  TOptionsTargets t_;
  QTabWidget* pageControl1_ = nullptr;
  QMenu* popupMenu1_ = nullptr;
  QRadioButton *radioButton1_ = nullptr, *radioButton2_ = nullptr, *radioButton3_ = nullptr;
  QSpinBox *spinEdit1_ = nullptr, *spinEdit2_ = nullptr, *spinEdit3_ = nullptr, *spinEdit4_ = nullptr,
           *spinEdit5_ = nullptr, *spinEdit6_ = nullptr, *spinEdit7_ = nullptr, *spinEdit8_ = nullptr;
  QComboBox *comboBox1_ = nullptr, *comboBox2_ = nullptr, *comboBox3_ = nullptr, *comboBox4_ = nullptr,
            *comboBox5_ = nullptr;
  QLineEdit *edit1_ = nullptr, *edit2_ = nullptr, *labeledEdit1_ = nullptr, *labeledEdit2_ = nullptr;
  QToolButton *speedButton1_ = nullptr, *speedButton2_ = nullptr;
  QCheckBox *checkBox1_ = nullptr, *checkBox2_ = nullptr, *checkBox3_ = nullptr, *checkBox4_ = nullptr,
            *checkBox5_ = nullptr, *checkBox6_ = nullptr, *checkBox7_ = nullptr, *checkBox8_ = nullptr,
            *checkBox9_ = nullptr;
  QLabel *label3_ = nullptr, *label4_ = nullptr, *label15_ = nullptr, *label17_ = nullptr;
  QLabel* mp3Note_ = nullptr;
  QWidget* wmaPage_ = nullptr;
  TWMAEncCfgDlg* wmaPanel_ = nullptr;
  QTreeWidget* listView1_ = nullptr;
  QListWidget *checkListBox1_ = nullptr, *listBox1_ = nullptr, *listBox2_ = nullptr, *listBox3_ = nullptr;
  bool editing_ = false;  // ListView1Edited's own change
};
