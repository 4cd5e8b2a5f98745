/*
 * Dialog for editing the WMA encoder settings kept in the music database. A codec list and five
 * value lists are filled with every value that any codec allows; current_ holds the settings being
 * edited. A row change in any list runs ListChanged, which copies the selections into current_,
 * and CheckSettings then enables the lists that fit the codec and reports whether the combination
 * is valid. OK writes current_ to the database; SetSettings fills the lists with filling_ set, so
 * their own change signals are ignored.
 */
#include "visual/wmaenccfgdlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "core/database/musicdatabase.h"
#include "encoding/wmasettings.h"

namespace {

// Indexed by codec number, so the order must match the TCodec values.
constexpr const char* kCodecCaptions[kCodecCount] = {
    "Standard, konstante Bitrate",           "Professional, konstante Bitrate",
    "Sprache, konstante Bitrate",            "PCM (unkomprimiert)",
    "Standard, variabel nach Qualität",      "Professional, variabel nach Qualität",
    "Verlustfrei (Lossless)",                "Standard, variabel nach Bitrate",
    "Professional, variabel nach Bitrate",   "Standard, variabel mit Spitzenbitrate",
    "Professional, variabel mit Spitzenbitrate"};

// What the encoder says of a codec it cannot make.
constexpr const char* kUnavailable = "auf diesem System nicht verfügbar";

// An out-of-range stored value falls back to codec 0: 200 becomes 0.
TCodec CodecOf(std::uint8_t value) { return static_cast<TCodec>(value < kCodecCount ? value : 0); }

// The values every codec's list offers for one field, ascending.
struct TListValues {
  // std::set keeps each value once and in ascending order.
  std::set<int> Bitrates, Qualities, SampleRates, Channels, BitDepths;
};

TListValues CollectValues() {
  TListValues v;
  for (int c = 0; c < kCodecCount; ++c) {
    for (const TWMASettingEntry& e : AllowedSettings(static_cast<TCodec>(c))) {
      // Entries marked kQualityEntry contribute their quality and no bitrate; the others
      // contribute a bitrate and no quality.
      if (e.Bitrate == kQualityEntry) v.Qualities.insert(e.Quality);
      else v.Bitrates.insert(e.Bitrate);
      v.SampleRates.insert(e.SampleRateKHz);
      v.Channels.insert(e.Channels);
      v.BitDepths.insert(e.BitDepth);
    }
  }
  return v;
}

QListWidget* ValueList(const char* name, const std::set<int>& values, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  for (const int value : values) {
    auto* item = new QListWidgetItem(QString::number(value), list);
    // The number is kept in UserRole, which SelectValue and SelectedValue compare instead of the
    // text.
    item->setData(Qt::UserRole, value);
  }
  return list;
}

// Selects the item holding `value`; none when no item does.
void SelectValue(QListWidget* list, int value) {
  // Cleared first, so a value absent from the list leaves no selection.
  list->clearSelection();
  list->setCurrentRow(-1);
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toInt() == value) list->setCurrentRow(i);
}

// The selected item's value, or `fallback` when nothing is selected.
int SelectedValue(const QListWidget* list, int fallback) {
  const QListWidgetItem* item = list->currentItem();
  // A current item that is not selected counts as nothing selected.
  return item != nullptr && item->isSelected() ? item->data(Qt::UserRole).toInt() : fallback;
}

}  // namespace

