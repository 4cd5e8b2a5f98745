/*
 * Tests RIFF reading and writing: TMMIOReader walks a TMMIOMemorySource, Descend finding a chunk,
 * RIFF form or LIST by its four-character code within a parent and Ascend moving past it, while
 * TMMIOWriter and TWaveFileWriter build nested chunks and fill in their sizes as they close. The
 * helpers build expected bytes by hand: a four-byte id, a little-endian 32-bit size, the data, and
 * one pad byte after odd-sized data, with a form's type code counted in its data. Hostile inputs
 * cover sizes past the end, truncated chunks, long runs of empty chunks and cut headers.
 */
#include "platform/mmio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testfiles.h"

namespace {

using testsupport::Bytes;

// Least significant byte first: 0x00000010 gives 10 00 00 00.
void PutLE32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutChunk(Bytes& out, const char* id, const Bytes& data, bool pad = true) {
  out.insert(out.end(), id, id + 4);
  PutLE32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // The pad byte follows the data but is not counted in the stored size.
  if (pad && data.size() % 2 != 0) out.push_back(0);
}

// A form's size covers its four-byte type plus the body, so an empty form has size 4.
Bytes Form(const char* id, const char* type, const Bytes& body) {
  Bytes data(type, type + 4);
  data.insert(data.end(), body.begin(), body.end());
  Bytes out;
  PutChunk(out, id, data);
  return out;
}

// RIFF "WAVE" holding an odd-sized chunk, a LIST "INFO", "fmt " and "data".
Bytes SampleRiff() {
  Bytes body;
  PutChunk(body, "junk", Bytes(5, 0xAA));  // odd: one pad byte follows
  Bytes info;
  PutChunk(info, "INAM", Bytes{'a', 'b', 'c'});
  const Bytes list = Form("LIST", "INFO", info);
  body.insert(body.end(), list.begin(), list.end());
  PutChunk(body, "fmt ", Bytes(16, 1));
  PutChunk(body, "data", Bytes(9, 2));
  return Form("RIFF", "WAVE", body);
}

}  // namespace

TEST(MMIOReader, DescendsIntoFormsAndSkipsPaddedChunks) {
  const Bytes file = SampleRiff();
  TMMIOMemorySource source(file);
  TMMIOReader reader(source);
  TMMChunk riff, list, name, fmt, data;
  ASSERT_TRUE(reader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave));
  // DataOffset 8 is just past the RIFF id and size; Position 12 is also past the WAVE type, where
  // the children begin.
  EXPECT_EQ(riff.DataOffset, 8u);
  EXPECT_EQ(reader.Position(), 12u);
  // Finding the LIST means skipping junk: 8 header bytes, 5 data bytes and its pad byte.
  ASSERT_TRUE(reader.Descend(list, &riff, TMMIOFind::List, MakeFourCC('I', 'N', 'F', 'O')));
  ASSERT_TRUE(reader.Descend(name, &list, TMMIOFind::Chunk, MakeFourCC('I', 'N', 'A', 'M')));
  std::vector<std::uint8_t> text(3);
  EXPECT_EQ(reader.Read(text), 3u);
  EXPECT_EQ(std::string(text.begin(), text.end()), "abc");
  // The search inside LIST ends at its end: "fmt " is not inside it.
  TMMChunk none;
  EXPECT_FALSE(reader.Descend(none, &list, TMMIOFind::Chunk, kFourCCFmt));
  // Ascending out of the LIST moves the reader past it, so the search in riff can go on to "fmt ".
  ASSERT_TRUE(reader.Ascend(list));
  ASSERT_TRUE(reader.Descend(fmt, &riff, TMMIOFind::Chunk, kFourCCFmt));
  EXPECT_EQ(fmt.Size, 16u);
  ASSERT_TRUE(reader.Ascend(fmt));
  ASSERT_TRUE(reader.Descend(data, &riff, TMMIOFind::Chunk, kFourCCData));
  EXPECT_EQ(data.Size, 9u);
  EXPECT_FALSE(data.Truncated());
  // data is the last chunk; its 9 bytes and one pad byte end the file, so End counts the pad.
  EXPECT_EQ(data.End(), file.size());

  // A form of another type is not found.
  reader.Seek(0);
  EXPECT_FALSE(reader.Descend(riff, nullptr, TMMIOFind::Riff, MakeFourCC('A', 'V', 'I', ' ')));
}

