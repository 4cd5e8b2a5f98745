#include "support/trackerfiles.h"

#include <cstring>

#include "support/testfiles.h"

namespace testsupport {

namespace {

void Put16(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutText(Bytes& b, const char* text, std::size_t width) {
  const std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i < width; ++i) b.push_back(i < n ? static_cast<std::uint8_t>(text[i]) : 0);
}

}  // namespace

void WriteXm(const std::string& file, const std::vector<int>& patternRows, const std::vector<int>& orders) {
  Bytes b;
  PutText(b, "Extended Module: ", 17);
  PutText(b, "melvox test", 20);
  b.push_back(0x1A);
  PutText(b, "melvox", 20);
  Put16(b, 0x0104);
  Put32(b, 276);  // header size, counted from this field: 20 bytes of fields and the order table
  Put16(b, static_cast<int>(orders.size()));
  Put16(b, 0);    // restart position
  Put16(b, 4);    // channels
  Put16(b, static_cast<int>(patternRows.size()));
  Put16(b, 0);    // instruments
  Put16(b, 1);    // linear frequency table
  Put16(b, 6);    // ticks per row
  Put16(b, 125);  // BPM
  for (int i = 0; i < 256; ++i) b.push_back(i < static_cast<int>(orders.size()) ? static_cast<std::uint8_t>(orders[i]) : 0);
  for (int rows : patternRows) {
    // An empty pattern: every note byte packed as "nothing follows".
    Put32(b, 9);
    b.push_back(0);
    Put16(b, rows);
    Put16(b, rows * 4);
    for (int i = 0; i < rows * 4; ++i) b.push_back(0x80);
  }
  WriteAll(file, b);
}

}  // namespace testsupport
