#pragma once
// TSpectrumForm: the spectrum display's window ("Spectrum Analyzer"). It is the
// display's target window: the drawing thread hands it finished frames, and it
// shows the latest one on the GUI thread. A pop-up menu switches the display
// on and off, chooses the style and opens a borderless full-screen window on
// the current screen, which then becomes the target.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/spectrum/dspdraw.h"
#include "visual/componentwatch.h"

class QMenu;
class QAction;

// A widget that shows the frames a drawing thread presents.
class TSpectrumView : public QWidget, public TDSPTarget {
  Q_OBJECT
public:
  explicit TSpectrumView(QWidget* parent = nullptr);

  // TDSPTarget (drawing thread)
  void ClientSize(int& width, int& height) override;
  bool WantsFrames() override;
  void PresentFrame(const TFrameBuffer& frame) override;
  void ShowFrameRate(int framesPerSecond) override;

  // The latest frame (GUI thread), top row first.
  QImage LatestFrame() const;
  // Called on the GUI thread with each frame rate.
  std::function<void(int)> OnFrameRate;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void UpdateVisible();

  std::atomic<int> width_{0}, height_{0};
  std::atomic<bool> visible_{false};
  mutable std::mutex mutex_;
  QImage image_;
};

class TSpectrumForm : public TSpectrumView {
  Q_OBJECT
public:
  explicit TSpectrumForm(QWidget* parent = nullptr);
  ~TSpectrumForm() override;

  TDSPDraw* DSPDraw() const { return draw_; }
  void SetDSPDraw(TDSPDraw* value);

  QMenu& PopupMenu() { return *menu_; }
  bool FullScreenShown() const;
  // "Aktiv": this form becomes the target and the display is switched.
  void ToggleActive();
  void SetStyle(TSpectrumStyle style);
  void ToggleFullScreen();
  TSpectrumView* FullScreenView() const { return fullScreen_.get(); }

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void SyncMenu();
  // The window the frame rate goes to: the dock around the form, else the form.
  QWidget* CaptionWindow();

  TDSPDraw* draw_ = nullptr;
  TComponentWatch watch_;
  std::unique_ptr<QMenu> menu_;
  QAction* active_ = nullptr;
  QAction* styles_[3] = {};
  QAction* fullScreenAction_ = nullptr;
  std::unique_ptr<TSpectrumView> fullScreen_;
};
