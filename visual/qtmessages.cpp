/*
 * Implements the message functions with modal Qt dialogs parented to `parent_`; a QPointer, so it
 * reads as null once that widget is gone. Boxes with buttons all go through RunBox, which returns
 * the index of the pressed button. ShowMessage, ErrMessage, WarnMessage, ExtMessage and MessageBox
 * each build a button list and turn that index back into their own answer. Text and choice input
 * use QInputDialog. Files and directories use the non-native QFileDialog, so the German label
 * texts set on it take effect. Texts pass through Q, so "\r\n" breaks become "\n".
 */
#include "visual/qtmessages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Texts keep the "\r\n" line breaks of their Windows origin; Qt wants "\n".
QString Q(const std::string& text) { return QString::fromStdString(text).replace("\r\n", "\n"); }

// miNone, and any value outside the listed enumerators, gives a box without an icon.
QMessageBox::Icon ToQtIcon(TMsgIcon icon) {
  switch (icon) {
    case TMsgIcon::miInformation: return QMessageBox::Information;
    case TMsgIcon::miWarning: return QMessageBox::Warning;
    case TMsgIcon::miError: return QMessageBox::Critical;
    case TMsgIcon::miQuestion: return QMessageBox::Question;
    case TMsgIcon::miNone: break;
  }
  return QMessageBox::NoIcon;
}

// One standard button: its German label, the Qt role that places it, and the answer MessageBox
// returns when it is pressed.
struct TButtonSpec {
  const char* text;
  QMessageBox::ButtonRole role;
  TModalResult result;
};

// The order of the returned list is the order of the buttons in the box. RunBox's index is mapped
// back through this same list. An unlisted value yields no buttons, and MessageBox then answers
// mrCancel.
std::vector<TButtonSpec> ButtonsOf(TMsgButtons buttons) {
  switch (buttons) {
    case TMsgButtons::mbOK: return {{kButtonOK, QMessageBox::AcceptRole, TModalResult::mrOk}};
    case TMsgButtons::mbOKCancel:
      return {{kButtonOK, QMessageBox::AcceptRole, TModalResult::mrOk},
              {kButtonCancel, QMessageBox::RejectRole, TModalResult::mrCancel}};
    case TMsgButtons::mbYesNo:
      return {{kButtonYes, QMessageBox::YesRole, TModalResult::mrYes},
              {kButtonNo, QMessageBox::NoRole, TModalResult::mrNo}};
    case TMsgButtons::mbYesNoCancel:
      return {{kButtonYes, QMessageBox::YesRole, TModalResult::mrYes},
              {kButtonNo, QMessageBox::NoRole, TModalResult::mrNo},
              {kButtonCancel, QMessageBox::RejectRole, TModalResult::mrCancel}};
    case TMsgButtons::mbAbortRetryIgnore:
      return {{kButtonAbort, QMessageBox::RejectRole, TModalResult::mrAbort},
              {kButtonRetry, QMessageBox::AcceptRole, TModalResult::mrRetry},
              {kButtonIgnore, QMessageBox::DestructiveRole, TModalResult::mrIgnore}};
    case TMsgButtons::mbRetryCancel:
      return {{kButtonRetry, QMessageBox::AcceptRole, TModalResult::mrRetry},
              {kButtonCancel, QMessageBox::RejectRole, TModalResult::mrCancel}};
  }
  return {};
}

// Runs a box with the given buttons; the index of the clicked one, or of the
// escape button when the box was closed otherwise (-1 without one).
int RunBox(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon,
           const std::vector<std::pair<QString, QMessageBox::ButtonRole>>& buttons, int escapeIndex) {
  // A stack box: it is destroyed on return, so the pressed button is compared before the function
  // ends.
  QMessageBox box(parent);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setIcon(icon);
  std::vector<QPushButton*> made;
  // addButton returns the created button; `made` keeps them in list order, so a position in `made`
  // is the caller's index.
  for (const auto& [label, role] : buttons) made.push_back(box.addButton(label, role));
  // The first button is the default, so Enter picks it.
  if (!made.empty()) box.setDefaultButton(made.front());
  // An out-of-range escapeIndex, such as -1, leaves the box without an escape button.
  if (escapeIndex >= 0 && escapeIndex < static_cast<int>(made.size())) box.setEscapeButton(made[escapeIndex]);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (std::size_t i = 0; i < made.size(); ++i)
    if (made[i] == clicked) return static_cast<int>(i);
  // Closed without a button (window close): the answer of the escape button.
  return escapeIndex;
}

}  // namespace

