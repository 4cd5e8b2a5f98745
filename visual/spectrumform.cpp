/*
 * Shows spectrum frames that a drawing component renders into a target window. PresentFrame copies
 * each frame into `image_` under `mutex_` and queues the repaint, so it may be called off the GUI
 * thread; paintEvent reads the image under the same lock. WantsFrames and ClientSize report state
 * cached from show, hide, state and resize events. TSpectrumForm adds a caption, an on-top
 * translucent window and a context menu for enable, style and full screen. It moves the drawing
 * target between itself and a frameless full-screen view created on first use. `watch_` clears
 * `draw_` when that component goes, and SyncMenu sets the menu's checks from it after each change.
 */
#include "visual/spectrumform.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cstring>

namespace {

constexpr const char* kCaption = "Spectrum Analyzer";
// Opacity of about 0.94.
constexpr double kOpacity = 240.0 / 255.0;

}  // namespace

// The paint event covers the whole area itself (black, then the image), so Qt need not clear it
// first.
TSpectrumView::TSpectrumView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setMinimumSize(40, 30);
}

// Returns the sizes cached in resizeEvent rather than asking the widget.
void TSpectrumView::ClientSize(int& width, int& height) {
  width = width_;
  height = height_;
}

bool TSpectrumView::WantsFrames() { return visible_; }

void TSpectrumView::PresentFrame(const TFrameBuffer& frame) {
  {
    std::lock_guard lock(mutex_);
    // The image is reallocated only when the frame size changes.
    if (image_.width() != frame.Width() || image_.height() != frame.Height())
      image_ = QImage(frame.Width(), frame.Height(), QImage::Format_RGB32);
    // The frame is bottom-up, the image top-down.
    for (int y = 0; y < frame.Height(); ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(image_.scanLine(frame.Height() - 1 - y));
      const std::uint32_t* in = frame.Data() + static_cast<std::size_t>(y) * frame.Width();
      // The alpha byte is forced to 0xFF, as RGB32 requires.
      for (int x = 0; x < frame.Width(); ++x) out[x] = in[x] | 0xFF000000u;
    }
  }
  // The repaint is queued to the widget's thread; the lock is released before this call.
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

// The rate is forwarded on the GUI thread; nothing happens while OnFrameRate is empty.
void TSpectrumView::ShowFrameRate(int framesPerSecond) {
  QMetaObject::invokeMethod(
      this,
      [this, framesPerSecond] {
        if (OnFrameRate) OnFrameRate(framesPerSecond);
      },
      Qt::QueuedConnection);
}

// A deep copy, so the caller's image does not change with later frames.
QImage TSpectrumView::LatestFrame() const {
  std::lock_guard lock(mutex_);
  return image_.copy();
}

// Where the image is smaller than the widget, the rest stays black.
void TSpectrumView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  std::lock_guard lock(mutex_);
  if (!image_.isNull()) painter.drawImage(0, 0, image_);
}

void TSpectrumView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  width_ = width();
  height_ = height();
}

// A minimized top-level window counts as not visible, so WantsFrames stops asking for frames.
void TSpectrumView::UpdateVisible() {
  const QWidget* top = window();
  visible_ = isVisible() && !(top != nullptr && top->isMinimized());
}

void TSpectrumView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateVisible();
}

void TSpectrumView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  visible_ = false;
}

void TSpectrumView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) UpdateVisible();
}

