/*
 * Player panel that shows the open song, its time and position, and sends the player commands. The
 * constructor builds the labels, the slider and five buttons; SetPlaySound links the panel to a
 * player and subscribes to its stopped and paused events, both of which end in Refresh. Refresh
 * reads the player's status, position and length, and each button clicks the matching item of the
 * player's menu. While the slider is held, ShowPosition leaves it and the time label alone, and
 * releasing it seeks once.
 */
#include "visual/visplaysound.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"
#include "metadata/readid3tag.h"
#include "visual/visresources.h"

namespace {

struct TButtonSpec {
  const char* image;
  const char* tip;
  int command;
};
// This order is the order of buttons_ and Button(index); Refresh enables indices 0 to 2 by status.
constexpr TButtonSpec kButtons[5] = {
    {kImagePlay, "Play (F5)", pcPlay},         {kImagePause, "Pause (F6)", pcPause},
    {kImageStop, "Stop (F7)", pcStop},         {kImagePrev, "Vorheriges (F9)", pcPrevious},
    {kImageNext, "Nächstes (F10)", pcNext},
};

// Artist, title and album of the song, joined by " - "; the file's name when the tag has none.
std::string SongCaption(const TID3Tag& tag, const std::string& fileName) {
  // Empty parts are skipped: artist "A", empty title, album "C" gives "A - C".
  std::string text;
  for (const std::string* part : {&tag.Artist, &tag.Title, &tag.Album}) {
    if (part->empty()) continue;
    if (!text.empty()) text += " - ";
    text += *part;
  }
  if (text.empty()) text = QFileInfo(QString::fromStdString(fileName)).completeBaseName().toStdString();
  return text;
}

}  // namespace

QString TimeText(std::uint32_t positionMs, std::uint32_t lengthMs) {
  // Cut to whole seconds: 125999 ms is 125 s, shown as "02:05". Minutes are not capped, so 6000 s
  // gives "100:00".
  const unsigned pos = positionMs / 1000;
  const unsigned len = lengthMs / 1000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2u:%.2u von %.2u:%.2u", pos / 60, pos % 60, len / 60, len % 60);
  return QString::fromLatin1(buf);
}

