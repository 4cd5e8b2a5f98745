/*
 * Checks a tree of menu items: adding entries and separators, finding items by command number or
 * shortcut, passing a click up the parent chain to the nearest OnClick handler, and turning
 * shortcut codes into German key texts.
 */
#include <gtest/gtest.h>

#include "toolsapi/menuex.h"

namespace {

TEST(MenuEx, TreeFindAndClickDispatch) {
  TMenuExItem root("Datei");
  std::vector<int> clicked;
  root.OnClick = [&](TMenuExItem& item) { clicked.push_back(item.Command()); };
  root.Add("Öffnen", 1, kShortCutCtrl | 'O', 3);
  root.AddSeparator();
  TMenuExItem& sub = root.Add("Zuletzt", 2);
  TMenuExItem& deep = sub.Add("a.mp3", 21);
  TMenuExItem& own = sub.Add("b.mp3", 22);
  int ownClicks = 0;
  own.OnClick = [&](TMenuExItem&) { ++ownClicks; };

  EXPECT_EQ(root.Count(), 3);
  EXPECT_TRUE(root.Items(1).IsSeparator());
  EXPECT_EQ(deep.Parent(), &sub);
  EXPECT_EQ(root.FindCommand(21), &deep);
  // The root was built without a number, so it carries command 0 and FindCommand(0) returns the
  // root itself.
  EXPECT_EQ(root.FindCommand(0), &root) << "the root's own number";
  EXPECT_EQ(root.FindShortCut(kShortCutCtrl | 'O'), &root.Items(0));
  // A shortcut of 0 means none and is never matched.
  EXPECT_EQ(root.FindShortCut(0), nullptr);
  EXPECT_THROW(root.Items(3), std::out_of_range);

  EXPECT_TRUE(deep.Click());  // the nearest handler is the root's
  EXPECT_TRUE(own.Click());
  // A separator cannot be clicked, so Click returns false and no handler runs.
  EXPECT_FALSE(root.Items(1).Click());
  deep.SetEnabled(false);
  // A disabled item returns false and its click is not recorded, which leaves clicked holding only
  // 21.
  EXPECT_FALSE(deep.Click());
  EXPECT_EQ(clicked, std::vector<int>{21});
  EXPECT_EQ(ownClicks, 1);
  TMenuExItem lone("x", 5);
  // An item with no handler on itself or on any parent reports that the click was not handled.
  EXPECT_FALSE(lone.Click());
}

TEST(MenuEx, ShortCutTexts) {
  EXPECT_EQ(ShortCutToText(0), "");
  EXPECT_EQ(ShortCutToText(116), "F5");
  EXPECT_EQ(ShortCutToText(0x8025), "Alt+Links");
  // The low byte carries the key, here 'F' (0x46), and the higher bits carry the modifiers.
  EXPECT_EQ(ShortCutToText(0x6046), "Strg+Umschalt+F");
  EXPECT_EQ(ShortCutToText(0x102E), "Entf");  // bit 0x1000 is not a modifier
}

}  // namespace