// The watcher nulls `draw_` when the watched component goes away, so later calls find no drawer.
TSpectrumForm::TSpectrumForm(QWidget* parent)
    : TSpectrumView(parent), watch_([this](TComponent*) { draw_ = nullptr; }) {
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowOpacity(kOpacity);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  menu_ = std::make_unique<QMenu>();
  active_ = menu_->addAction(QString::fromUtf8("Aktiv"), [this] { ToggleActive(); });
  active_->setCheckable(true);
  menu_->addSeparator();
  auto* group = new QActionGroup(menu_.get());
  const char* names[] = {"Smooth", "Block", "Circle"};
  for (int i = 0; i < 3; ++i) {
    // Action i selects style value i. The names' order must follow TSpectrumStyle, as SyncMenu
    // compares by the same index.
    styles_[i] = menu_->addAction(QString::fromUtf8(names[i]), [this, i] { SetStyle(static_cast<TSpectrumStyle>(i)); });
    styles_[i]->setCheckable(true);
    group->addAction(styles_[i]);
  }
  menu_->addSeparator();
  fullScreenAction_ = menu_->addAction(QString::fromUtf8("Vollbild"), [this] { ToggleFullScreen(); });
  fullScreenAction_->setCheckable(true);
  // The frame rate goes into the dock's title when the form sits in a dock widget, otherwise into
  // its own.
  OnFrameRate = [this](int fps) { CaptionWindow()->setWindowTitle(QString("%1 (%2 fps)").arg(kCaption).arg(fps)); };
  SyncMenu();
}

TSpectrumForm::~TSpectrumForm() {
  // The drawing thread must be done with both windows before they go.
  if (draw_ != nullptr && (draw_->TargetWindow() == this || draw_->TargetWindow() == fullScreen_.get()))
    draw_->SetTargetWindow(nullptr);
}

QWidget* TSpectrumForm::CaptionWindow() {
  if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) return dock;
  return this;
}

void TSpectrumForm::SetDSPDraw(TDSPDraw* value) {
  draw_ = value;
  watch_.Watch(value);
  SyncMenu();
}

bool TSpectrumForm::FullScreenShown() const { return fullScreen_ && fullScreen_->isVisible(); }

// With no drawer, the menu shows inactive and the first style.
void TSpectrumForm::SyncMenu() {
  active_->setChecked(draw_ != nullptr && draw_->Enabled());
  const int style = draw_ != nullptr ? static_cast<int>(draw_->Style()) : 0;
  for (int i = 0; i < 3; ++i) styles_[i]->setChecked(i == style);
  fullScreenAction_->setChecked(FullScreenShown());
}

void TSpectrumForm::ToggleActive() {
  if (draw_ != nullptr) {
    // Unless full screen is showing, the form becomes the target before toggling, so drawing goes
    // to the visible window.
    if (!FullScreenShown()) draw_->SetTargetWindow(this);
    draw_->SetEnabled(!draw_->Enabled());
  }
  SyncMenu();
}

void TSpectrumForm::SetStyle(TSpectrumStyle style) {
  if (draw_ != nullptr) draw_->SetStyle(style);
  SyncMenu();
}

void TSpectrumForm::ToggleFullScreen() {
  if (FullScreenShown()) {
    // The target returns to the form before the full-screen view hides.
    if (draw_ != nullptr) draw_->SetTargetWindow(this);
    fullScreen_->hide();
  } else {
    if (!fullScreen_) {
      fullScreen_ = std::make_unique<TSpectrumView>();
      fullScreen_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
      fullScreen_->setWindowTitle(QString::fromUtf8(kCaption));
      fullScreen_->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(fullScreen_.get(), &QWidget::customContextMenuRequested, this,
              [this](const QPoint& at) { menu_->exec(fullScreen_->mapToGlobal(at)); });
    }
    // The screen the form is on, at that screen's own resolution.
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) fullScreen_->setGeometry(screen->geometry());
    fullScreen_->showFullScreen();
    if (draw_ != nullptr) draw_->SetTargetWindow(fullScreen_.get());
  }
  SyncMenu();
}

void TSpectrumForm::contextMenuEvent(QContextMenuEvent* event) {
  // The checks are refreshed before showing, since the drawer's state may have changed elsewhere.
  SyncMenu();
  menu_->exec(event->globalPos());
}

void TSpectrumForm::hideEvent(QHideEvent* event) {
  TSpectrumView::hideEvent(event);
  // Hiding the form ends the display (the full-screen window belongs to it).
  if (draw_ != nullptr && !FullScreenShown() && draw_->Enabled()) draw_->SetEnabled(false);
  SyncMenu();
}
