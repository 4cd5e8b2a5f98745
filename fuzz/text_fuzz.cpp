// Arbitrary bytes through the text decoders, cutting, case mapping and CompStr.
// Every text these produce must be valid UTF-8.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "toolsapi/compstr.h"
#include "toolsapi/paths.h"
#include "toolsapi/text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckUtf8(const std::string& text) { Check(IsValidUtf8(text)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t limit = size == 0 ? 0 : data[0] % 40;

  const std::string decoded = DecodeStored8Bit(bytes);
  CheckUtf8(decoded);
  if (IsValidUtf8(bytes)) Check(decoded == bytes);
  CheckUtf8(CodePageToUtf8(bytes, static_cast<TLegacyCodePage>(limit % 4)));

  const std::span<const std::uint8_t> raw(data, size);
  const std::string fromUtf16 = Utf16WithBomToUtf8(raw);
  CheckUtf8(fromUtf16);
  CheckUtf8(Utf16ToUtf8(raw, TUtf16Order::BigEndian));
  // UTF-16 written from valid text reads back unchanged up to its first U+0000.
  const std::string noNul = decoded.substr(0, decoded.find('\0'));
  Check(Utf16WithBomToUtf8(Utf8ToUtf16(noNul, TUtf16Order::BigEndian, true)) == noNul);

  // Cutting keeps the bytes it keeps: valid text stays valid, any text stays a prefix.
  const std::string cut = CutUtf8Bytes(decoded, limit);
  CheckUtf8(cut);
  Check(cut.size() <= limit && decoded.compare(0, cut.size(), cut) == 0);
  const std::string rawCut = CutUtf8Bytes(bytes, limit);
  Check(rawCut.size() <= limit && bytes.substr(0, rawCut.size()) == rawCut);
  CheckUtf8(LeftChars(decoded, limit));

  CheckUtf8(LowerCase(bytes));
  CheckUtf8(UpperCase(bytes));
  Check(SameTextI(decoded, LowerCase(decoded)));
  CheckUtf8(Utf32ToUtf8(Utf8ToUtf32(bytes)));
  CheckUtf8(MakeValidFileName(bytes, static_cast<TValidNameKind>(limit % 3)));

  const std::string_view a = bytes.substr(0, size / 2);
  const std::string_view b = bytes.substr(size / 2);
  const double similarity = CompStr(a, b);
  Check(similarity >= 0.0 && similarity <= 100.0 && !std::isnan(similarity));
  Check(similarity == CompStr(b, a));
  Check(CompStr(a, a) == 100.0);
  return 0;
}
