/*
 * Tests parsing mount table lines into TMountEntry records, finding the mount that holds a path,
 * deriving volume serial numbers from UUID text, and the mount point and volume queries on the
 * live system. kSample mixes valid lines with malformed ones, so the parser's skipping rules are
 * checked together with its field decoding.
 */
#include <gtest/gtest.h>

#include "toolsapi/mountinfo.h"
#include "toolsapi/volume.h"

namespace {

const char* const kSample =
    "22 1 0:21 / /proc rw,relatime - proc proc rw\n"
    "25 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "40 25 8:17 / /media/user/MY\\040MUSIC rw,nosuid master:2 shared:7 - vfat /dev/sdb1 rw,fmask=0022\n"
    "41 25 11:0 / /media/cdrom ro,nosuid - iso9660 /dev/sr0 ro\n"
    "garbage line\n"
    "42 25 x:1 / /bad rw - ext4 /dev/x rw\n"
    "43 25 8:3 /sub /home rw - btrfs /dev/sda3 rw\n"
    "44 43 0:50 / /home/user/tab\\011and\\134back rw - tmpfs  rw\n"
    "45 25 8:4 / /mnt rw\n"
    "46 25 8:5 / /home rw - ext4 /dev/sda5 rw\n";

TEST(MountInfo, ParsesFieldsEscapesAndOptionalFields) {
  const auto mounts = ParseMountInfo(kSample);
  // Of the ten lines, the garbage line, the one with a non-numeric device number and the one
  // without a "-" separator are dropped, leaving seven.
  ASSERT_EQ(mounts.size(), 7u);
  // Octal escapes are decoded: \040 is a space, \011 a tab and \134 a backslash.
  EXPECT_EQ(mounts[2].mountPoint, "/media/user/MY MUSIC");
  EXPECT_EQ(mounts[2].fsType, "vfat");
  EXPECT_EQ(mounts[2].source, "/dev/sdb1");
  EXPECT_EQ(mounts[2].major, 8u);
  EXPECT_EQ(mounts[2].minor, 17u);
  EXPECT_EQ(mounts[2].superOptions, "rw,fmask=0022");
  EXPECT_EQ(mounts[4].root, "/sub");
  EXPECT_EQ(mounts[5].mountPoint, "/home/user/tab\tand\\back");
  EXPECT_EQ(mounts[5].source, "");  // an empty source field stays a field
  EXPECT_EQ(mounts[5].fsType, "tmpfs");
  // An escape with fewer than three octal digits stays as written, and so does one above 0377.
  EXPECT_EQ(UnescapeMountField("a\\04"), "a\\04");
  EXPECT_EQ(UnescapeMountField("\\777x\\040"), "\\777x ");
}

TEST(MountInfo, FindsTheLongestAndTopmostMountPoint) {
  const auto mounts = ParseMountInfo(kSample);
  auto at = [&](std::string_view path) {
    const TMountEntry* m = FindMountFor(mounts, path);
    return m ? m->mountPoint + "#" + std::to_string(m->mountId) : std::string("-");
  };
  EXPECT_EQ(at("/media/user/MY MUSIC/Rock/a.mp3"), "/media/user/MY MUSIC#40");
  // Matching goes by whole path components, so MY MUSICX is not under MY MUSIC and falls back to
  // the root.
  EXPECT_EQ(at("/media/user/MY MUSICX/a.mp3"), "/#25");
  EXPECT_EQ(at("/media/cdrom"), "/media/cdrom#41");
  EXPECT_EQ(at("/home/user/x"), "/home#46");  // mounted over the earlier /home
  // A relative path matches no mount.
  EXPECT_EQ(at("relative"), "-");
  EXPECT_EQ(FindMountFor({}, "/x"), nullptr);
}

TEST(Volume, SerialsFromUuids) {
  EXPECT_EQ(SerialFromUuid("ABCD-1234"), 0xABCD1234u);
  EXPECT_EQ(SerialFromUuid("1C2E5A0B2E59E38E"), 0x2E59E38Eu);  // NTFS: low 32 bits
  // A standard UUID is folded by XORing its four 32-bit groups.
  EXPECT_EQ(SerialFromUuid("01234567-89ab-cdef-0011-223344556677"),
            0x01234567u ^ 0x89abcdefu ^ 0x00112233u ^ 0x44556677u);
  EXPECT_EQ(SerialFromUuid(""), std::nullopt);
  // Anything else is hashed: stable and different for different texts.
  EXPECT_EQ(SerialFromUuid("not-a-uuid"), SerialFromUuid("not-a-uuid"));
  EXPECT_NE(SerialFromUuid("not-a-uuid"), SerialFromUuid("not-a-uuie"));
  // \x with two hex digits is decoded; a shorter escape stays as written.
  EXPECT_EQ(DecodeUdevName("MY\\x20MUSIC\\x2"), "MY MUSIC\\x2");
}

TEST(Volume, LiveSystemQueriesAnswer) {
  const auto points = ListMountPoints();
  ASSERT_FALSE(points.empty());
  EXPECT_NE(std::find(points.begin(), points.end(), "/"), points.end());
  EXPECT_EQ(GetMountPoint("/proc/self/status"), "/proc");
  // A path that does not exist still gets a mount point, the root here.
  EXPECT_EQ(GetMountPoint("/no/such/dir/file"), "/");
  EXPECT_FALSE(IsRemovableMedium("/proc"));  // size 0
  EXPECT_FALSE(IsRemovableMedium("/proc/self"));  // not a mount point
  // No assumptions about the machine's disks: these only must not fail.
  (void)GetVolumeSerialNumber("/");
  (void)GetVolumeName("/");
}

}  // namespace
