/*
 * Exercises the file and memory stream classes: which open modes create, open or throw, how writes
 * move position and size, and how reads behave at the end. The file test reuses one file across
 * scoped streams, so each block closes its stream before the next one opens it.
 */
#include <gtest/gtest.h>

#include "support/testfiles.h"
#include "toolsapi/streams.h"

namespace {

TEST(FileStream, ModesCreateOpenAndRefuse) {
  testsupport::TempDir dir;
  const std::string name = dir.File("a.bin");
  // The file does not exist yet, so opening it for reading throws; creating in a missing folder
  // and opening a folder throw too.
  EXPECT_THROW(TFileStream(name, TFileMode::fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(dir.File("no/such/b.bin"), TFileMode::fmCreate), EFCreateError);
  EXPECT_THROW(TFileStream(dir.Path().string(), TFileMode::fmOpenRead), EFOpenError);
  {
    TFileStream f(name, TFileMode::fmCreate);
    f.WriteBuffer("hello world", 11);
    EXPECT_EQ(f.Size(), 11);
    f.SetPosition(6);
    f.WriteBuffer("WORLD", 5);
  }
  {
    TFileStream f(name, TFileMode::fmOpenRead);
    char buf[11];
    f.ReadBuffer(buf, 11);
    EXPECT_EQ(std::string(buf, 11), "hello WORLD");
    EXPECT_THROW(f.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  }
  {
    TFileStream f(name, TFileMode::fmOpenReadWrite);
    // Seeking 5 back from the end of the 11-byte file returns the new position, 6, which SetSize
    // then keeps as the length.
    EXPECT_EQ(f.Seek(-5, TSeekOrigin::soEnd), 6);
    f.SetSize(6);
  }
  EXPECT_EQ(testsupport::ReadAll(name).size(), 6u);
  TFileStream f(name, TFileMode::fmCreate);  // empties it
  EXPECT_EQ(f.Size(), 0);
}

TEST(MemoryStream, GrowsOnWriteAndReadsShortAtTheEnd) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  m.SetPosition(10);
  m.WriteBuffer("Z", 1);  // a gap is zero-filled
  EXPECT_EQ(m.Size(), 11);
  EXPECT_EQ(m.Bytes()[8], 0);
  m.SetPosition(4);
  char buf[16];
  // From position 4 of 11 bytes only 7 remain, so the 16-byte read returns 7 and the next one
  // returns 0.
  EXPECT_EQ(m.Read(buf, sizeof buf), 7u);
  EXPECT_EQ(m.Read(buf, sizeof buf), 0u);
  EXPECT_THROW(m.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  TMemoryStream copy;
  m.SetPosition(0);
  EXPECT_EQ(copy.CopyFrom(m), 11);
  EXPECT_EQ(copy.Bytes(), m.Bytes());
  m.SetPosition(8);
  EXPECT_THROW(copy.CopyFrom(m, 5), EReadError);
}

}  // namespace
