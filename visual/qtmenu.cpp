/*
 * Turns TMenuExItem trees into Qt menus, menu bars and tool bars and keeps them tied to the model.
 * Each leaf becomes a QAction whose root item and child-index path are kept in bound_. A trigger
 * resolves that path afresh, clicks the model item, then Refresh copies enabled, visible and
 * checked states to every bound action. Menus are refilled from the tree each time they open.
 * Sub-menus and radio groups made here carry kBuiltName, so a refill deletes only those. Tool bars
 * are kept per band id in bands_, and their layout is read and written as TCoolBand.
 */
#include "visual/qtmenu.h"

#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// Marks the menus and groups the binder made, so a refill drops only those.
const QString kBuiltName = QStringLiteral("melvox-built");

// Maps the key part of a shortcut to a Qt key. 112..135 give F1..F24 (113 gives F2), letters and
// digits pass unchanged, 96..105 give Key_0..Key_9 (98 gives Key_2), and the listed codes map one
// by one. Anything else gives 0.
int QtKeyOf(unsigned key) {
  if (key >= 112 && key <= 135) return Qt::Key_F1 + static_cast<int>(key - 112);
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<int>(key);
  if (key >= 96 && key <= 105) return Qt::Key_0 + static_cast<int>(key - 96);
  switch (key) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    case 106: return Qt::Key_Asterisk;
    case 107: return Qt::Key_Plus;
    case 109: return Qt::Key_Minus;
    case 111: return Qt::Key_Slash;
    case 187: return Qt::Key_Plus;
    case 189: return Qt::Key_Minus;
    default: return 0;
  }
}

}  // namespace

QKeySequence ShortCutToKeySequence(std::uint16_t shortCut) {
  const int key = QtKeyOf(shortCut & kShortCutKeyMask);
  // A zero shortcut or an unmapped key gives an empty sequence, which QAction treats as no
  // shortcut.
  if (shortCut == 0 || key == 0) return {};
  int modifiers = 0;
  if (shortCut & kShortCutShift) modifiers |= Qt::SHIFT;
  if (shortCut & kShortCutCtrl) modifiers |= Qt::CTRL;
  if (shortCut & kShortCutAlt) modifiers |= Qt::ALT;
  const unsigned vk = shortCut & kShortCutKeyMask;
  // Codes 96..111 also get the keypad modifier, so 107 becomes keypad plus, distinct from 187's
  // plain plus.
  if (vk >= 96 && vk <= 111) modifiers |= Qt::KeypadModifier;
  return QKeySequence(key | modifiers);
}

TQtMenuBinder::TQtMenuBinder(QObject* parent) : QObject(parent) {}

TQtMenuBinder::~TQtMenuBinder() {
  // bound_ holds only live actions, because their destroyed handler erases them.
  for (auto& [action, bound] : bound_) QObject::disconnect(action, nullptr, this, nullptr);
}

// Walks the path from the root by child index. Any null or out-of-range step gives null, so an
// action whose item left the tree does nothing.
TMenuExItem* TQtMenuBinder::Resolve(const TBound& bound) {
  TMenuExItem* item = bound.root;
  for (const int i : bound.path) {
    if (item == nullptr || i < 0 || i >= item->Count()) return nullptr;
    item = &item->Items(i);
  }
  return item;
}

void TQtMenuBinder::ApplyState(QAction* action, const TMenuExItem& item) const {
  action->setEnabled(item.Enabled());
  action->setVisible(item.Visible());
  if (action->isCheckable()) action->setChecked(item.Checked());
}

QAction* TQtMenuBinder::MakeAction(TMenuExItem& root, TMenuExItem& item, const std::vector<int>& path,
                                   QObject* parent) {
  auto* action = new QAction(QString::fromStdString(item.Caption()), parent);
  const TMenuItemType type = item.ItemType();
  action->setCheckable(type == TMenuItemType::mtCheckable || type == TMenuItemType::mtRadio);
  if (item.ShortCut() != 0) {
    action->setShortcut(ShortCutToKeySequence(item.ShortCut()));
    // With window context the shortcut works whenever the window is active, even while the menu is
    // closed.
    action->setShortcutContext(Qt::WindowShortcut);
  }
  if (images_ != nullptr && item.ImageIndex() >= 0) action->setIcon(images_->Icon(item.ImageIndex()));
  action->setData(item.Command());
  ApplyState(action, item);
  bound_[action] = TBound{&root, path};
  // Erasing on destruction keeps Refresh and the destructor away from deleted actions.
  connect(action, &QObject::destroyed, this, [this, action] { bound_.erase(action); });
  connect(action, &QAction::triggered, this, [this, action] {
    auto it = bound_.find(action);
    if (it == bound_.end()) return;
    TMenuExItem* target = Resolve(it->second);
    if (target == nullptr) return;
    target->Click();
    // The handler decides the check marks; show what the model says now.
    Refresh();
  });
  return action;
}

