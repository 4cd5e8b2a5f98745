#pragma once
// TMenuExItem: a command menu as a tree of items (caption, command number,
// shortcut code, image index, separators, sub-items, click handler). The
// components build their menus as such trees; the user interface maps a tree
// onto its real menus, pop-ups and tool bar and calls Click when the user
// chooses an item or presses its shortcut.
//
// Shortcut codes are a virtual-key code (F1 = 112, Left = 37, 'A' = 65, ...)
// with the modifier bits kShortCutShift, kShortCutCtrl and kShortCutAlt above it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr std::uint16_t kShortCutShift = 0x2000;
inline constexpr std::uint16_t kShortCutCtrl = 0x4000;
inline constexpr std::uint16_t kShortCutAlt = 0x8000;
inline constexpr std::uint16_t kShortCutKeyMask = 0x00FF;

// A separator line is an item captioned "-".
inline constexpr const char* kMenuSeparator = "-";

// How an item behaves when chosen: a command, a separator, a check mark that
// toggles, or one choice of a radio group (the adjacent radio items of a menu).
enum class TMenuItemType { mtNormal = 0, mtSeparator = 1, mtCheckable = 2, mtRadio = 3 };

class TMenuExItem {
public:
  explicit TMenuExItem(std::string caption = {}, int command = 0, std::uint16_t shortCut = 0,
                       int imageIndex = -1);
  ~TMenuExItem();
  TMenuExItem(const TMenuExItem&) = delete;
  TMenuExItem& operator=(const TMenuExItem&) = delete;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value) { caption_ = value; }
  int Command() const { return command_; }
  void SetCommand(int value) { command_ = value; }
  std::uint16_t ShortCut() const { return shortCut_; }
  void SetShortCut(std::uint16_t value) { shortCut_ = value; }
  // Index into the program's image list; -1 = none.
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value) { imageIndex_ = value; }
  bool IsSeparator() const { return caption_ == kMenuSeparator || type_ == TMenuItemType::mtSeparator; }
  TMenuItemType ItemType() const { return IsSeparator() ? TMenuItemType::mtSeparator : type_; }
  void SetItemType(TMenuItemType value) { type_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  bool Checked() const { return checked_; }
  void SetChecked(bool value) { checked_ = value; }

  TMenuExItem* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Throws std::out_of_range for an index outside 0..Count()-1.
  TMenuExItem& Items(int index) const;
  TMenuExItem& Add(std::string caption, int command = 0, std::uint16_t shortCut = 0,
                   int imageIndex = -1);
  TMenuExItem& AddSeparator();
  void Clear();

  // The first item below this one (depth first, this one included) with the
  // command number or shortcut code; null when none. Separators never match.
  TMenuExItem* FindCommand(int command);
  TMenuExItem* FindShortCut(std::uint16_t shortCut);

  // The handler gets the item that was chosen.
  std::function<void(TMenuExItem& Sender)> OnClick;
  // Runs the handler of this item or, without one, of its nearest ancestor
  // that has one. False (nothing run) for a disabled item, a separator or
  // when no handler is found.
  bool Click();

private:
  std::string caption_;
  int command_ = 0;
  std::uint16_t shortCut_ = 0;
  int imageIndex_ = -1;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  TMenuItemType type_ = TMenuItemType::mtNormal;
  TMenuExItem* parent_ = nullptr;
  std::vector<std::unique_ptr<TMenuExItem>> items_;
};

// The shortcut as the German menus show it ("F5", "Alt+Links", "Strg+Umschalt+S"); empty for 0.
std::string ShortCutToText(std::uint16_t shortCut);
