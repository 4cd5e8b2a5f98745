#pragma once
// TSonodeckWnd: the player program's window. It owns the program's player
// (PlaySound1, playing itself) and the endpoint through which a manager drives
// it, and shows the visual player when the program runs visibly. Hidden
// ("/NoVisible") it never shows a window, so it has no task-bar entry either.

#include <QWidget>
#include <memory>

#include "platform/component.h"

class QTimer;
class TPlaySound;
class TPlayerEndpoint;
class TDSPSharedCollector;
class TRuntime;
class TMessageFunctions;
class TVisPlaySound;
class TVisResources;

inline constexpr int kSonodeckHeight = 112;
inline constexpr int kSonodeckMinWidth = 180;
// The player's settings key and the value of its window placement.
inline constexpr const char* kSonodeckKey = "\\Software\\Zub\\Sonodeck";
inline constexpr const char* kFormPosValue = "FormPos";

// True when neither of the first two arguments is "/novisible" in any case.
bool SonodeckVisible(const QStringList& arguments);

class TSonodeckWnd final : public QWidget {
  Q_OBJECT
public:
  TSonodeckWnd(TRuntime& runtime, TMessageFunctions& messages, bool visible,
               const TVisResources* resources = nullptr);
  ~TSonodeckWnd() override;

  bool IsVisibleMode() const { return visible_; }
  TPlaySound& PlaySound1() const { return *playSound1_; }
  TPlayerEndpoint& Endpoint() const { return *endpoint_; }
  TVisPlaySound* VisPlaySound1() const { return visPlaySound1_; }
  TDSPSharedCollector& Spectrum() const { return *spectrum_; }
  // Shows the window in the visible mode, with its stored placement.
  void FormShow();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void Timer1Timer();

  bool visible_;
  std::unique_ptr<TComponent> owner_;
  TPlaySound* playSound1_ = nullptr;
  std::unique_ptr<TPlayerEndpoint> endpoint_;
  // The manager's spectrum block, filled while the manager asks for it.
  std::unique_ptr<TDSPSharedCollector> spectrum_;
  TVisPlaySound* visPlaySound1_ = nullptr;
  QTimer* timer1_ = nullptr;
};