void TQtMessages::ShowMessage(const std::string& text) {
  // The single OK button is also the escape button, so closing the window still returns 0.
  RunBox(parent_, Q(title_), Q(text), QMessageBox::Information, {{kButtonOK, QMessageBox::AcceptRole}}, 0);
}

void TQtMessages::ErrMessage(const std::string& text) {
  RunBox(parent_, Q(title_), Q(text), QMessageBox::Critical, {{kButtonOK, QMessageBox::AcceptRole}}, 0);
}

// Returns true only for Yes (index 0). No is the escape button (index 1), so Esc or closing the
// window counts as No.
bool TQtMessages::WarnMessage(const std::string& text) {
  return RunBox(parent_, Q(title_), Q(text), QMessageBox::Warning,
                {{kButtonYes, QMessageBox::YesRole}, {kButtonNo, QMessageBox::NoRole}}, 1) == 0;
}

// All caller buttons get AcceptRole; the optional Cancel comes last.
int TQtMessages::ExtMessage(const std::string& text, const std::string& caption,
                            const std::vector<std::string>& buttons, bool withCancel) {
  std::vector<std::pair<QString, QMessageBox::ButtonRole>> list;
  for (const auto& b : buttons) list.emplace_back(Q(b), QMessageBox::AcceptRole);
  int escape = -1;
  if (withCancel) {
    // Cancel's index equals the number of caller buttons. For buttons {"A","B"} with withCancel,
    // escape is 2, and Esc or closing returns 2.
    escape = static_cast<int>(list.size());
    list.emplace_back(kButtonCancel, QMessageBox::RejectRole);
  }
  const int chosen = RunBox(parent_, Q(caption.empty() ? title_ : caption), Q(text), QMessageBox::Question, list,
                            escape);
  // Without Cancel, closing the window gives -1. Both cases map to kExtMessageCancelled; otherwise
  // the caller's own button index is returned.
  if (chosen < 0 || (withCancel && chosen == escape)) return kExtMessageCancelled;
  return chosen;
}

TModalResult TQtMessages::MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                                     TMsgIcon icon) {
  const std::vector<TButtonSpec> specs = ButtonsOf(buttons);
  std::vector<std::pair<QString, QMessageBox::ButtonRole>> list;
  int escape = -1;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    list.emplace_back(specs[i].text, specs[i].role);
    // The loop keeps the last Cancel or No. For mbYesNoCancel, escape ends at Cancel (2), not No
    // (1). mbAbortRetryIgnore has neither, so escape stays -1.
    if (specs[i].result == TModalResult::mrCancel || specs[i].result == TModalResult::mrNo) escape = static_cast<int>(i);
  }
  // A lone button (mbOK) is its own escape, so closing the box means OK.
  if (specs.size() == 1) escape = 0;
  const int chosen = RunBox(parent_, Q(caption.empty() ? title_ : caption), Q(text), ToQtIcon(icon), list, escape);
  if (chosen < 0) return buttons == TMsgButtons::mbOK ? TModalResult::mrOk : TModalResult::mrCancel;
  return specs[static_cast<std::size_t>(chosen)].result;
}

// `value` is the initial text and is overwritten only when OK is pressed; Cancel leaves it as it
// was.
bool TQtMessages::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(Q(caption));
  dialog.setLabelText(Q(prompt));
  dialog.setTextValue(Q(value));
  dialog.setOkButtonText(kButtonOK);
  dialog.setCancelButtonText(kButtonCancel);
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.textValue().toStdString();
  return true;
}

