// The attached picture (APIC, ID3v2.2 PIC) on crafted frames and tags.

#include <gtest/gtest.h>

#include "metadata/id3v2header.h"
#include "metadata/id3v2picture.h"
#include "metadata/id3v2reader.h"
#include "support/mpegfixtures.h"

using namespace fixtures;

namespace {

Bytes Raw(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Apic(std::uint8_t encoding, const std::string& mime, std::uint8_t type, const Bytes& description,
           const Bytes& data) {
  Bytes b = {encoding};
  Append(b, Raw(mime));
  b.push_back(0);
  b.push_back(type);
  Append(b, description);
  Append(b, data);
  return b;
}

std::optional<TID3v2Picture> PictureOfTag(const Bytes& tag) {
  TMemorySource source(tag);
  TID3v2ReadOptions options;
  TID3v2Picture picture;
  options.Picture = &picture;
  ReadID3v2(source, 0, options);
  if (picture.Data.empty()) return std::nullopt;
  return picture;
}

}  // namespace

TEST(ID3v2Picture, ParsesTheFieldsOfEveryEncoding) {
  const Bytes png = {0x89, 'P', 'N', 'G', 0, 0, 0xFF};
  auto p = ParseApicFrame(Apic(0, "image/png", 3, Raw(std::string("Vorne\0", 6)), png));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->MimeType, "image/png");
  EXPECT_EQ(p->PictureType, kPictureFrontCover);
  EXPECT_EQ(p->Description, "Vorne");
  EXPECT_EQ(p->Data, png);
  // UTF-16: the description ends with two zero bytes; data that begins with a
  // zero byte stays whole.
  const Bytes data = {0, 0xD8, 0xFF};
  p = ParseApicFrame(Apic(1, "image/jpeg", 0, {0xFF, 0xFE, 'H', 0, 'i', 0, 0, 0}, data));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Description, "Hi");
  EXPECT_EQ(p->Data, data);
}

TEST(ID3v2Picture, DamagedFramesGiveNoPicture) {
  EXPECT_FALSE(ParseApicFrame(Bytes{}));
  EXPECT_FALSE(ParseApicFrame(Bytes{0, 'i', 'm', 'g'}));                        // MIME type without end
  EXPECT_FALSE(ParseApicFrame(Apic(0, "image/png", 3, {'d'}, {})));             // description without end
  EXPECT_FALSE(ParseApicFrame(Apic(0, "image/png", 3, {0}, {})));               // no data
  EXPECT_FALSE(ParseApicFrame(Apic(0, "-->", 3, {0}, Raw("http://x/c.jpg"))));  // a link, not a picture
  EXPECT_FALSE(ParseApicFrame(Apic(7, "image/png", 3, {0}, {1, 2})));           // unknown encoding
  Bytes big = Apic(0, "image/png", 3, {0}, {});
  big.resize(big.size() + kMaxPictureBytes + 1, 0x55);
  EXPECT_FALSE(ParseApicFrame(big));
}

TEST(ID3v2Picture, TagGivesTheFrontCoverElseItsFirstPicture) {
  const Bytes back = {1, 1, 1}, front = {3, 3, 3}, other = {4, 4};
  auto p = PictureOfTag(ID3v2Tag({{"TIT2", {0, 'T'}},
                                  {"APIC", Apic(0, "image/png", 4, {0}, back)},
                                  {"APIC", Apic(0, "image/png", 3, {0}, front)},
                                  {"APIC", Apic(0, "image/png", 5, {0}, other)}}));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Data, front);
  p = PictureOfTag(ID3v2Tag({{"APIC", Apic(0, "image/png", 4, {0}, back)},
                             {"APIC", Apic(0, "image/png", 5, {0}, other)}}));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Data, back);
  // A frame claiming more than the tag holds ends the walk without a picture.
  Bytes cut = ID3v2Tag({{"APIC", Apic(0, "image/png", 3, {0}, front)}});
  cut[kID3v2HeaderSize + 7] = 0x7F;
  EXPECT_FALSE(PictureOfTag(cut));
  // ID3v2.2 PIC: a three-letter format instead of the MIME type.
  Bytes body = {0, 'J', 'P', 'G', 3, 0, 0xFF, 0xD8};
  Bytes v22 = {'I', 'D', '3', 2, 0, 0, 0, 0, 0, 0, 'P', 'I', 'C', 0, 0, static_cast<std::uint8_t>(body.size())};
  Append(v22, body);
  PutSyncsafe32(v22.data() + 6, static_cast<std::uint32_t>(v22.size() - kID3v2HeaderSize));
  p = PictureOfTag(v22);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->MimeType, "image/jpeg");
  EXPECT_EQ(p->Data, (Bytes{0xFF, 0xD8}));
}
