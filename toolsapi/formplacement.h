#pragma once
// Window placements as settings values: the normal position and size of a
// window with its maximised and visible state, and for a dockable form also
// where it is docked. Both are little-endian binary values of fixed size; a
// value of another size, or one with a size below 1 pixel, reads as missing.

#include <cstdint>
#include <string>

#include "toolsapi/rwreg.h"

struct TFormPlacement {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool Maximized = false;
  bool Visible = true;
  bool operator==(const TFormPlacement&) const = default;
};

// The edge a dock form sits on.
enum class TDockSide : std::uint8_t { dsNone = 0, dsLeft = 1, dsTop = 2, dsRight = 3, dsBottom = 4 };

struct TDockFormPlacement {
  TFormPlacement Window;          // the floating window's geometry
  TDockSide Side = TDockSide::dsNone;
  bool Floating = false;
  bool Visible = true;
  std::int32_t DockedSize = 0;    // width (left/right) or height (top/bottom) while docked
  bool operator==(const TDockFormPlacement&) const = default;
};

constexpr std::size_t kFormPlacementSize = 18;
constexpr std::size_t kDockFormPlacementSize = kFormPlacementSize + 7;

TRegBinary PackFormPlacement(const TFormPlacement& p);
bool UnpackFormPlacement(const TRegBinary& data, TFormPlacement& p);
TRegBinary PackDockFormPlacement(const TDockFormPlacement& p);
bool UnpackDockFormPlacement(const TRegBinary& data, TDockFormPlacement& p);

void WriteFormPlacement(TRWReg& reg, const std::string& name, const TFormPlacement& p);
// False (p unchanged) when the value is missing or unusable.
bool ReadFormPlacement(const TRWReg& reg, const std::string& name, TFormPlacement& p);
void WriteDockFormPlacement(TRWReg& reg, const std::string& formName, const TDockFormPlacement& p);
bool ReadDockFormPlacement(const TRWReg& reg, const std::string& formName, TDockFormPlacement& p);
// The value name of a dock form's placement.
std::string DockFormValueName(const std::string& formName);
