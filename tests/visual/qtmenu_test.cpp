/*
 * Tests TQtMenuBinder, which turns a TMenuExItem tree into Qt menus, pop-ups and tool bars, and
 * ShortCutToKeySequence, which maps numeric shortcut codes to key sequences. A triggered Qt action
 * reaches the handler on the tree's root, and disabled items do not. Emitting a menu's aboutToShow
 * re-reads enabled and checked state from the items, so changes made in the model appear on the
 * next open. Tool bar bands are kept by id, each with a width, a break and a visibility.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "visual/qtmenu.h"

namespace {

// A component-style menu: the handler on the root gets every click.
struct TSortMenu {
  TMenuExItem root{"&Anordnen"};
  std::vector<int> clicks;
  int sortType = 0;
  TSortMenu() {
    // The arguments after the caption are the command, the shortcut code and the image index;
    // Titel and Artist are radio items, so they share one action group.
    root.Add("&Titel", 101, kShortCutCtrl | 'T', 0).SetItemType(TMenuItemType::mtRadio);
    root.Add("&Artist", 102, 0, 1).SetItemType(TMenuItemType::mtRadio);
    root.AddSeparator();
    // Code 37 with Alt and Shift becomes Alt+Shift+Left, as the shortcut test below shows.
    root.Add("Reihenfolge umkehren", 110, kShortCutAlt | kShortCutShift | 37).SetItemType(TMenuItemType::mtCheckable);
    TMenuExItem& sub = root.Add("Extras");
    sub.Add("Neu berechnen", 120, 116, 2);
    root.OnClick = [this](TMenuExItem& item) {
      clicks.push_back(item.Command());
      // Commands 101 and 102 map to sort types 0 and 1, and Update moves the check mark to match.
      if (item.Command() == 101 || item.Command() == 102) sortType = item.Command() - 101;
      Update();
    };
    Update();
  }
  void Update() {
    root.Items(0).SetChecked(sortType == 0);
    root.Items(1).SetChecked(sortType == 1);
  }
};

// Searches depth-first by action text, including sub-menus; nullptr when nothing matches.
QAction* FindAction(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu() != nullptr)
      if (QAction* found = FindAction(a->menu(), text)) return found;
  }
  return nullptr;
}

TEST(QtMenu, ShortCutCodesBecomeKeySequences) {
  EXPECT_EQ(ShortCutToKeySequence(116), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(ShortCutToKeySequence(kShortCutAlt | 37), QKeySequence(Qt::ALT | Qt::Key_Left));
  EXPECT_EQ(ShortCutToKeySequence(kShortCutCtrl | kShortCutShift | 'S'), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  EXPECT_EQ(ShortCutToKeySequence(46), QKeySequence(Qt::Key_Delete));
  EXPECT_TRUE(ShortCutToKeySequence(0).isEmpty());
}

TEST(QtMenu, TreeBecomesMenuWithTypesStateAndClicksReachTheHandler) {
  TSortMenu model;
  TImageList images;
  images.Add(QIcon::fromTheme("document-new"));
  QPixmap pm(24, 24);
  pm.fill(Qt::red);
  // Image 2 is set so that "Neu berechnen", which names image index 2, gets an icon.
  images.Set(2, QIcon(pm));
  TQtMenuBinder binder;
  binder.SetImages(&images);
  QMenuBar bar;
  bar.addMenu("Alt");
  // With true the menu bar's existing menus are replaced, so only this one remains.
  QMenu* menu = binder.AssignToMenu(model.root, &bar, true);
  ASSERT_EQ(bar.actions().size(), 1);  // replaced
  EXPECT_EQ(menu->title(), "&Anordnen");
  const QList<QAction*> actions = menu->actions();
  // The five actions are Titel, Artist, the separator, Reihenfolge umkehren and the Extras
  // sub-menu.
  ASSERT_EQ(actions.size(), 5);
  EXPECT_TRUE(actions[2]->isSeparator());
  QAction* title = actions[0];
  QAction* artist = actions[1];
  QAction* backwards = actions[3];
  EXPECT_TRUE(title->isCheckable() && title->isChecked());
  EXPECT_EQ(title->actionGroup(), artist->actionGroup());
  EXPECT_NE(title->actionGroup(), nullptr);
  EXPECT_EQ(title->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_EQ(backwards->shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left));
  EXPECT_TRUE(backwards->isCheckable());
  EXPECT_EQ(backwards->actionGroup(), nullptr);
  QAction* recalc = FindAction(menu, "Neu berechnen");
  ASSERT_NE(recalc, nullptr);
  EXPECT_FALSE(recalc->icon().isNull());

  artist->trigger();
  recalc->trigger();
  EXPECT_EQ(model.clicks, (std::vector<int>{102, 120}));
  EXPECT_EQ(model.sortType, 1);

  // State changed in the model shows when the menu opens again.
  model.root.Items(3).SetEnabled(false);
  model.root.Items(3).SetChecked(true);
  // Emitting aboutToShow copies enabled and checked state from the items, including the check on
  // Artist set by the earlier click.
  emit menu->aboutToShow();
  QAction* again = FindAction(menu, "Reihenfolge umkehren");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->isEnabled());
  EXPECT_TRUE(again->isChecked());
  EXPECT_TRUE(FindAction(menu, "&Artist")->isChecked());
  again->trigger();  // disabled items do not reach the handler
  EXPECT_EQ(model.clicks.size(), 2u);
}

TEST(QtMenu, ClickSurvivesAHandlerThatRebuildsItsMenu) {
  TMenuExItem root("Playlist");
  int clicked = 0;
  std::function<void()> build = [&] {
    root.Clear();
    root.Add("Leeren", 7);
    root.Add("Speichern", 8);
  };
  build();
  root.OnClick = [&](TMenuExItem& item) {
    clicked = item.Command();
    build();  // the tree the action came from is gone now
  };
  TQtMenuBinder binder;
  QWidget parent;
  QMenu* menu = binder.CreatePopup(root, &parent);
  QAction* save = FindAction(menu, "Speichern");
  save->trigger();
  EXPECT_EQ(clicked, 8);
  // After the handler has replaced the items, "Leeren" must still reach the new item with command
  // 7 once the menu opens again.
  emit menu->aboutToShow();
  FindAction(menu, "Leeren")->trigger();
  EXPECT_EQ(clicked, 7);
}

TEST(QtMenu, CoolBarBandsCarryIdWidthBreakAndVisibility) {
  TSortMenu model;
  TMenuExItem player("Player");
  player.Add("Play", 1, 116, 0);
  player.Add("Ohne Bild", 2);
  TImageList images;
  QPixmap pm(24, 24);
  pm.fill(Qt::blue);
  images.Add(QIcon(pm));
  images.Add(QIcon(pm));
  images.Add(QIcon(pm));
  TQtMenuBinder binder;
  binder.SetImages(&images);
  QMainWindow window;
  // The numbers are band ids; BandIDs lists them in the order they were added.
  QToolBar* sortBar = binder.AssignToCoolBar(model.root, &window, 3);
  QToolBar* playBar = binder.AssignToCoolBar(player, &window, 5);
  EXPECT_EQ(binder.BandIDs(), (std::vector<int>{3, 5}));
  EXPECT_EQ(binder.Band(5), playBar);
  // Only items with images become buttons; the sub-tree is a drop-down.
  EXPECT_EQ(playBar->actions().size(), 1);
  EXPECT_EQ(playBar->actions()[0]->toolTip(), "Play (F5)");
  // Reihenfolge umkehren has no image and is left out, and Extras becomes a drop-down.
  EXPECT_EQ(sortBar->actions().size(), 4);  // Titel, Artist, separator, Extras

  TCoolBand band = binder.BandLayout(5);
  EXPECT_EQ(band.ID, 5);
  EXPECT_TRUE(band.Visible);
  EXPECT_FALSE(band.Break);
  // The fields are ID, Width, Break and Visible, in that order, as the values read back show.
  binder.SetBandLayout({5, 240, true, false});
  band = binder.BandLayout(5);
  EXPECT_EQ(band.Width, 240);
  EXPECT_TRUE(band.Break);
  EXPECT_FALSE(band.Visible);
  binder.SetBandLayout({5, 240, false, true});
  band = binder.BandLayout(5);
  EXPECT_FALSE(band.Break);
  EXPECT_TRUE(band.Visible);

  int clicked = 0;
  player.OnClick = [&](TMenuExItem& item) { clicked = item.Command(); };
  playBar->actions()[0]->trigger();
  EXPECT_EQ(clicked, 1);
}

}  // namespace
