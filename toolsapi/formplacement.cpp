/*
 * Converts window placements to and from fixed-size little-endian byte strings and stores them as
 * settings values through TRWReg. A placement is 18 bytes: Left, Top, Width and Height as 32-bit
 * values at 0, 4, 8 and 12, then the maximised and visible bytes at 16 and 17. A dock placement
 * appends side, floating and visible bytes at 18 to 20 and the docked size at 21 to 24, 25 bytes
 * in all.
 */
#include "toolsapi/formplacement.h"

namespace {

void Put32(TRegBinary& out, std::int32_t v) {
  // Going through uint32 keeps the two's-complement bits, so -5 is stored as FB FF FF FF.
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

std::int32_t Get32(const TRegBinary& in, std::size_t at) {
  std::uint32_t u = 0;
  // No bounds check here; every caller checks the size first.
  for (int i = 0; i < 4; ++i) u |= std::uint32_t{in[at + i]} << (8 * i);
  return static_cast<std::int32_t>(u);
}

}  // namespace

TRegBinary PackFormPlacement(const TFormPlacement& p) {
  TRegBinary out;
  Put32(out, p.Left);
  Put32(out, p.Top);
  Put32(out, p.Width);
  Put32(out, p.Height);
  out.push_back(p.Maximized ? 1 : 0);
  out.push_back(p.Visible ? 1 : 0);
  return out;
}

bool UnpackFormPlacement(const TRegBinary& data, TFormPlacement& p) {
  // Longer data is accepted here so the dock reader can pass its first 18 bytes; ReadFormPlacement
  // demands the exact size itself.
  if (data.size() < kFormPlacementSize) return false;
  TFormPlacement r;
  r.Left = Get32(data, 0);
  r.Top = Get32(data, 4);
  r.Width = Get32(data, 8);
  r.Height = Get32(data, 12);
  r.Maximized = data[16] != 0;
  r.Visible = data[17] != 0;
  // A zero or negative size rejects the whole value and leaves `p` untouched.
  if (r.Width < 1 || r.Height < 1) return false;
  p = r;
  return true;
}

TRegBinary PackDockFormPlacement(const TDockFormPlacement& p) {
  TRegBinary out = PackFormPlacement(p.Window);
  out.push_back(static_cast<std::uint8_t>(p.Side));
  out.push_back(p.Floating ? 1 : 0);
  out.push_back(p.Visible ? 1 : 0);
  Put32(out, p.DockedSize);
  return out;
}

bool UnpackDockFormPlacement(const TRegBinary& data, TDockFormPlacement& p) {
  if (data.size() != kDockFormPlacementSize) return false;
  TDockFormPlacement r;
  if (!UnpackFormPlacement(TRegBinary(data.begin(), data.begin() + kFormPlacementSize), r.Window)) return false;
  const std::uint8_t side = data[kFormPlacementSize];
  // Side bytes above dsBottom (4) reject the value instead of producing an undefined enumerator.
  if (side > static_cast<std::uint8_t>(TDockSide::dsBottom)) return false;
  r.Side = static_cast<TDockSide>(side);
  r.Floating = data[kFormPlacementSize + 1] != 0;
  r.Visible = data[kFormPlacementSize + 2] != 0;
  r.DockedSize = Get32(data, kFormPlacementSize + 3);
  // A negative docked size is clamped to 0 rather than rejecting the placement.
  if (r.DockedSize < 0) r.DockedSize = 0;
  p = r;
  return true;
}

void WriteFormPlacement(TRWReg& reg, const std::string& name, const TFormPlacement& p) {
  reg.W(name, PackFormPlacement(p));
}

bool ReadFormPlacement(const TRWReg& reg, const std::string& name, TFormPlacement& p) {
  TRegBinary data;
  return reg.R(name, data) && data.size() == kFormPlacementSize && UnpackFormPlacement(data, p);
}

std::string DockFormValueName(const std::string& formName) { return "DockForm." + formName; }

void WriteDockFormPlacement(TRWReg& reg, const std::string& formName, const TDockFormPlacement& p) {
  reg.W(DockFormValueName(formName), PackDockFormPlacement(p));
}

bool ReadDockFormPlacement(const TRWReg& reg, const std::string& formName, TDockFormPlacement& p) {
  TRegBinary data;
  return reg.R(DockFormValueName(formName), data) && UnpackDockFormPlacement(data, p);
}