// The path is taken by value and each child pushes and pops its index, so it always leads from the
// root to the item. Example: third child of the first sub-menu gives {0, 2}.
void TQtMenuBinder::AddItems(QMenu* menu, TMenuExItem& root, TMenuExItem& node, std::vector<int> path) {
  QActionGroup* group = nullptr;
  for (int i = 0; i < node.Count(); ++i) {
    TMenuExItem& item = node.Items(i);
    path.push_back(i);
    if (item.IsSeparator()) {
      // Invisible separators add nothing. Separators and sub-menus end a run of radio items.
      if (item.Visible()) menu->addSeparator();
      group = nullptr;
    } else if (item.Count() > 0) {
      QMenu* sub = menu->addMenu(QString::fromStdString(item.Caption()));
      sub->setObjectName(kBuiltName);
      if (images_ != nullptr && item.ImageIndex() >= 0) sub->setIcon(images_->Icon(item.ImageIndex()));
      sub->menuAction()->setEnabled(item.Enabled());
      sub->menuAction()->setVisible(item.Visible());
      AddItems(sub, root, item, path);
      group = nullptr;
    } else {
      QAction* action = MakeAction(root, item, path, menu);
      // Consecutive radio items share one exclusive group, and any other item ends it. Example:
      // radio, radio, check, radio gives two groups.
      if (item.ItemType() == TMenuItemType::mtRadio) {
        if (group == nullptr) {
          group = new QActionGroup(menu);
          group->setObjectName(kBuiltName);
          group->setExclusive(true);
        }
        group->addAction(action);
      } else {
        group = nullptr;
      }
      menu->addAction(action);
    }
    path.pop_back();
  }
}

namespace {

// Sub-menus and radio groups of an earlier filling.
void DropBuiltChildren(QObject* owner) {
  for (QMenu* sub : owner->findChildren<QMenu*>(kBuiltName, Qt::FindDirectChildrenOnly)) delete sub;
  for (QActionGroup* group : owner->findChildren<QActionGroup*>(kBuiltName, Qt::FindDirectChildrenOnly))
    delete group;
}

}  // namespace

void TQtMenuBinder::FillMenu(QMenu* menu, TMenuExItem& tree) {
  // clear removes the actions, but the sub-menus and groups are children it leaves behind, hence
  // DropBuiltChildren.
  menu->clear();
  DropBuiltChildren(menu);
  AddItems(menu, tree, tree, {});
}

void TQtMenuBinder::AppendItems(QMenu* menu, TMenuExItem& node) {
  std::vector<int> path;
  TMenuExItem* root = &node;
  // Climbs to the top item and prepends the index of each level, so the items appended below node
  // get full paths from the top. Example: node as child 2 of child 0 gives {0, 2}.
  while (root->Parent() != nullptr) {
    TMenuExItem* parent = root->Parent();
    for (int i = 0; i < parent->Count(); ++i)
      if (&parent->Items(i) == root) path.insert(path.begin(), i);
    root = parent;
  }
  AddItems(menu, *root, node, path);
}

QMenu* TQtMenuBinder::CreatePopup(TMenuExItem& tree, QWidget* parent) {
  auto* menu = new QMenu(QString::fromStdString(tree.Caption()), parent);
  FillMenu(menu, tree);
  // Rebuilt on every opening: the model may have changed or been rebuilt.
  connect(menu, &QMenu::aboutToShow, this, [this, menu, &tree] { FillMenu(menu, tree); });
  return menu;
}

void TQtMenuBinder::Popup(TMenuExItem& tree, const QPoint& globalPos, QWidget* parent) {
  // The menu lives only while exec blocks, and its actions go with it.
  QMenu menu(parent);
  FillMenu(&menu, tree);
  menu.exec(globalPos);
}

QMenu* TQtMenuBinder::AssignToMenu(TMenuExItem& tree, QMenuBar* bar, bool replace) {
  if (replace) bar->clear();
  QMenu* menu = CreatePopup(tree, bar);
  bar->addMenu(menu);
  return menu;
}

