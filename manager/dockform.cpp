/*
 * Wraps one content widget as a dock widget that can be closed, moved and floated, and converts
 * its place between Qt's dock areas and the stored TDockSide values. Placement reads side, docked
 * size, floating state and visibility; ApplyPlacement sets them back in a fixed order. The two
 * free functions run these over a list of forms against one settings key, and saving writes all
 * forms inside a single update of that key.
 */
#include "manager/dockform.h"

#include <QMainWindow>

namespace {

// Any side without a matching area, such as dsNone, maps to Qt::NoDockWidgetArea, which
// ApplyPlacement takes as "leave the form in the area it is in now".
Qt::DockWidgetArea AreaOf(TDockSide side) {
  switch (side) {
    case TDockSide::dsLeft: return Qt::LeftDockWidgetArea;
    case TDockSide::dsTop: return Qt::TopDockWidgetArea;
    case TDockSide::dsRight: return Qt::RightDockWidgetArea;
    case TDockSide::dsBottom: return Qt::BottomDockWidgetArea;
    default: return Qt::NoDockWidgetArea;
  }
}

TDockSide SideOf(Qt::DockWidgetArea area) {
  switch (area) {
    case Qt::LeftDockWidgetArea: return TDockSide::dsLeft;
    case Qt::TopDockWidgetArea: return TDockSide::dsTop;
    case Qt::RightDockWidgetArea: return TDockSide::dsRight;
    case Qt::BottomDockWidgetArea: return TDockSide::dsBottom;
    default: return TDockSide::dsNone;
  }
}

}  // namespace

// The object name comes from formName, and the main window is kept so that area queries and dock
// resizing can go through it later.
TDockForm::TDockForm(const std::string& formName, const QString& caption, int viewId, QWidget* content,
                     QMainWindow* window)
    : QDockWidget(caption, window), formName_(formName), viewId_(viewId), window_(window) {
  setObjectName(QString::fromStdString(formName));
  setWidget(content);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  // Floating, the form is a tool window that stays above the main window.
  connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
    // Flags change only when the form becomes floating. Setting window flags hides a widget, which
    // is why the form is shown again straight after.
    if (floating) {
      setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
      show();
    }
  });
}

TDockFormPlacement TDockForm::Placement() const {
  TDockFormPlacement p;
  // Width and height are kept at 1 or more, so a collapsed form stores 1 rather than 0.
  const QRect g = isFloating() ? geometry() : QRect(pos(), size());
  p.Window = TFormPlacement{g.x(), g.y(), std::max(g.width(), 1), std::max(g.height(), 1), false, !isHidden()};
  p.Floating = isFloating();
  p.Visible = !isHidden();
  p.Side = SideOf(window_->dockWidgetArea(const_cast<TDockForm*>(this)));
  // DockedSize is the width for a left or right side and the height for top or bottom. It keeps
  // its default when the side is dsNone.
  if (p.Side == TDockSide::dsLeft || p.Side == TDockSide::dsRight) p.DockedSize = width();
  else if (p.Side != TDockSide::dsNone) p.DockedSize = height();
  return p;
}

// The order matters. The form first joins its stored area, then floats or docks, then gets its
// floating geometry and its visibility. Only a docked form with a positive size is then resized
// along its side's axis.
void TDockForm::ApplyPlacement(const TDockFormPlacement& p) {
  const Qt::DockWidgetArea area = AreaOf(p.Side);
  if (area != Qt::NoDockWidgetArea && window_->dockWidgetArea(this) != area) window_->addDockWidget(area, this);
  setFloating(p.Floating);
  if (p.Floating) setGeometry(p.Window.Left, p.Window.Top, p.Window.Width, p.Window.Height);
  setVisible(p.Visible);
  if (!p.Floating && p.DockedSize > 0 && area != Qt::NoDockWidgetArea) {
    const bool horizontal = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
    window_->resizeDocks({this}, {p.DockedSize}, horizontal ? Qt::Horizontal : Qt::Vertical);
  }
}

void TDockForm::ShowDocked() {
  show();
  raise();
}

void TDockForm::showEvent(QShowEvent* event) {
  QDockWidget::showEvent(event);
  if (OnVisibleChanged) OnVisibleChanged(*this, true);
}

void TDockForm::hideEvent(QHideEvent* event) {
  QDockWidget::hideEvent(event);
  if (OnVisibleChanged) OnVisibleChanged(*this, false);
}

// A form with no stored placement under the key keeps its current place.
void LoadAllDockForms(const std::vector<TDockForm*>& forms, const std::string& key) {
  const TRWReg reg(key);
  for (TDockForm* form : forms) {
    TDockFormPlacement p;
    if (ReadDockFormPlacement(reg, form->FormName(), p)) form->ApplyPlacement(p);
  }
}

void SaveAllDockForms(const std::vector<TDockForm*>& forms, const std::string& key) {
  TRWReg reg(key);
  // All forms are written inside one update of the key.
  reg.BeginUpdate();
  for (TDockForm* form : forms) WriteDockFormPlacement(reg, form->FormName(), form->Placement());
  reg.EndUpdate();
}
