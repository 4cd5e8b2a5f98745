// Layer III side information (ISO/IEC 11172-3 2.4.1.7, ISO/IEC 13818-3 2.4.1.7).

#include "codec/mpeg/layer3.h"

namespace {

// Region boundaries are derived from the scale-factor bands later; here only the
// fields are read and the implicit values of window switching are set.
void ReadGranule(TBitReader& bits, bool lsf, TGranuleInfo& gi) {
  gi.part23Length = static_cast<int>(bits.Read(12));
  gi.bigValues = static_cast<int>(bits.Read(9));
  gi.globalGain = static_cast<int>(bits.Read(8));
  gi.scalefacCompress = static_cast<int>(bits.Read(lsf ? 9 : 4));
  gi.windowSwitching = bits.ReadBit() != 0;
  if (gi.windowSwitching) {
    gi.blockType = static_cast<int>(bits.Read(2));
    gi.mixed = bits.ReadBit() != 0;
    gi.tableSelect[0] = static_cast<int>(bits.Read(5));
    gi.tableSelect[1] = static_cast<int>(bits.Read(5));
    gi.tableSelect[2] = 0;
    for (int& g : gi.subblockGain) g = static_cast<int>(bits.Read(3));
    // 2.4.3.4: region0_count is implicit, region1 extends to the end.
    gi.region0Count = (gi.blockType == 2 && !gi.mixed) ? 8 : 7;
    gi.region1Count = 20 - gi.region0Count;
  } else {
    gi.blockType = 0;
    gi.mixed = false;
    for (int& t : gi.tableSelect) t = static_cast<int>(bits.Read(5));
    gi.subblockGain[0] = gi.subblockGain[1] = gi.subblockGain[2] = 0;
    gi.region0Count = static_cast<int>(bits.Read(4));
    gi.region1Count = static_cast<int>(bits.Read(3));
  }
  gi.preflag = lsf ? 0 : static_cast<int>(bits.ReadBit());
  gi.scalefacScale = static_cast<int>(bits.ReadBit());
  gi.count1Table = static_cast<int>(bits.ReadBit());
}

}  // namespace

bool ReadSideInfo(TBitReader& bits, const TFrameHeader& header, TSideInfo& si) {
  const bool lsf = header.Lsf();
  const int nch = header.channels;
  si.mainDataBegin = static_cast<int>(bits.Read(lsf ? 8 : 9));
  bits.Skip(lsf ? (nch == 1 ? 1 : 2) : (nch == 1 ? 5 : 3));  // private bits
  si.granules = lsf ? 1 : 2;
  if (!lsf) {
    for (int ch = 0; ch < nch; ++ch)
      for (int& s : si.scfsi[ch]) s = static_cast<int>(bits.ReadBit());
  } else {
    for (auto& ch : si.scfsi)
      for (int& s : ch) s = 0;
  }
  for (int gr = 0; gr < si.granules; ++gr)
    for (int ch = 0; ch < nch; ++ch) ReadGranule(bits, lsf, si.gr[gr][ch]);
  if (bits.Overrun()) return false;
  for (int gr = 0; gr < si.granules; ++gr) {
    for (int ch = 0; ch < nch; ++ch) {
      const TGranuleInfo& gi = si.gr[gr][ch];
      // A window-switching granule with block type 0 is forbidden; big_values
      // beyond 288 pairs cannot be stored.
      if (gi.windowSwitching && gi.blockType == 0) return false;
      if (gi.bigValues > kGranuleLines / 2) return false;
    }
  }
  return true;
}
