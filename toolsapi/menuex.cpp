/*
 * Builds menus as a tree of items, each owning its children through unique_ptr and keeping a plain
 * pointer to its parent. Searches by command or shortcut walk the tree depth-first from the item
 * they start on, and Click passes the clicked item to the nearest handler found on the way up
 * through the parents. ShortCutToText turns a shortcut code into a German label such as "Strg+S".
 */
#include "toolsapi/menuex.h"

#include <stdexcept>
#include <utility>

TMenuExItem::TMenuExItem(std::string caption, int command, std::uint16_t shortCut, int imageIndex)
    : caption_(std::move(caption)), command_(command), shortCut_(shortCut), imageIndex_(imageIndex) {}

TMenuExItem::~TMenuExItem() = default;

TMenuExItem& TMenuExItem::Items(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("Menüindex außerhalb des gültigen Bereichs (" + std::to_string(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

TMenuExItem& TMenuExItem::Add(std::string caption, int command, std::uint16_t shortCut, int imageIndex) {
  auto item = std::make_unique<TMenuExItem>(std::move(caption), command, shortCut, imageIndex);
  // The parent link is what lets Click find an ancestor's handler.
  item->parent_ = this;
  items_.push_back(std::move(item));
  // The reference stays valid while siblings are added, because the item lives on the heap and not
  // in the vector itself.
  return *items_.back();
}

TMenuExItem& TMenuExItem::AddSeparator() { return Add(kMenuSeparator); }

// References to removed children, including those returned by Add, dangle afterwards.
void TMenuExItem::Clear() { items_.clear(); }

TMenuExItem* TMenuExItem::FindCommand(int command) {
  // Pre-order: the item itself is checked before its children, so the first match in menu order
  // wins; separators never match.
  if (!IsSeparator() && command_ == command) return this;
  for (auto& item : items_) {
    if (TMenuExItem* found = item->FindCommand(command)) return found;
  }
  return nullptr;
}

TMenuExItem* TMenuExItem::FindShortCut(std::uint16_t shortCut) {
  // 0 means "no shortcut" and must not match items that have none.
  if (shortCut == 0) return nullptr;
  if (!IsSeparator() && shortCut_ == shortCut) return this;
  for (auto& item : items_) {
    if (TMenuExItem* found = item->FindShortCut(shortCut)) return found;
  }
  return nullptr;
}

bool TMenuExItem::Click() {
  if (!enabled_ || IsSeparator()) return false;
  // The handler receives the clicked item, not the ancestor that owns the handler, so one handler
  // can serve a whole submenu.
  for (TMenuExItem* item = this; item != nullptr; item = item->parent_) {
    if (item->OnClick) {
      auto handler = item->OnClick;  // the handler may rebuild the menu
      handler(*this);
      return true;
    }
  }
  return false;
}

namespace {

std::string KeyName(unsigned key) {
  // Codes 112 to 135 are F1 to F24, e.g. 113 gives "F2"; 96 to 105 are the number pad keys.
  if (key >= 112 && key <= 135) return "F" + std::to_string(key - 111);
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  if (key >= 96 && key <= 105) return "Num " + std::to_string(key - 96);
  switch (key) {
    case 8: return "Rück";
    case 9: return "Tab";
    case 13: return "Eingabe";
    case 27: return "Esc";
    case 32: return "Leer";
    case 33: return "Bild auf";
    case 34: return "Bild ab";
    case 35: return "Ende";
    case 36: return "Pos1";
    case 37: return "Links";
    case 38: return "Oben";
    case 39: return "Rechts";
    case 40: return "Unten";
    case 45: return "Einfg";
    case 46: return "Entf";
    default: return "Taste " + std::to_string(key);
  }
}

}  // namespace

std::string ShortCutToText(std::uint16_t shortCut) {
  if (shortCut == 0) return {};
  std::string text;
  if (shortCut & kShortCutCtrl) text += "Strg+";
  if (shortCut & kShortCutShift) text += "Umschalt+";
  if (shortCut & kShortCutAlt) text += "Alt+";
  // Modifiers always appear in the order Strg, Umschalt, Alt, e.g. Ctrl with Shift and key 'S'
  // gives "Strg+Umschalt+S".
  return text + KeyName(shortCut & kShortCutKeyMask);
}
