#pragma once
// TDockForm: a dockable form hosting one visual component. It docks on any
// edge of the main window or floats as a tool window that stays on top; its
// placement is stored per settings key (LoadAllDockForms / SaveAllDockForms).

#include <QDockWidget>
#include <functional>
#include <string>
#include <vector>

#include "toolsapi/formplacement.h"

class QMainWindow;

class TDockForm final : public QDockWidget {
  Q_OBJECT
public:
  // `formName` names its settings value; `viewId` its entry in the view menu.
  TDockForm(const std::string& formName, const QString& caption, int viewId, QWidget* content,
            QMainWindow* window);

  const std::string& FormName() const { return formName_; }
  int ViewID() const { return viewId_; }
  TDockFormPlacement Placement() const;
  void ApplyPlacement(const TDockFormPlacement& p);
  // Shows the form where it was last docked (or floating).
  void ShowDocked();

  // Called with the form when it is shown or hidden.
  std::function<void(TDockForm& form, bool visible)> OnVisibleChanged;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  std::string formName_;
  int viewId_;
  QMainWindow* window_;
};

void LoadAllDockForms(const std::vector<TDockForm*>& forms, const std::string& key);
void SaveAllDockForms(const std::vector<TDockForm*>& forms, const std::string& key);