TEST(MMIOReader, HostileSizesEndTheWalk) {
  // A chunk claiming more than the file holds cannot be skipped.
  Bytes body;
  body.insert(body.end(), {'j', 'u', 'n', 'k'});
  // A size of 0xFFFFFFF0 reaches far past the file, so the data chunk behind it is never found.
  PutLE32(body, 0xFFFFFFF0u);
  PutChunk(body, "data", Bytes(4, 0));
  const Bytes file = Form("RIFF", "WAVE", body);
  TMMIOMemorySource source(file);
  TMMIOReader reader(source);
  TMMChunk riff, data;
  ASSERT_TRUE(reader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave));
  EXPECT_FALSE(reader.Descend(data, &riff, TMMIOFind::Chunk, kFourCCData));

  // The chunk searched for may be truncated: it is found with what is there.
  Bytes cut;
  cut.insert(cut.end(), {'d', 'a', 't', 'a'});
  // The size claims 0xFFFFFFFF bytes but only 10 follow: Available counts what is there, and
  // Ascend fails since the end cannot be reached.
  PutLE32(cut, 0xFFFFFFFFu);
  cut.insert(cut.end(), 10, 7);
  TMMIOMemorySource cutSource(cut);
  TMMIOReader cutReader(cutSource);
  ASSERT_TRUE(cutReader.Descend(data, nullptr, TMMIOFind::Chunk, kFourCCData));
  EXPECT_TRUE(data.Truncated());
  EXPECT_EQ(data.Available, 10u);
  EXPECT_FALSE(cutReader.Ascend(data));

  // Many empty chunks end the search at the chunk limit instead of walking on.
  Bytes many;
  // One more empty chunk than kMaxChunksPerSearch stands before data, so data lies beyond what one
  // search passes.
  for (std::size_t i = 0; i < kMaxChunksPerSearch + 1; ++i) PutChunk(many, "zero", {});
  PutChunk(many, "data", Bytes(2, 0));
  TMMIOMemorySource manySource(many);
  TMMIOReader manyReader(manySource);
  EXPECT_FALSE(manyReader.Descend(data, nullptr, TMMIOFind::Chunk, kFourCCData));

  // A header cut short and an empty source.
  const Bytes stub = {'R', 'I', 'F', 'F', 4, 0};
  TMMIOMemorySource stubSource(stub);
  TMMIOReader stubReader(stubSource);
  EXPECT_FALSE(stubReader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave));
  TMMIOMemorySource empty({});
  TMMIOReader emptyReader(empty);
  EXPECT_FALSE(emptyReader.Descend(riff, nullptr, TMMIOFind::Chunk, kFourCCData));
}

TEST(MMIOWriter, WritesNestedChunksWithPadAndSizes) {
  testsupport::TempDir dir;
  const std::string path = dir.File("nested.riff");
  {
    TMMIOWriter writer;
    writer.Create(path);
    // With a type code CreateChunk opens a form; without one, a plain chunk.
    writer.CreateChunk(kFourCCRiff, kFourCCWave);
    writer.CreateChunk(kFourCCList, MakeFourCC('I', 'N', 'F', 'O'));
    writer.CreateChunk(MakeFourCC('I', 'N', 'A', 'M'));
    const std::uint8_t odd[3] = {'x', 'y', 'z'};
    // Three bytes, an odd count, so closing INAM adds a pad byte and the LIST and RIFF sizes must
    // count it.
    writer.Write(odd);
    // The destructor closes all three chunks.
  }
  const Bytes file = testsupport::ReadAll(path);
  Bytes expected;
  Bytes name;
  PutChunk(name, "INAM", Bytes{'x', 'y', 'z'});
  expected = Form("RIFF", "WAVE", Form("LIST", "INFO", name));
  EXPECT_EQ(file, expected);

  TMMIOMemorySource source(file);
  TMMIOReader reader(source);
  TMMChunk riff, list, inam;
  ASSERT_TRUE(reader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave));
  ASSERT_TRUE(reader.Descend(list, &riff, TMMIOFind::List, MakeFourCC('I', 'N', 'F', 'O')));
  ASSERT_TRUE(reader.Descend(inam, &list, TMMIOFind::Chunk, MakeFourCC('I', 'N', 'A', 'M')));
  EXPECT_EQ(inam.Size, 3u);
  EXPECT_EQ(riff.End(), file.size());
}

