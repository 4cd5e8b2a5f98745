#pragma once
// TPrgForm: the progress window of the database's long actions: two bars (the
// action and its current step), the step text, the remaining-time estimate in
// the bar and, in full, as its tool tip, and "Abbrechen". Closing the window
// or the button asks the database to abort the running action.

#include <QDialog>
#include <memory>

#include "core/database/musicdatabase.h"
#include "toolsapi/timeguesser.h"

class QLabel;
class QProgressBar;
class QPushButton;

inline constexpr const char* kTimeGuessFormat =
    "Noch %0:d:%1:.2d \r\n%2:d:%3:.2d gesamt\r\n%4:d:%5:.2d pro %9:s\r\n%6:.4f %10:s pro Sec.\r\n"
    "%7:d:%8:.2d bisher verstrichen";

// The window caption for a progress type.
const char* ProgressCaption(TProgressType type);
// The step text: "Cur von Max", the description alone, or both.
std::string ProgressLabel(int cur, int max, const std::string& descr);

class TPrgForm final : public QDialog {
  Q_OBJECT
public:
  // Reads its placement from the key's value "PrgForm", else centres on `parent`.
  TPrgForm(QWidget* parent, TRuntime& runtime, TMusicDatabase& database, const std::string& key);
  // Writes its placement unless `writeSettings` was switched off.
  ~TPrgForm() override;

  void SetWriteSettings(bool value) { writeSettings_ = value; }
  TTimeGuesser& TimeGuesser1() { return *timeGuesser_; }
  QProgressBar* ProgressBar1() const { return progressBar1_; }
  QProgressBar* ProgressBar2() const { return progressBar2_; }
  QLabel* Label1() const { return label1_; }
  QPushButton* Button1() const { return button1_; }

  // One progress report; returns the percentage shown in the title, or -1.
  int ShowProgress(int cur, int max, int curSub, int maxSub, TProgressType type, const std::string& descr,
                   bool determinate);

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void Abort();
  void GuessChanged(const std::string& text);

  TMusicDatabase& database_;
  std::string key_;
  bool writeSettings_ = true;
  std::unique_ptr<TComponent> owner_;
  TTimeGuesser* timeGuesser_ = nullptr;  // owned by owner_
  QLabel* label1_;
  QProgressBar* progressBar1_;
  QProgressBar* progressBar2_;
  QPushButton* button1_;
};