bool TQtMessages::ChooseItem(const std::string& caption, const std::string& prompt,
                             const std::vector<std::string>& choices, int& index) {
  // No choices: fails at once without showing a dialog, and `index` is untouched.
  if (choices.empty()) return false;
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(Q(caption));
  dialog.setLabelText(Q(prompt));
  QStringList items;
  for (const auto& c : choices) items << Q(c);
  dialog.setComboBoxItems(items);
  dialog.setComboBoxEditable(false);
  // Preselects the entry at `index` only when it is in range.
  if (index >= 0 && index < static_cast<int>(choices.size())) dialog.setTextValue(items[index]);
  dialog.setOkButtonText(kButtonOK);
  dialog.setCancelButtonText(kButtonCancel);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Maps the chosen text back by its first occurrence. With choices {"x","y","x"}, picking the
  // third entry gives index 0.
  const int chosen = static_cast<int>(items.indexOf(dialog.textValue()));
  if (chosen < 0) return false;
  index = chosen;
  return true;
}

// Starts in `dir`, which is only written on acceptance.
bool TQtMessages::SelectDirectoryEx(const std::string& caption, std::string& dir, const std::string& prompt) {
  QFileDialog dialog(parent_, Q(caption), Q(dir));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setLabelText(QFileDialog::Accept, "Auswählen");
  dialog.setLabelText(QFileDialog::Reject, kButtonCancel);
  dialog.setLabelText(QFileDialog::LookIn, prompt.empty() ? QString("Suchen in:") : Q(prompt));
  dialog.setLabelText(QFileDialog::FileName, "Ordner:");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  std::string chosen = dialog.selectedFiles().front().toStdString();
  // The result always ends in a slash unless empty: "/home/a" becomes "/home/a/".
  if (!chosen.empty() && chosen.back() != '/') chosen += '/';
  dir = chosen;
  return true;
}

// Reads the filter as caption|patterns pairs. For "Texte|*.txt; *.*|Rest": parts are "Texte",
// "*.txt; *.*", "Rest". The first pair gives "Texte (*.txt *)". "Rest" has no pattern part and is
// dropped.
QString ToQtFileFilter(const std::string& filter) {
  QStringList parts = Q(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      // "*.*" would only match names containing a dot in Qt, so it becomes "*".
      if (p == "*.*") p = "*";
    }
    out << parts[i] + " (" + patterns.join(' ') + ")";
  }
  return out.join(";;");
}

namespace {

// The same dialog serves opening and saving. Saving allows names that do not exist yet (AnyFile);
// opening requires an existing file.
bool RunFileDialog(QWidget* parent, const std::string& caption, const std::string& filter, std::string& file,
                   bool save) {
  QFileDialog dialog(parent, Q(caption));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!filter.empty()) dialog.setNameFilter(ToQtFileFilter(filter));
  // A non-empty `file` is preselected. On acceptance it is replaced with the first selected path.
  if (!file.empty()) dialog.selectFile(Q(file));
  dialog.setLabelText(QFileDialog::Accept, save ? "Speichern" : "Öffnen");
  dialog.setLabelText(QFileDialog::Reject, kButtonCancel);
  dialog.setLabelText(QFileDialog::LookIn, "Suchen in:");
  dialog.setLabelText(QFileDialog::FileName, "Dateiname:");
  dialog.setLabelText(QFileDialog::FileType, "Dateityp:");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  file = dialog.selectedFiles().front().toStdString();
  return true;
}

}  // namespace

// Opening variant: the chosen file must exist.
bool TQtMessages::OpenFileDialog(const std::string& caption, const std::string& filter, std::string& file) {
  return RunFileDialog(parent_, caption, filter, file, false);
}

// Saving variant: a new file name is accepted.
bool TQtMessages::SaveFileDialog(const std::string& caption, const std::string& filter, std::string& file) {
  return RunFileDialog(parent_, caption, filter, file, true);
}
