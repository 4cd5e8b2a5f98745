/*
 * Shows a non-modal, stay-on-top progress window with a status line, a main bar, a thin sub-bar
 * and a cancel button that asks the database to stop its running action. A TTimeGuesser reads the
 * main bar's position, and its remaining-time text appears in the bar and as a tooltip. The window
 * placement is read under key_ at construction and written on destruction when writeSettings_ is
 * set. Closing the window or pressing cancel only requests the abort and hides the window. It is
 * never closed for good from the user side.
 */
#include "manager/prgform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "toolsapi/formplacement.h"

namespace {

// The height is fixed at 130 pixels. The width may range from 255 to 800 and starts at 380,
// including when a stored width is restored.
constexpr int kHeight = 130;
constexpr int kMinWidth = 255;
constexpr int kMaxWidth = 800;
constexpr int kDefaultWidth = 380;

}  // namespace

// Returns the title text for an action type. Types 4 and 5 share a text, and any value outside 1
// to 9 gives "Fortschritt".
const char* ProgressCaption(TProgressType type) {
  switch (type) {
    case 1: return "Lade die Datenbank";
    case 2: return "Speichere die Datenbank";
    case 3: return "Überprüfe Datenbank auf Änderungen";
    case 4:
    case 5: return "Dursuche Ordner nach neuen Songs";
    case 6: return "Nehme Songs in die Datenbank auf";
    case 7: return "Suche nach neuen Songs und deren Übereinstimmungen";
    case 8: return "Lese die Songs einer Backup-CD ein";
    case 9: return "Kopiere die Songs an die Zielorte";
    default: return "Fortschritt";
  }
}

// For example, (3, 10, "") gives "3 von 10", (0, 0, "x") gives "x", and (3, 10, "x") gives "3 von
// 10 - x".
std::string ProgressLabel(int cur, int max, const std::string& descr) {
  const std::string counts = std::to_string(cur) + " von " + std::to_string(max);
  if (descr.empty()) return counts;
  if (cur == 0 && max == 0) return descr;
  return counts + " - " + descr;
}

TPrgForm::TPrgForm(QWidget* parent, TRuntime& runtime, TMusicDatabase& database, const std::string& key)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      database_(database), key_(key), owner_(std::make_unique<TComponent>()) {
  setWindowTitle("Fortschritt");
  setModal(false);
  label1_ = new QLabel(this);
  label1_->setTextFormat(Qt::PlainText);
  progressBar1_ = new QProgressBar(this);
  progressBar2_ = new QProgressBar(this);
  progressBar2_->setTextVisible(false);
  progressBar2_->setMaximumHeight(10);
  button1_ = new QPushButton("Abbrechen", this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  layout->addWidget(label1_);
  layout->addWidget(progressBar1_);
  layout->addWidget(progressBar2_);
  layout->addWidget(button1_, 0, Qt::AlignHCenter);
  connect(button1_, &QPushButton::clicked, this, [this] { Abort(); });

  setFixedHeight(kHeight);
  setMinimumWidth(kMinWidth);
  setMaximumWidth(kMaxWidth);
  resize(kDefaultWidth, kHeight);

  // The guesser is given owner_.get() and the runtime. It refreshes every 100 ms over 50 frames
  // and names its units MP3 and MP3s.
  timeGuesser_ = new TTimeGuesser(owner_.get(), runtime);
  timeGuesser_->SetFormat(kTimeGuessFormat);
  timeGuesser_->SetUnitName("MP3");
  timeGuesser_->SetUnitsName("MP3s");
  timeGuesser_->SetRefreshInterval(100);
  timeGuesser_->SetFrameCount(50);
  // Both values are taken relative to the bar's minimum, which ShowProgress always sets to 0.
  timeGuesser_->Source = [this](std::int64_t& position, std::int64_t& max) {
    position = progressBar1_->value() - progressBar1_->minimum();
    max = progressBar1_->maximum() - progressBar1_->minimum();
  };
  timeGuesser_->OnChange.Add([this](TComponent*, const std::string& text) { GuessChanged(text); });

  TFormPlacement p;
  // A stored placement sets the position and a clamped width, but the height is always kHeight.
  // Without one, the window is centred on its parent if there is a parent.
  if (ReadFormPlacement(TRWReg(key_), "PrgForm", p)) {
    setGeometry(p.Left, p.Top, std::clamp(p.Width, kMinWidth, kMaxWidth), kHeight);
  } else if (parent != nullptr) {
    const QRect r = parent->frameGeometry();
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
}

// Errors while storing are swallowed, because a destructor must not let exceptions escape.
TPrgForm::~TPrgForm() {
  if (writeSettings_) {
    try {
      TRWReg reg(key_);
      const QRect g = geometry();
      WriteFormPlacement(reg, "PrgForm", TFormPlacement{g.x(), g.y(), g.width(), g.height(), false, true});
    } catch (const std::exception&) {
      // A placement that cannot be stored is not worth a message at this point.
    }
  }
}

void TPrgForm::GuessChanged(const std::string& text) {
  QString full = QString::fromStdString(text);
  // Line breaks are normalised so that section('\n') below finds the first line.
  full.replace("\r\n", "\n");
  progressBar1_->setToolTip(full);
  setToolTip(full);
  // The first line ("Noch m:ss") goes into the bar beside the percentage.
  const QString first = full.section('\n', 0, 0).trimmed();
  // %p is Qt's percentage placeholder. With an empty first line, only the percentage shows.
  progressBar1_->setFormat(first.isEmpty() ? QString("%p %") : QString("%p % – ") + first);
}

// Returns the whole-number percentage, or -1 when the display is indeterminate or max is not
// positive. For example, cur 3 with max 8 returns 37, and the title ends with " - 37 %".
int TPrgForm::ShowProgress(int cur, int max, int curSub, int maxSub, TProgressType type, const std::string& descr,
                           bool determinate) {
  QString caption = ProgressCaption(type);
  label1_->setText(QString::fromStdString(ProgressLabel(cur, max, descr)));
  int percent = -1;
  if (determinate) {
    // Negative maxima become 0 and values are clamped into range, so the bars never receive an
    // inverted range.
    progressBar1_->setRange(0, std::max(max, 0));
    progressBar1_->setValue(std::clamp(cur, 0, std::max(max, 0)));
    progressBar2_->setRange(0, std::max(maxSub, 0));
    progressBar2_->setValue(std::clamp(curSub, 0, std::max(maxSub, 0)));
    if (max > 0) {
      percent = static_cast<int>(100.0 / max * cur);
      caption += QString(" - %1 %").arg(percent);
    }
  }
  setWindowTitle(caption);
  return percent;
}

// Serves the cancel button, the window close and Escape.
void TPrgForm::Abort() {
  // The database takes the request only while an action runs.
  if (database_.Busy()) database_.CancelOperation();
}

void TPrgForm::closeEvent(QCloseEvent* event) {
  Abort();
  hide();
  // Ignoring the event keeps the dialog object alive after it has been hidden.
  event->ignore();
}

// Replaces QDialog's reject, so Escape only requests the abort and does not close the dialog.
void TPrgForm::reject() { Abort(); }