TWMAEncCfgDlg::TWMAEncCfgDlg(TMusicDatabase* db, QWidget* parent)
    : QDialog(parent), db_(db) {
  setObjectName("TWMAEncCfgDlg");
  setWindowTitle(QStringLiteral("WMA-Encoder konfigurieren"));
  const TListValues values = CollectValues();

  codecs_ = new QListWidget(this);
  codecs_->setObjectName("CodecList");
  codecs_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Unavailable codecs are greyed but stay selectable.
  const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
  for (int c = 0; c < kCodecCount; ++c) {
    const auto codec = static_cast<TCodec>(c);
    QString caption = QString::fromUtf8(kCodecCaptions[c]);
    auto* item = new QListWidgetItem(codecs_);
    item->setData(Qt::UserRole, c);
    if (!EncoderCanMake(codec)) {
      // Listed so that a stored choice shows, but marked as what it is here.
      caption += QStringLiteral(" (%1)").arg(QString::fromUtf8(kUnavailable));
      item->setForeground(grey);
      item->setToolTip(QStringLiteral("Den Codec %1 kann der WMA-Encoder auf diesem System nicht erzeugen.")
                           .arg(QString::fromUtf8(CodecInfo(codec).ScriptCodec)));
    }
    item->setText(caption);
  }

  bitrates_ = ValueList("BitrateList", values.Bitrates, this);
  qualities_ = ValueList("QualityList", values.Qualities, this);
  sampleRates_ = ValueList("SampleRateList", values.SampleRates, this);
  channels_ = ValueList("ChannelList", values.Channels, this);
  bitDepths_ = ValueList("BitDepthList", values.BitDepths, this);

  // The codec list across the top, the value lists side by side below it.
  auto* grid = new QGridLayout;
  auto* codecLabel = new QLabel(QStringLiteral("Codec"), this);
  codecLabel->setBuddy(codecs_);
  grid->addWidget(codecLabel, 0, 0, 1, 6);
  grid->addWidget(codecs_, 1, 0, 1, 6);
  // Tall enough to show every codec without scrolling: row height times the count, plus both
  // frames and 4 pixels.
  codecs_->setFixedHeight(codecs_->sizeHintForRow(0) * kCodecCount + 2 * codecs_->frameWidth() + 4);
  const std::pair<const char*, QListWidget*> columns[] = {{"Bitrate (kbps)", bitrates_}, {"Qualität", qualities_},
                                                          {"Frequenz (kHz)", sampleRates_}, {"Kanäle", channels_},
                                                          {"Bits", bitDepths_}};
  int column = 0;
  for (const auto& [caption, list] : columns) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setBuddy(list);
    // As wide as the caption or the widest number with its scroll bar.
    list->setFixedWidth(std::max(label->sizeHint().width(), list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                                                                list->verticalScrollBar()->sizeHint().width() + 8));
    grid->addWidget(label, 2, column);
    grid->addWidget(list, 3, column);
    ++column;
  }
  // The empty sixth column takes the spare width, so the value lists keep their fixed widths on
  // the left.
  grid->setColumnStretch(5, 1);
  grid->setRowStretch(3, 1);

  twoPass_ = new QCheckBox(QStringLiteral("In zwei Durchgängen kodieren (2-Pass)"), this);
  twoPass_->setObjectName("CheckBox1");
  validity_ = new QLabel(this);
  validity_->setObjectName("ValidityLabel");
  availability_ = new QLabel(this);
  availability_->setObjectName("AvailabilityLabel");
  availability_->setWordWrap(true);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addWidget(twoPass_);
  layout->addWidget(validity_);
  layout->addWidget(availability_);
  layout->addLayout(buttons);

  // All six lists feed ListChanged.
  for (QListWidget* list : {codecs_, bitrates_, qualities_, sampleRates_, channels_, bitDepths_})
    connect(list, &QListWidget::currentRowChanged, this, [this] { ListChanged(); });
  connect(twoPass_, &QCheckBox::toggled, this, [this](bool on) {
    // Ignores the toggle that SetSettings itself causes.
    if (!filling_) current_.Use2Pass = on;
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (db_ != nullptr) db_->WMAEncoderSettings = current_;
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  // Without a database the dialog starts from default settings.
  SetSettings(db_ != nullptr ? db_->WMAEncoderSettings : TWMAEncoderSettings{});
  // At least as wide as the longest codec caption plus 60 pixels.
  resize(std::max(sizeHint().width(), codecs_->sizeHintForColumn(0) + 60), 480);
}

void TWMAEncCfgDlg::SetSettings(const TWMAEncoderSettings& settings) {
  current_ = settings;
  current_.Codec = static_cast<std::uint8_t>(CodecOf(settings.Codec));
  // The row changes that SelectValue causes would run ListChanged on half-filled lists;
  // CheckSettings runs once at the end instead.
  filling_ = true;
  SelectValue(codecs_, current_.Codec);
  SelectValue(bitrates_, current_.Bitrate);
  SelectValue(qualities_, current_.Quality);
  SelectValue(sampleRates_, current_.SampleRateKHz);
  SelectValue(channels_, current_.Channels);
  SelectValue(bitDepths_, current_.BitDepth);
  twoPass_->setChecked(current_.Use2Pass);
  filling_ = false;
  CheckSettings();
}

void TWMAEncCfgDlg::SetEmbedded(bool embedded) {
  ok_->setVisible(!embedded);
  cancel_->setVisible(!embedded);
  // Makes the dialog a plain child widget for use inside another window.
  if (embedded) setWindowFlags(Qt::Widget);
}

// Valid only when this system's encoder can make the codec and the codec allows the whole
// combination.
bool TWMAEncCfgDlg::IsValid() const {
  const TCodec codec = CodecOf(current_.Codec);
  return EncoderCanMake(codec) && IsValidWMASetting(codec, current_.Bitrate, current_.Quality,
                                                    current_.SampleRateKHz, current_.Channels, current_.BitDepth);
}

void TWMAEncCfgDlg::ListChanged() {
  if (filling_) return;
  // A list with no selection keeps the current value, so a stored value absent from its list
  // survives edits in the other lists.
  current_.Codec = static_cast<std::uint8_t>(SelectedValue(codecs_, current_.Codec));
  current_.Bitrate = static_cast<std::uint16_t>(SelectedValue(bitrates_, current_.Bitrate));
  current_.Quality = static_cast<std::uint8_t>(SelectedValue(qualities_, current_.Quality));
  current_.SampleRateKHz = static_cast<std::uint8_t>(SelectedValue(sampleRates_, current_.SampleRateKHz));
  current_.Channels = static_cast<std::uint8_t>(SelectedValue(channels_, current_.Channels));
  current_.BitDepth = static_cast<std::uint8_t>(SelectedValue(bitDepths_, current_.BitDepth));
  CheckSettings();
}

// Enables the lists the codec's setting names and reports the combination.
void TWMAEncCfgDlg::CheckSettings() {
  const TCodec codec = CodecOf(current_.Codec);
  const TCodecInfo& info = CodecInfo(codec);
  // Quality-form codecs take a quality and no bitrate; disabled lists keep their selection and
  // value.
  bitrates_->setEnabled(!info.QualityForm);
  qualities_->setEnabled(info.QualityForm);
  bitDepths_->setEnabled(info.WithBitDepth);
  // Two passes exist for the constant-bitrate codecs only.
  twoPass_->setEnabled(info.OnePassMode != info.TwoPassMode);
  validity_->setText(QString::fromUtf8(IsValid() ? kWMASettingsValid : kWMASettingsInvalid));
  // An unavailable codec is reported before a codec that accepts no setting; otherwise the label
  // is cleared.
  if (!EncoderCanMake(codec)) {
    availability_->setText(QStringLiteral("Den Codec %1 kann der WMA-Encoder auf diesem System nicht erzeugen.")
                               .arg(QString::fromUtf8(info.ScriptCodec)));
  } else if (AllowedSettings(codec).empty()) {
    availability_->setText(QStringLiteral("Für diesen Codec nimmt der WMA-Encoder keine Einstellung an."));
  } else {
    availability_->clear();
  }
  // Hidden when empty so that it takes no space.
  availability_->setVisible(!availability_->text().isEmpty());
}

// The database changes only through OK; the result tells whether the dialog was accepted.
bool RunWMAEncCfgDialog(QWidget* parent, TMusicDatabase& db) {
  TWMAEncCfgDlg dialog(&db, parent);
  return dialog.exec() == QDialog::Accepted;
}