TEST(MMIOWriter, RefusesToPassTheRiffLimitAndKeepsTheFileValid) {
  testsupport::TempDir dir;
  const std::string path = dir.File("limit.wav");
  // With a cap of 200, the first 100-byte block fits after the 44-byte header, and a second,
  // reaching 244, would pass it.
  TWaveFileWriter writer(200);
  writer.Create(path, {1, 1, 8000, 8});
  const Bytes block(100, 0x80);
  writer.WriteSamples(block);
  EXPECT_THROW(writer.WriteSamples(block), EMMIOError);
  // The refused block is not counted, and the file stays a readable WAVE with the data written
  // before it.
  EXPECT_EQ(writer.DataBytes(), 100u);
  writer.Close();
  const Bytes file = testsupport::ReadAll(path);
  // 44 header bytes: RIFF header and type 12, "fmt " chunk 8 + 16, data header 8.
  EXPECT_EQ(file.size(), 44u + 100u);
  TMMIOMemorySource source(file);
  TMMIOReader reader(source);
  TMMChunk riff, data;
  ASSERT_TRUE(reader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave));
  EXPECT_EQ(riff.End(), file.size());
  ASSERT_TRUE(reader.Descend(data, &riff, TMMIOFind::Chunk, kFourCCData));
  EXPECT_EQ(data.Size, 100u);
}

TEST(MMIOWriter, ReportsUncreatableFilesAndBadFormats) {
  TMMIOWriter writer;
  EXPECT_THROW(writer.Create("/nonexistent-folder/x.wav"), EMMIOError);
  // Writing with no file open throws as well.
  EXPECT_THROW(writer.Write(Bytes(1, 0)), EMMIOError);
  testsupport::TempDir dir;
  TWaveFileWriter wave;
  // A second format field of zero is refused; the sox test's {1, 2, 22050, 16} and its -c 2 show
  // that field is the channel count.
  EXPECT_THROW(wave.Create(dir.File("x.wav"), {1, 0, 44100, 16}), EMMIOError);
}

TEST(WaveFileWriter, OutputIsReadBySox) {
  if (!testsupport::HaveProgram("soxi")) GTEST_SKIP() << "sox is not installed";
  testsupport::TempDir dir;
  const std::string path = dir.File("tone.wav");
  {
    TWaveFileWriter writer;
    writer.Create(path, {1, 2, 22050, 16});
    // 22050 * 4 / 2 = 44100 bytes; at 4 bytes a frame (2 channels of 16 bits) that is 11025
    // frames, which soxi -s reports.
    Bytes samples(22050 * 4 / 2, 0);  // half a second of silence
    writer.WriteSamples(samples);
    writer.Close();
  }
  const auto soxi = [&](const char* option) {
    std::string out;
    EXPECT_EQ(testsupport::Run(std::string("soxi ") + option + " " + testsupport::ShellQuote(path), &out), 0);
    // soxi prints the bare number, which stoul reads.
    return std::stoul(out);
  };
  EXPECT_EQ(soxi("-r"), 22050u);
  EXPECT_EQ(soxi("-c"), 2u);
  EXPECT_EQ(soxi("-b"), 16u);
  EXPECT_EQ(soxi("-s"), 11025u);
}