TVisPlaySound::TVisPlaySound(QWidget* parent) : QWidget(parent) {
  song_ = new QLabel(kNoSongText, this);
  song_->setTextFormat(Qt::PlainText);
  song_->setMinimumWidth(120);
  QFont bold = song_->font();
  bold.setBold(true);
  song_->setFont(bold);
  time_ = new QLabel(QStringLiteral("00:00 von 00:00"), this);
  time_->setMinimumWidth(time_->fontMetrics().horizontalAdvance("000:00 von 000:00"));
  time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  slider_ = new QSlider(Qt::Horizontal, this);
  // An empty range until ShowPosition receives a length.
  slider_->setRange(0, 0);
  slider_->setTracking(true);

  auto* top = new QHBoxLayout;
  top->addWidget(song_, 1);
  top->addWidget(time_);
  auto* controls = new QHBoxLayout;
  for (int i = 0; i < 5; ++i) {
    buttons_[i] = new QToolButton(this);
    buttons_[i]->setToolTip(QString::fromUtf8(kButtons[i].tip));
    buttons_[i]->setAutoRaise(true);
    buttons_[i]->setIconSize(QSize(24, 24));
    // The button text is the tip's first word: "Vorheriges (F9)" gives "Vorheriges".
    buttons_[i]->setText(QString::fromUtf8(kButtons[i].tip).section(' ', 0, 0));
    buttons_[i]->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const int command = kButtons[i].command;
    connect(buttons_[i], &QToolButton::clicked, this, [this, command] { RunCommand(command); });
    controls->addWidget(buttons_[i]);
  }
  controls->addWidget(slider_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addLayout(controls);

  // dragging_ stops ShowPosition from moving the handle under the user; sliderMoved previews the
  // time, and the release seeks.
  connect(slider_, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
  connect(slider_, &QSlider::sliderMoved, this, [this](int value) {
    time_->setText(TimeText(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(slider_->maximum())));
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    dragging_ = false;
    // Seeks only when a file is open.
    if (playSound_ != nullptr && !playSound_->FileName().empty())
      playSound_->SetPosition(static_cast<std::uint32_t>(slider_->value()));
  });
}

TVisPlaySound::~TVisPlaySound() { Detach(); }

void TVisPlaySound::Detach() {
  if (playSound_ == nullptr) return;
  // tokens_[0] is the stopped handler and tokens_[1] the paused one, as stored in SetPlaySound.
  playSound_->OnPlayingStopped.Remove(tokens_[0]);
  playSound_->OnPlayingPaused.Remove(tokens_[1]);
  // Cleared only while the player still points here, so a panel bound later keeps its link.
  if (playSound_->VisPlaySound() == this) playSound_->SetVisPlaySound(nullptr);
  playSound_ = nullptr;
}

void TVisPlaySound::SetPlaySound(TPlaySound* playSound) {
  if (playSound == playSound_) return;
  Detach();
  playSound_ = playSound;
  if (playSound_ != nullptr) {
    playSound_->SetVisPlaySound(this);
    tokens_[0] = playSound_->OnPlayingStopped.Add([this](TComponent*) { Refresh(); });
    tokens_[1] = playSound_->OnPlayingPaused.Add([this](TComponent*) { Refresh(); });
  }
  // Also runs for a null player, which shows the idle state.
  Refresh();
}

void TVisPlaySound::SetResources(const TVisResources* resources) {
  resources_ = resources;
  // The binder uses these images for the right-click menu.
  binder_.SetImages(resources != nullptr ? &resources->MenuImages() : nullptr);
  for (int i = 0; i < 5; ++i) {
    const QIcon icon = resources != nullptr ? resources->Icon(kButtons[i].image) : QIcon();
    buttons_[i]->setIcon(icon);
    // Without an image the button shows its name.
    buttons_[i]->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
  }
}

QString TVisPlaySound::SongText() const { return song_->text(); }
QString TVisPlaySound::TimeLabelText() const { return time_->text(); }

void TVisPlaySound::RunCommand(int command) {
  if (playSound_ == nullptr) return;
  try {
    // A command that the menu lacks does nothing; Refresh still runs.
    if (TMenuExItem* item = playSound_->Menu().FindCommand(command)) item->Click();
  } catch (const std::exception& e) {
    playSound_->Messages().ErrMessage(e.what());
  }
  Refresh();
}

void TVisPlaySound::ShowIdle() {
  song_->setText(kNoSongText);
  // Only the idle state clears the tool tip; ShowNoFile leaves it as it was.
  song_->setToolTip({});
  time_->setText(QStringLiteral("00:00 von 00:00"));
  slider_->setRange(0, 0);
}

void TVisPlaySound::ShowNoFile() {
  song_->setText(kFileNotFoundText);
  time_->setText(QStringLiteral("00:00 von 00:00"));
  slider_->setRange(0, 0);
}

void TVisPlaySound::ShowTitle(const std::string& fileName) {
  if (fileName.empty()) {
    ShowIdle();
    return;
  }
  if (!QFileInfo::exists(QString::fromStdString(fileName))) {
    ShowNoFile();
    return;
  }
  TID3Tag tag;
  // A file known to the database uses its stored tag; otherwise the tag is read from the file.
  TMusicDatabase* db = playSound_ != nullptr ? playSound_->MusicDatabase() : nullptr;
  const int index = db != nullptr ? db->IndexOfFile(fileName) : -1;
  if (index >= 0) {
    tag = db->Songs(index);
  } else {
    TReadID3TagOptions options;
    ReadID3Tag(fileName, tag, options);
  }
  song_->setText(QString::fromStdString(SongCaption(tag, fileName)));
  song_->setToolTip(QString::fromStdString(fileName));
}

void TVisPlaySound::ShowPosition(std::uint32_t position, std::uint32_t length) {
  // QSlider works in int, so the length is clamped to INT32_MAX and the position to the length.
  if (length > static_cast<std::uint32_t>(INT32_MAX)) length = INT32_MAX;
  if (position > length) position = length;
  if (!dragging_) {
    time_->setText(TimeText(position, length));
    // The range is set only when the length changes.
    if (slider_->maximum() != static_cast<int>(length)) slider_->setRange(0, static_cast<int>(length));
    slider_->setValue(static_cast<int>(position));
  }
}

void TVisPlaySound::Refresh() {
  if (playSound_ == nullptr || playSound_->FileName().empty()) {
    ShowIdle();
    return;
  }
  const TPSStatus status = playSound_->Status();
  // Play is enabled unless playing, Pause only while playing, Stop while playing or paused;
  // Previous and Next are not changed.
  buttons_[0]->setEnabled(status != TPSStatus::psPlaying);
  buttons_[1]->setEnabled(status == TPSStatus::psPlaying);
  buttons_[2]->setEnabled(status == TPSStatus::psPlaying || status == TPSStatus::psPaused);
  // The title is looked up only while the label still shows the no-song text; a shown title or the
  // not-found text stays until ShowTitle or ShowIdle replaces it.
  if (song_->text() == kNoSongText) ShowTitle(playSound_->FileName());
  ShowPosition(playSound_->Position(), playSound_->Length());
}

void TVisPlaySound::PlaySoundGone() {
  playSound_ = nullptr;
  ShowIdle();
}

void TVisPlaySound::contextMenuEvent(QContextMenuEvent* event) {
  if (playSound_ == nullptr) return;
  // Refresh runs after Popup returns, since a menu command may have changed the player's state.
  binder_.Popup(playSound_->Menu(), event->globalPos(), this);
  Refresh();
}
