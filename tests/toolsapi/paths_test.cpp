/*
 * Checks the path string helpers: adding, dropping and stripping slashes; building valid single
 * names, portable names and whole paths, including cutting overlong names; extracting the name,
 * base, extension and folder of a path; and changing and normalising extensions.
 */
#include "toolsapi/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "toolsapi/text.h"

// BSA adds a trailing slash or collapses several into one but leaves an empty string empty. BSD
// removes trailing slashes yet keeps a lone root. BSN strips slashes at both ends.
TEST(PathSlashes, AddDropAndStripSlashes) {
  EXPECT_EQ(BSA(""), "");
  EXPECT_EQ(BSA("/music"), "/music/");
  EXPECT_EQ(BSA("/music/"), "/music/");
  EXPECT_EQ(BSA("/music//"), "/music/");
  EXPECT_EQ(BSA("/"), "/");
  EXPECT_EQ(BSA("rel"), "rel/");
  EXPECT_EQ(BSD("/music/"), "/music");
  EXPECT_EQ(BSD("/music//"), "/music");
  EXPECT_EQ(BSD("/"), "/");
  EXPECT_EQ(BSD("//"), "/");
  EXPECT_EQ(BSD(""), "");
  EXPECT_EQ(BSD("a"), "a");
  EXPECT_EQ(BSN("/a/b/"), "a/b");
  EXPECT_EQ(BSN("//x//"), "x");
  EXPECT_EQ(BSN("/"), "");
  EXPECT_EQ(BSN("a"), "a");
}

TEST(MakeValidFileName, SingleNamesReplaceSlashAndControls) {
  // The slash becomes "_" and the trailing dot is removed, so "T.N.T." ends as "T.N.T".
  EXPECT_EQ(MakeValidFileName("AC/DC - T.N.T.", TValidNameKind::vnFileName), "AC_DC - T.N.T");
  // A tab and DEL are control bytes and each becomes "_".
  EXPECT_EQ(MakeValidFileName("a\tb\x7F", TValidNameKind::vnFileName), "a_b_");
  EXPECT_EQ(MakeValidFileName("What?", TValidNameKind::vnFileName), "What?");
  // ".", ".." and an empty name would not name a usable file, so each becomes "_".
  EXPECT_EQ(MakeValidFileName(".", TValidNameKind::vnFileName), "_");
  EXPECT_EQ(MakeValidFileName("..", TValidNameKind::vnFileName), "_");
  EXPECT_EQ(MakeValidFileName("", TValidNameKind::vnFileName), "_");
  // Trailing dots and spaces are trimmed together until a letter is reached.
  EXPECT_EQ(MakeValidFileName("name. . ", TValidNameKind::vnFileName), "name");
  EXPECT_EQ(MakeValidFileName(".hidden", TValidNameKind::vnFileName), ".hidden");
  EXPECT_EQ(MakeValidFileName("Motörhead", TValidNameKind::vnFileName), "Motörhead");
  // Bytes that are not UTF-8 are read as Windows-1252, so the name is valid UTF-8.
  EXPECT_EQ(MakeValidFileName("Mot\xF6rhead", TValidNameKind::vnFileName), "Motörhead");
}

TEST(MakeValidFileName, PortableNamesAlsoAvoidWindowsCharactersAndDevices) {
  EXPECT_EQ(MakeValidFileName("What?: <x> \"y\" a|b*\\c", TValidNameKind::vnPortable),
            "What__ _x_ _y_ a_b__c");
  EXPECT_EQ(MakeValidFileName("con", TValidNameKind::vnPortable), "con_");
  // Device names are matched without regard to case on the part before the extension, and the "_"
  // goes at the end of that part.
  EXPECT_EQ(MakeValidFileName("CON.mp3", TValidNameKind::vnPortable), "CON_.mp3");
  EXPECT_EQ(MakeValidFileName("Lpt1", TValidNameKind::vnPortable), "Lpt1_");
  // Only a whole device name counts, so "console" is kept.
  EXPECT_EQ(MakeValidFileName("console.mp3", TValidNameKind::vnPortable), "console.mp3");
  EXPECT_EQ(MakeValidFileName("con", TValidNameKind::vnFileName), "con");
}

