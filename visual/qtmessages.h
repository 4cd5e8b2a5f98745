#pragma once
// The message functions as modal Qt dialogs with German buttons. The programs
// install one TQtMessages as their TMessageFunctions; `parent` (may be null)
// centres the dialogs over the main window.

#include <QPointer>
#include <QWidget>

#include "toolsapi/messages.h"

// The German texts of the standard buttons.
inline constexpr const char* kButtonYes = "Ja";
inline constexpr const char* kButtonNo = "Nein";
inline constexpr const char* kButtonCancel = "Abbrechen";
inline constexpr const char* kButtonOK = "OK";
inline constexpr const char* kButtonAbort = "Abbrechen";
inline constexpr const char* kButtonRetry = "Wiederholen";
inline constexpr const char* kButtonIgnore = "Ignorieren";

class TQtMessages final : public TMessageFunctions {
public:
  explicit TQtMessages(QWidget* parent = nullptr) : parent_(parent) {}

  QWidget* Parent() const { return parent_; }
  void SetParent(QWidget* parent) { parent_ = parent; }
  // The caption of boxes that have none of their own (the program's name).
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  void ShowMessage(const std::string& text) override;
  void ErrMessage(const std::string& text) override;
  bool WarnMessage(const std::string& text) override;
  int ExtMessage(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                 bool withCancel = false) override;
  TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                          TMsgIcon icon = TMsgIcon::miNone) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool SelectDirectoryEx(const std::string& caption, std::string& dir, const std::string& prompt = "") override;
  bool OpenFileDialog(const std::string& caption, const std::string& filter, std::string& file) override;
  bool SaveFileDialog(const std::string& caption, const std::string& filter, std::string& file) override;
  bool ChooseItem(const std::string& caption, const std::string& prompt, const std::vector<std::string>& choices,
                  int& index) override;

private:
  QPointer<QWidget> parent_;
  std::string title_ = "Melvox";
};

// "Music|*.mp3;*.wma|Alle Dateien|*.*" as a Qt name filter list
// ("Music (*.mp3 *.wma);;Alle Dateien (*)").
QString ToQtFileFilter(const std::string& filter);
