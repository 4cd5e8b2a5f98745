#pragma once
// TQtMenuBinder maps TMenuExItem trees onto Qt: sub-trees become QMenus, items
// QActions (normal, separator, checkable, radio groups), shortcut codes
// QKeySequences, image indices icons of a TImageList. A chosen action calls the
// item's Click, so the owning component's handler gets it as from the model.
//
// Actions find their item again by its index path below the tree's root, so a
// handler may rebuild its menu; menus are rebuilt from the model each time they
// open, and Refresh() brings enabled, checked and visible state of the menu bar
// and tool bars in step after a change outside a menu.
//
// The trees must outlive the binder's menus and tool bars.

#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <map>
#include <vector>

#include "toolsapi/menuex.h"
#include "visual/imagelist.h"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// Virtual-key shortcut code (with kShortCutShift/Ctrl/Alt) as a Qt key sequence.
QKeySequence ShortCutToKeySequence(std::uint16_t shortCut);

// One tool-bar band of the cool bar, as the main window stores its layout.
struct TCoolBand {
  int ID = 0;
  int Width = 0;       // pixels
  bool Break = false;  // starts a new row
  bool Visible = true;
};

class TQtMenuBinder final : public QObject {
  Q_OBJECT
public:
  explicit TQtMenuBinder(QObject* parent = nullptr);
  ~TQtMenuBinder() override;

  // The images for the items' image indices (not owned; may be null).
  void SetImages(const TImageList* images) { images_ = images; }
  const TImageList* Images() const { return images_; }

  // Puts the tree's items into the menu bar: the tree itself becomes one menu
  // captioned with its caption. With `replace` the bar is emptied first.
  QMenu* AssignToMenu(TMenuExItem& tree, QMenuBar* bar, bool replace);
  // A menu of the tree's items (rebuilt each time it opens); owned by `parent`.
  QMenu* CreatePopup(TMenuExItem& tree, QWidget* parent);
  // Shows the tree as a pop-up at a global position and waits until it closes.
  void Popup(TMenuExItem& tree, const QPoint& globalPos, QWidget* parent = nullptr);
  // Fills `menu` with the tree's items now (used for pop-ups built once).
  void FillMenu(QMenu* menu, TMenuExItem& tree);
  // Appends the items below `node` (any item of a tree) to `menu`.
  void AppendItems(QMenu* menu, TMenuExItem& node);

  // One tool-bar band per tree: the tree's items that have an image become tool
  // buttons (sub-trees drop-down buttons). The band is added to the window's top
  // tool-bar area and known under `bandId` afterwards.
  QToolBar* AssignToCoolBar(TMenuExItem& tree, QMainWindow* window, int bandId);
  QToolBar* Band(int bandId) const;
  std::vector<int> BandIDs() const;
  TCoolBand BandLayout(int bandId) const;
  void SetBandLayout(const TCoolBand& band);

  // Enabled, checked and visible state of every bound action from the model.
  void Refresh();

private:
  struct TBound {
    TMenuExItem* root;
    std::vector<int> path;
  };
  static TMenuExItem* Resolve(const TBound& bound);
  QAction* MakeAction(TMenuExItem& root, TMenuExItem& item, const std::vector<int>& path, QObject* parent);
  void AddItems(QMenu* menu, TMenuExItem& root, TMenuExItem& node, std::vector<int> path);
  void FillToolBar(QToolBar* bar, TMenuExItem& tree);
  void ApplyState(QAction* action, const TMenuExItem& item) const;

  const TImageList* images_ = nullptr;
  std::map<QAction*, TBound> bound_;
  struct TBandEntry {
    QToolBar* bar;
    QMainWindow* window;
    TMenuExItem* tree;
  };
  std::map<int, TBandEntry> bands_;
};