TEST(MakeValidFileName, PathsKeepSlashesAndNeverClimbOut) {
  EXPECT_EQ(MakeValidFileName("/music/AC/DC", TValidNameKind::vnPath), "/music/AC/DC");
  // Each ".." part becomes "_", which keeps the path from moving up a folder.
  EXPECT_EQ(MakeValidFileName("a/../b", TValidNameKind::vnPath), "a/_/b");
  EXPECT_EQ(MakeValidFileName("../../etc", TValidNameKind::vnPath), "_/_/etc");
  EXPECT_EQ(MakeValidFileName("a//b", TValidNameKind::vnPath), "a/b");
  EXPECT_EQ(MakeValidFileName("/a/b/", TValidNameKind::vnPath), "/a/b/");
  // Each part loses its trailing dots and spaces but keeps leading ones, so " y. " becomes " y".
  EXPECT_EQ(MakeValidFileName("x/ y. /z\x01", TValidNameKind::vnPath), "x/ y/z_");
  EXPECT_EQ(MakeValidFileName("/", TValidNameKind::vnPath), "/");
  EXPECT_EQ(MakeValidFileName("", TValidNameKind::vnPath), "_");
}

TEST(MakeValidFileName, CutsOverlongNamesAtACharacterKeepingTheExtension) {
  std::string longName;
  // "ä" is two bytes in UTF-8, so the name is 600 bytes plus ".mp3". For example, 125 letters give
  // 250 bytes, plus 4 for the extension, which is 254 and fits the 255-byte limit.
  for (int i = 0; i < 300; ++i) longName += "ä";
  const std::string name = MakeValidFileName(longName + ".mp3", TValidNameKind::vnFileName);
  EXPECT_LE(name.size(), 255u);
  EXPECT_GT(name.size(), 240u);
  EXPECT_TRUE(IsValidUtf8(name));
  EXPECT_EQ(ExtractFileExtLower(name), ".mp3");
  const std::string path = MakeValidFileName("dir/" + longName, TValidNameKind::vnPath);
  EXPECT_EQ(path.substr(0, 4), "dir/");
  // Only the last part of a path is cut to 255 bytes, and the "dir/" in front is kept.
  EXPECT_LE(path.size(), 4u + 255u);
}

TEST(PathParts, ExtractNameBaseExtensionAndFolder) {
  const std::string path = "/m/Abba/Abba - Waterloo.MP3";
  EXPECT_EQ(ExtractFileName(path), "Abba - Waterloo.MP3");
  EXPECT_EQ(ExtractFileBaseName(path), "Abba - Waterloo");
  EXPECT_EQ(ExtractFileExtLower(path), ".mp3");
  // ExtractFileDir keeps the trailing slash, and a name with no folder gives an empty string.
  EXPECT_EQ(ExtractFileDir(path), "/m/Abba/");
  EXPECT_EQ(ExtractFileName("file"), "file");
  EXPECT_EQ(ExtractFileDir("file"), "");
  EXPECT_EQ(ExtractFileDir("/file"), "/");
  EXPECT_EQ(ExtractFileExtLower("/a.b/c"), "");
  EXPECT_EQ(ExtractFileBaseName("/a.b/c"), "c");
  EXPECT_EQ(ExtractFileExtLower(".hidden"), "");
  EXPECT_EQ(ExtractFileBaseName(".hidden"), ".hidden");
  EXPECT_EQ(ExtractFileName("/x/"), "");
  EXPECT_EQ(ExtractFileDir("/x/"), "/x/");
  EXPECT_EQ(ExtractFileExtLower("a.tar.GZ"), ".gz");
}

TEST(PathParts, ChangeAndNormaliseExtensions) {
  EXPECT_EQ(ChangeFileExt("/m/Abba - Waterloo.MP3", ".wav"), "/m/Abba - Waterloo.wav");
  // Only the last extension is replaced.
  EXPECT_EQ(ChangeFileExt("/m/a.tar.gz", ".wma"), "/m/a.tar.wma");
  // A dot in a folder or at the start of the name is no extension.
  EXPECT_EQ(ChangeFileExt("/a.b/c", ".mp3"), "/a.b/c.mp3");
  EXPECT_EQ(ChangeFileExt("/m/.hidden", ".wav"), "/m/.hidden.wav");
  EXPECT_EQ(ChangeFileExt("/m/lied.mp3", ""), "/m/lied");
  EXPECT_EQ(NormalizedFileExt("MP3"), ".mp3");
  EXPECT_EQ(NormalizedFileExt(".Mp3"), ".mp3");
  EXPECT_EQ(NormalizedFileExt(""), "");
  EXPECT_EQ(NormalizedFileExt("ÄB"), ".Äb");  // only ASCII letters change
}
