#include "player/sonodeckwnd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/playback/playerendpoint.h"
#include "core/spectrum/dspcollect.h"
#include "core/playback/playsound.h"
#include "toolsapi/formplacement.h"
#include "visual/visplaysound.h"

bool SonodeckVisible(const QStringList& arguments) {
  for (int i = 1; i <= 2 && i < arguments.size(); ++i)
    if (arguments[i].toLower() == QStringLiteral("/novisible")) return false;
  return true;
}

TSonodeckWnd::TSonodeckWnd(TRuntime& runtime, TMessageFunctions& messages, bool visible,
                           const TVisResources* resources)
    : visible_(visible), owner_(std::make_unique<TComponent>(nullptr)) {
  setObjectName(QStringLiteral("TSonodeckWnd"));
  setWindowTitle(QStringLiteral("Sonodeck - Initialisiere..."));
  // The design values of the program's player are the component's defaults:
  // it plays itself with the sound library first.
  playSound1_ = new TPlaySound(owner_.get(), runtime, messages);
  playSound1_->SetName("PlaySound1");
  endpoint_ = std::make_unique<TPlayerEndpoint>(*playSound1_);
  endpoint_->OnClose = [this] {
    close();
    QCoreApplication::quit();
  };
  spectrum_ = std::make_unique<TDSPSharedCollector>();
  endpoint_->OnSpectrumRequest = [this, &messages](std::int64_t id) {
    const std::string refused = spectrum_->Command(static_cast<std::int32_t>(id));
    if (!refused.empty()) messages.ErrMessage(refused);
  };
  // The sound library may start only with the song after the manager's request.
  playSound1_->OnPlayingStarted.Add([this](TComponent*) {
    if (spectrum_) spectrum_->SyncSpectrum();
  });

  visPlaySound1_ = new TVisPlaySound(this);
  visPlaySound1_->SetResources(resources);
  visPlaySound1_->SetCrossover(TCrossover::coAutoChange);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(visPlaySound1_);
  // The panel is bound only when someone can see it.
  if (visible_) visPlaySound1_->SetPlaySound(playSound1_);

  setMinimumHeight(kSonodeckHeight);
  setMaximumHeight(kSonodeckHeight);
  setMinimumWidth(kSonodeckMinWidth);
  resize(320, kSonodeckHeight);
  Qt::WindowFlags flags = Qt::Tool;
  if (visible_) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);

  timer1_ = new QTimer(this);
  timer1_->setSingleShot(true);
  timer1_->setInterval(1);
  connect(timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  timer1_->start();
}

TSonodeckWnd::~TSonodeckWnd() {
  // The panel lets go of the player before the player goes.
  visPlaySound1_->SetPlaySound(nullptr);
  spectrum_.reset();
  endpoint_.reset();
  owner_.reset();
}

// First tick after start: from now on a manager finds the window.
void TSonodeckWnd::Timer1Timer() {
  delete timer1_;
  timer1_ = nullptr;
  setWindowTitle(QStringLiteral("Sonodeck"));
  endpoint_->SetReady();
}

void TSonodeckWnd::FormShow() {
  if (!visible_) return;
  TRWReg reg(kSonodeckKey);
  TFormPlacement p;
  if (ReadFormPlacement(reg, kFormPosValue, p)) {
    setGeometry(p.Left, p.Top, std::max<int>(p.Width, kSonodeckMinWidth), kSonodeckHeight);
  }
  show();
}

void TSonodeckWnd::closeEvent(QCloseEvent* event) {
  if (visible_) {
    try {
      TRWReg reg(kSonodeckKey);
      TFormPlacement p;
      const QRect g = geometry();
      p.Left = g.left();
      p.Top = g.top();
      p.Width = g.width();
      p.Height = g.height();
      WriteFormPlacement(reg, kFormPosValue, p);
    } catch (const std::exception&) {
      // The placement is a convenience; closing goes on.
    }
  }
  event->accept();
}