void TQtMenuBinder::FillToolBar(QToolBar* bar, TMenuExItem& tree) {
  bar->clear();
  DropBuiltChildren(bar);
  for (int i = 0; i < tree.Count(); ++i) {
    TMenuExItem& item = tree.Items(i);
    if (item.IsSeparator()) {
      if (item.Visible()) bar->addSeparator();
      continue;
    }
    // Items with neither an image nor children are left off the tool bar.
    if (item.ImageIndex() < 0 && item.Count() == 0) continue;  // the tool bar shows images only
    if (item.Count() > 0) {
      // The sub-menu gets its own popup, so the paths of its actions are rooted at item rather
      // than at tree.
      QMenu* sub = CreatePopup(item, bar);
      sub->setObjectName(kBuiltName);
      QAction* action = sub->menuAction();
      if (images_ != nullptr && item.ImageIndex() >= 0) action->setIcon(images_->Icon(item.ImageIndex()));
      action->setToolTip(QString::fromStdString(item.Caption()).remove('&'));
      bar->addAction(action);
      // Instant popup opens the menu on any click of the button.
      if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
        button->setPopupMode(QToolButton::InstantPopup);
      // CreatePopup rebuilds the items below `item`; the paths start there.
      continue;
    }
    // A top-level tool bar item's path is just its index in tree.
    QAction* action = MakeAction(tree, item, {i}, bar);
    QString tip = QString::fromStdString(item.Caption()).remove('&');
    // The tooltip drops '&' and appends the shortcut in parentheses.
    if (item.ShortCut() != 0) tip += " (" + QString::fromStdString(ShortCutToText(item.ShortCut())) + ")";
    action->setToolTip(tip);
    bar->addAction(action);
  }
}

QToolBar* TQtMenuBinder::AssignToCoolBar(TMenuExItem& tree, QMainWindow* window, int bandId) {
  // A band id already known refills its tool bar and points it at the new tree, so no second bar
  // is made.
  if (auto it = bands_.find(bandId); it != bands_.end()) {
    FillToolBar(it->second.bar, tree);
    it->second.tree = &tree;
    return it->second.bar;
  }
  auto* bar = new QToolBar(QString::fromStdString(tree.Caption()).remove('&'), window);
  // The object name comes from the band id (band 3 gives "Band3"), which QMainWindow uses to tell
  // bars apart when saving its state.
  bar->setObjectName(QString("Band%1").arg(bandId));
  const QSize size = images_ != nullptr ? images_->Size() : QSize(24, 24);
  bar->setIconSize(size);
  window->addToolBar(Qt::TopToolBarArea, bar);
  bands_[bandId] = TBandEntry{bar, window, &tree};
  connect(bar, &QObject::destroyed, this, [this, bandId] { bands_.erase(bandId); });
  FillToolBar(bar, tree);
  return bar;
}

QToolBar* TQtMenuBinder::Band(int bandId) const {
  auto it = bands_.find(bandId);
  return it == bands_.end() ? nullptr : it->second.bar;
}

std::vector<int> TQtMenuBinder::BandIDs() const {
  std::vector<int> ids;
  for (const auto& [id, entry] : bands_) ids.push_back(id);
  return ids;
}

TCoolBand TQtMenuBinder::BandLayout(int bandId) const {
  TCoolBand band;
  band.ID = bandId;
  auto it = bands_.find(bandId);
  // An unknown id yields a band with only its ID set.
  if (it == bands_.end()) return band;
  QToolBar* bar = it->second.bar;
  // A band set to a width keeps it as its minimum; before the window is shown
  // that is also what it has.
  band.Width = bar->minimumWidth() > 0 ? bar->minimumWidth() : bar->sizeHint().width();
  // A shown bar that is wider than that minimum reports its real width.
  if (bar->isVisible() && bar->width() > band.Width) band.Width = bar->width();
  band.Break = it->second.window->toolBarBreak(bar);
  // isHidden reflects only an explicit hide, so a band of a window not yet shown counts as
  // visible.
  band.Visible = !bar->isHidden();
  return band;
}

void TQtMenuBinder::SetBandLayout(const TCoolBand& band) {
  auto it = bands_.find(band.ID);
  if (it == bands_.end()) return;
  QToolBar* bar = it->second.bar;
  QMainWindow* window = it->second.window;
  // The width is kept as a minimum; zero leaves the bar's width alone.
  if (band.Width > 0) bar->setMinimumWidth(band.Width);
  // The break is changed only when it differs, so an existing break is not added twice.
  if (band.Break != window->toolBarBreak(bar)) {
    if (band.Break)
      window->insertToolBarBreak(bar);
    else
      window->removeToolBarBreak(bar);
  }
  bar->setVisible(band.Visible);
}

void TQtMenuBinder::Refresh() {
  // Items whose path no longer resolves keep their action's last state.
  for (auto& [action, bound] : bound_) {
    if (const TMenuExItem* item = Resolve(bound)) ApplyState(action, *item);
  }
}
