#pragma once
// TVisPlaySound: the player panel. The song label, the time label, a slider for
// the position (dragging seeks once, on release), the buttons Play, Pause,
// Stop, Previous and Next, and the player's menu as the right-click pop-up. The
// player tells the panel what to show through TVisPlaySoundLink; the panel
// keeps the crossover mode the player asks for.

#include <QWidget>

#include "core/playback/playsoundlinks.h"
#include "visual/qtmenu.h"

class QLabel;
class QSlider;
class QToolButton;
class TPlaySound;
class TVisResources;

inline constexpr const char* kNoSongText = "<Kein Song geöffnet>";
inline constexpr const char* kFileNotFoundText = "Datei nicht gefunden";

// "%.2d:%.2d von %.2d:%.2d" of position and length in milliseconds.
QString TimeText(std::uint32_t positionMs, std::uint32_t lengthMs);

class TVisPlaySound final : public QWidget, public TVisPlaySoundLink {
  Q_OBJECT
public:
  explicit TVisPlaySound(QWidget* parent = nullptr);
  ~TVisPlaySound() override;

  TPlaySound* PlaySound() const { return playSound_; }
  void SetPlaySound(TPlaySound* playSound);
  void SetResources(const TVisResources* resources);

  QString SongText() const;
  QString TimeLabelText() const;
  QSlider* PositionSlider() const { return slider_; }
  // Buttons in the order Play, Pause, Stop, Previous, Next.
  QToolButton* Button(int index) const { return buttons_[index]; }

  // ---- TVisPlaySoundLink
  TCrossover Crossover() const override { return crossover_; }
  void SetCrossover(TCrossover mode) override { crossover_ = mode; }
  void ShowNoFile() override;
  void ShowTitle(const std::string& fileName) override;
  void ShowPosition(std::uint32_t position, std::uint32_t length) override;
  void Refresh() override;
  void PlaySoundGone() override;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void Detach();
  void RunCommand(int command);
  void ShowIdle();

  TPlaySound* playSound_ = nullptr;
  const TVisResources* resources_ = nullptr;
  TCrossover crossover_ = TCrossover::coAutoChange;
  QLabel* song_;
  QLabel* time_;
  QSlider* slider_;
  QToolButton* buttons_[5];
  bool dragging_ = false;
  TQtMenuBinder binder_;
  std::uint64_t tokens_[2] = {};
};
