/*
 * Tests the zlib-based compression and decompression streams: TCompressionStream deflates what is
 * written into a destination stream and completes the zlib stream on Finish or destruction, and
 * TDecompressionStream inflates from a source stream on Read. The helpers compress and decompress
 * in chosen chunk sizes, so buffer boundaries fall at varied points, and the output is also
 * checked against zlib's own uncompress. Other tests cover empty input, use after Finish,
 * truncated and corrupt input, forward seeking and a file destination.
 */
#include <gtest/gtest.h>

#include <random>
#include <zlib.h>

#include "support/testfiles.h"
#include "toolsapi/zstreams.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Text-like data that compresses, mixed with noise that does not.
Bytes SampleData(std::size_t size, unsigned seed) {
  // A fixed seed gives the same data in every run.
  std::mt19937 gen(seed);
  Bytes data(size);
  const std::string words = "Artist Album Title Genre 1999 Rock Pop ";
  for (std::size_t i = 0; i < size; ++i)
    data[i] = (i / 4096) % 3 == 2 ? static_cast<std::uint8_t>(gen()) : static_cast<std::uint8_t>(words[(i * 7 + gen() % 3) % words.size()]);
  return data;
}

Bytes Compress(const Bytes& data, TCompressionLevel level, std::size_t chunk) {
  TMemoryStream dest;
  {
    TCompressionStream z(level, dest);
    for (std::size_t i = 0; i < data.size(); i += chunk)
      z.WriteBuffer(data.data() + i, std::min(chunk, data.size() - i));
    // Position counts uncompressed bytes written, not bytes sent to dest.
    EXPECT_EQ(z.Position(), static_cast<std::int64_t>(data.size()));
  }  // destruction finishes the stream
  return dest.Bytes();
}

Bytes DecompressAll(const Bytes& packed, std::size_t chunk) {
  TMemoryStream src(packed);
  TDecompressionStream z(src);
  Bytes out;
  Bytes buf(chunk);
  while (std::size_t n = z.Read(buf.data(), buf.size())) out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
  // Truncated stays false when the zlib stream ended properly.
  EXPECT_FALSE(z.Truncated());
  return out;
}

TEST(ZStreams, RoundTripsAtEveryLevelAndIsPlainZlib) {
  const Bytes data = SampleData(300000, 1);
  std::size_t sizes[4];
  int i = 0;
  for (auto level : {TCompressionLevel::clNone, TCompressionLevel::clFastest, TCompressionLevel::clDefault,
                     TCompressionLevel::clMax}) {
    const Bytes packed = Compress(data, level, 1000);
    sizes[i++] = packed.size();
    EXPECT_EQ(DecompressAll(packed, 777), data);
    // zlib's own one-shot decoder accepts it (RFC 1950 with header and Adler-32).
    Bytes check(data.size());
    uLongf len = check.size();
    // The check buffer is sized to the original data, so uncompress has exactly enough room.
    ASSERT_EQ(uncompress(check.data(), &len, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(len, data.size());
    EXPECT_EQ(packed[0] & 0x0F, 8);  // deflate method in the zlib header
  }
  // Level none only stores blocks, adding headers, so the output is larger than the input.
  EXPECT_GT(sizes[0], data.size());  // stored blocks only
  EXPECT_LT(sizes[1], sizes[0]);
  EXPECT_LE(sizes[3], sizes[1]);
}

TEST(ZStreams, LargeDataInOneWriteAndEmptyData) {
  const Bytes data = SampleData(5 * 1024 * 1024 + 17, 2);
  EXPECT_EQ(DecompressAll(Compress(data, TCompressionLevel::clFastest, data.size()), 1 << 20), data);
  const Bytes empty = Compress({}, TCompressionLevel::clDefault, 1);
  // Even empty input gives a header and a check value, so the output is not empty.
  EXPECT_FALSE(empty.empty());
  EXPECT_TRUE(DecompressAll(empty, 16).empty());
}

TEST(ZStreams, WritesAfterFinishFailAndFinishTwiceIsHarmless) {
  TMemoryStream dest;
  TCompressionStream z(TCompressionLevel::clDefault, dest);
  z.WriteBuffer("abc", 3);
  z.Finish();
  // Calling Finish again is allowed and does not throw.
  z.Finish();
  EXPECT_THROW(z.WriteBuffer("d", 1), ECompressionError);
  char c;
  // Reading from a compression stream throws.
  EXPECT_THROW(z.Read(&c, 1), ECompressionError);
}

TEST(ZStreams, TruncatedSourceGivesShortReadAndReadBufferError) {
  const Bytes data = SampleData(100000, 3);
  Bytes packed = Compress(data, TCompressionLevel::clDefault, 4096);
  // Cutting the data in half leaves a stream without its end, which Read reports as a short count
  // plus Truncated.
  packed.resize(packed.size() / 2);
  TMemoryStream src(packed);
  TDecompressionStream z(src);
  Bytes out(data.size());
  const std::size_t n = z.Read(out.data(), out.size());
  EXPECT_LT(n, data.size());
  EXPECT_TRUE(z.Truncated());
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(n), data.begin()));
  EXPECT_EQ(z.Read(out.data(), 1), 0u);  // stays at the end, no loop
  TMemoryStream src2(packed);
  TDecompressionStream z2(src2);
  // ReadBuffer demands the full count, so the same short data throws EReadError instead.
  EXPECT_THROW(z2.ReadBuffer(out.data(), out.size()), EReadError);
}

TEST(ZStreams, CorruptSourceRaisesDecompressionError) {
  const Bytes data = SampleData(100000, 4);
  const Bytes good = Compress(data, TCompressionLevel::clMax, 4096);
  Bytes out(data.size() + 10);
  // A damaged header, damaged body bytes and a wrong check value.
  std::vector<Bytes> damaged(3, good);
  // 0x12 in the first byte gives a method other than deflate, the low nibble that the check above
  // expects to be 8.
  damaged[0][0] = 0x12;
  for (std::size_t i = 20; i < 60; ++i) damaged[1][i] ^= 0x5A;
  // Flipping the last byte breaks the trailing Adler-32 check value.
  damaged[2].back() ^= 0xFF;
  for (const Bytes& bad : damaged) {
    TMemoryStream src(bad);
    TDecompressionStream z(src);
    // Each damaged copy must throw during the reads, not just read short.
    EXPECT_THROW({ while (z.Read(out.data(), out.size()) != 0) {} }, EDecompressionError);
  }
  // Random bytes never hang.
  std::mt19937 gen(5);
  // Each random input must either end or throw; the test passes as long as every loop finishes.
  for (int round = 0; round < 200; ++round) {
    Bytes noise(1 + gen() % 300);
    for (auto& b : noise) b = static_cast<std::uint8_t>(gen());
    TMemoryStream src(noise);
    TDecompressionStream z(src);
    try {
      while (z.Read(out.data(), out.size()) != 0) {}
    } catch (const EDecompressionError&) {
    }
  }
}

TEST(ZStreams, SeekForwardByReadingAndBackToStart) {
  const Bytes data = SampleData(200000, 6);
  TMemoryStream src;
  // Bytes before and after the compressed data check that decompression starts at the source's
  // current position and stops right at its end.
  src.WriteBuffer("HEAD", 4);  // the stream starts inside the file, as in the database
  const Bytes packed = Compress(data, TCompressionLevel::clDefault, 5000);
  src.WriteBuffer(packed.data(), packed.size());
  src.WriteBuffer("TAIL", 4);
  src.SetPosition(4);
  TDecompressionStream z(src);
  // Seeking forward returns the new uncompressed position.
  EXPECT_EQ(z.Seek(150000, TSeekOrigin::soBeginning), 150000);
  std::uint8_t b[4];
  z.ReadBuffer(b, 4);
  EXPECT_TRUE(std::equal(b, b + 4, data.begin() + 150000));
  // A backward seek to anywhere but 0 throws, while 0 restarts decoding from the beginning.
  EXPECT_THROW(z.Seek(10, TSeekOrigin::soBeginning), EDecompressionError);
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soBeginning), 0);
  z.ReadBuffer(b, 4);
  EXPECT_TRUE(std::equal(b, b + 4, data.begin()));
  // Seeking relative to the end throws.
  EXPECT_THROW(z.Seek(0, TSeekOrigin::soEnd), EDecompressionError);
  Bytes rest(data.size() - 4);
  z.ReadBuffer(rest.data(), rest.size());
  EXPECT_EQ(z.Read(b, 1), 0u);
  EXPECT_FALSE(z.Truncated());
  // The source is left just behind the compressed data.
  src.ReadBuffer(b, 4);
  EXPECT_EQ(std::string(b, b + 4), "TAIL");
}

TEST(ZStreams, CompressesIntoAFileStream) {
  testsupport::TempDir dir;
  const Bytes data = SampleData(70000, 7);
  {
    TFileStream f(dir.File("x.z"), TFileMode::fmCreate);
    TCompressionStream z(TCompressionLevel::clMax, f);
    z.WriteBuffer(data.data(), data.size());
    // Finish completes the zlib stream before the file stream closes at the end of the block.
    z.Finish();
  }
  TFileStream f(dir.File("x.z"), TFileMode::fmOpenRead);
  TDecompressionStream z(f);
  Bytes out(data.size());
  z.ReadBuffer(out.data(), out.size());
  EXPECT_EQ(out, data);
}

}  // namespace
