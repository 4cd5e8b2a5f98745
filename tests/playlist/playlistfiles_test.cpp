// Playlist files: round trips in all four formats, lists written by other
// players and by the Windows-era program, damaged own-format files.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/database/musicdatabase.h"
#include "core/playlist/playlist.h"
#include "core/playlist/playlistfiles.h"
#include "platform/testruntime.h"
#include "playlist/playlisttestutil.h"
#include "support/fakemediaprobe.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"
#include "toolsapi/streams.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Wraps the text's bytes unchanged in a memory stream, so LoadFromStream sees exactly the bytes a
// test spells out, including zero bytes when the string was built with an explicit length.
TMemoryStream Bytes(const std::string& text) {
  return TMemoryStream(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Reads the whole file as raw bytes into a string, so comparisons cover line ends and binary
// headers byte for byte.
std::string FileText(const std::string& file) {
  const auto bytes = testsupport::ReadAll(file);
  return std::string(bytes.begin(), bytes.end());
}

// Collects the entry keys in list order; empty keys stay in, so tests can see blank lines kept as
// entries.
Names Keys(const TPlayList& list) {
  Names keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(list.Entry(i));
  return keys;
}

// Runs with the process's current folder set to `dir`.
class InFolder {
public:
  // The old folder is taken before the change and put back in the destructor, so even a failing
  // assertion restores it; relative names in streams resolve against this folder.
  explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(old_); }

private:
  fs::path old_;
};

// Fills every field with a non-default value, so a round trip that compares whole records catches
// any field the writer or reader drops.
TID3Tag Record(const std::string& file, const std::string& artist, const std::string& title) {
  TID3Tag t;
  t.FileName = file;
  t.Artist = artist;
  t.Title = title;
  t.Album = "Album";
  t.Comment = "Kommentar";
  t.FormatText = "MPEG 1 Layer III";
  t.Year = "1999";
  t.Length = 215;
  t.Bitrate = 192;
  t.SampleRate = 44100;
  t.PlayCount = 7;
  t.Flags = 5;
  t.MainGenre = 3;
  t.AddTime = 40000.5;
  return t;
}

// Members are built in order and destroyed in reverse, so the list, which refers to the messages
// object, goes before it.
struct Fixture {
  testsupport::TempDir dir;
  TTestRuntime runtime;
  TScriptedMessages messages;
  TPlayList list{nullptr, messages};
};

TEST(PlayListFiles, OwnFormatRoundTripWithAndWithoutRecords) {
  Fixture f;
  TMusicDatabase db(nullptr, f.runtime, f.messages);
  testsupport::WriteText(f.dir.File("a.mp3"), "");
  testsupport::WriteText(f.dir.File("b.mp3"), "");
  // a.mp3 must get database index 0, because the list's AddSong calls below use the database
  // indices 0 and 1.
  ASSERT_EQ(db.AddSong(f.dir.File("a.mp3"), Record("", "Die Ärzte", "Schrei nach Liebe")), 0);
  ASSERT_GE(db.AddSong(f.dir.File("b.mp3"), Record("", "宇多田ヒカル", "First Love")), 0);
  f.list.SetMusicDatabase(&db);
  // The list alternates entries with a database record and plain entries, among them a name with
  // umlauts and a CD-style key.
  f.list.AddSong(0);
  f.list.AddFile("/musik/Über Äpfel.mp3");
  f.list.AddSong(1);
  f.list.AddFile(":0A1B2C3D:/cd/lied.mp3");
  // The database is detached before saving, so the records written must come from the entries
  // themselves.
  f.list.SetMusicDatabase(nullptr);
  const std::string file = f.dir.File("liste.zubpl");
  f.list.SaveToFile(file);
  EXPECT_EQ(f.list.PlayListFileName(), file);

  const std::string bytes = FileText(file);
  ASSERT_GE(bytes.size(), 13u);
  // The file starts with the 9-byte magic and a 2-byte version word, 11 bytes in all.
  EXPECT_EQ(bytes.substr(0, 11), std::string("ZUBPLYLST\x00\x01", 11));
  // Bytes 11 and 12 are the first key's length, low byte first: a 300-byte key would read 44 | 1
  // << 8.
  EXPECT_EQ(static_cast<unsigned char>(bytes[11]) | static_cast<unsigned char>(bytes[12]) << 8,
            f.dir.File("a.mp3").size());

  TPlayList other(nullptr, f.messages);
  int loaded = 0;
  // Counts only the notification a whole-list load sends (ctAdded with index -1), to prove that a
  // load sends exactly one.
  other.OnChange = [&](TComponent*, int index, TChangeType type) {
    if (type == TChangeType::ctAdded && index == -1) ++loaded;
  };
  // Setting the name loads the file at once; no separate load call is made.
  other.SetPlayListFileName(file);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(Keys(other), Keys(f.list));
  for (int i = 0; i < f.list.Count(); ++i) {
    // Each entry has a record after loading exactly when the saved entry had one.
    ASSERT_EQ(other.EntryRecord(i) != nullptr, f.list.EntryRecord(i) != nullptr) << i;
    if (f.list.EntryRecord(i)) {
      EXPECT_EQ(*other.EntryRecord(i), *f.list.EntryRecord(i)) << i;
    }
  }
  // Index 2 came from the second database song, so its non-Latin artist went through the own
  // format's length-prefixed strings intact.
  EXPECT_EQ(other.EntryRecord(2)->Artist, "宇多田ヒカル");
  // Saved again, the file is the same.
  other.SaveToFile(f.dir.File("zwei.zpl"));
  EXPECT_EQ(FileText(f.dir.File("zwei.zpl")), bytes);
}

TEST(PlayListFiles, TextFormatsWriteResolvedNamesAndLeaveOutUnresolvable) {
  Fixture f;
  TMusicDatabase db(nullptr, f.runtime, f.messages);
  testsupport::WriteText(f.dir.File("a.mp3"), "");
  // With the fake probe the CD key's medium counts as absent, so that entry is left out of every
  // text file.
  db.SetMediaProbe(std::make_unique<testsupport::TFakeMediaProbe>());
  ASSERT_EQ(db.AddSong(f.dir.File("a.mp3"), Record("", "Die Ärzte", "Männer")), 0);
  f.list.SetMusicDatabase(&db);
  f.list.AddSong(0);
  f.list.AddFile("/musik/b.mp3");
  f.list.AddFile(":0A1B2C3D:/cd/weg.mp3");  // no medium: not written
  const std::string a = f.dir.File("a.mp3");

  // M3U uses CRLF; only the entry with a record gets an #EXTINF line with its length 215 and
  // "Artist - Title", and the plain entry is a bare line.
  f.list.SaveToFile(f.dir.File("l.m3u"));
  EXPECT_EQ(FileText(f.dir.File("l.m3u")),
            "#EXTM3U\r\n#EXTINF:215,Die Ärzte - Männer\r\n" + a + "\r\n/musik/b.mp3\r\n");
  // The upper-case .PLS still picks PLS. Only written entries are numbered, so NumberOfEntries is
  // 2 although the list holds 3, and Title and Length appear only for the entry with a record.
  f.list.SaveToFile(f.dir.File("l.PLS"));
  EXPECT_EQ(FileText(f.dir.File("l.PLS")),
            "[playlist]\r\nFile1=" + a + "\r\nTitle1=Die Ärzte - Männer\r\nLength1=215\r\n"
            "File2=/musik/b.mp3\r\nNumberOfEntries=2\r\nVersion=2\r\n");
  // The plain format holds only the names, one per CRLF-terminated line.
  f.list.SaveToFile(f.dir.File("l.txtpl"));
  EXPECT_EQ(FileText(f.dir.File("l.txtpl")), a + "\r\n/musik/b.mp3\r\n");
  // Detaching first shows that the files read back without help from the database.
  f.list.SetMusicDatabase(nullptr);

  // Each reads back as its resolved names.
  for (const char* name : {"l.m3u", "l.PLS", "l.txtpl"}) {
    TPlayList other(nullptr, f.messages);
    other.SetPlayListFileName(f.dir.File(name));
    // The dropped CD entry stays gone: each file yields just the two written names.
    EXPECT_EQ(Keys(other), (Names{a, "/musik/b.mp3"})) << name;
  }
}

TEST(PlayListFiles, FormatByExtension) {
  // Matching ignores case; .zpl is also the own format, .extpl is M3U, .inipl is PLS, and any
  // other or no extension gives a plain list.
  EXPECT_EQ(PlayListFormatForFile("x.ZUBPL"), TPlayListFormat::pfOwn);
  EXPECT_EQ(PlayListFormatForFile("x.zpl"), TPlayListFormat::pfOwn);
  EXPECT_EQ(PlayListFormatForFile("x.extpl"), TPlayListFormat::pfM3U);
  EXPECT_EQ(PlayListFormatForFile("x.inipl"), TPlayListFormat::pfPLS);
  EXPECT_EQ(PlayListFormatForFile("x.pl"), TPlayListFormat::pfPlain);
  EXPECT_EQ(PlayListFormatForFile("x"), TPlayListFormat::pfPlain);
}

TEST(PlayListFiles, M3UFromOtherPlayers) {
  Fixture f;
  // A stream load has no list file folder, so relative names are completed with the current
  // folder, set here to the temporary folder.
  InFolder in(f.dir.Path());
  const std::string cwd = fs::current_path().string() + "/";
  // A bare LF after the header (Linux), relative names, other directives.
  auto lf = Bytes("#EXTM3U\n#EXTINF:123,Künstler - Titel\nMusik/a.mp3\n#EXTVLCOPT:start-time=5\n"
                  "/abs/b.mp3\n\n#EXTINF:-1,Radio\nc.ogg\n");
  // The #EXTVLCOPT directive is skipped while the blank line becomes an empty entry; #EXTINF lines
  // give no record.
  f.list.LoadFromStream(lf);
  EXPECT_EQ(Keys(f.list), (Names{cwd + "Musik/a.mp3", "/abs/b.mp3", "", cwd + "c.ogg"}));
  EXPECT_EQ(f.list.EntryRecord(0), nullptr);
  // CR LF (Windows) and a lower-case header; Windows names keep their drive letter.
  auto crlf = Bytes("#extm3u\r\n#EXTINF:5,x - y\r\nC:\\Musik\\a.mp3\r\n\\\\server\\a.mp3\r\n");
  // Each load replaces the previous entries. A drive-letter name counts as absolute, but one
  // starting with two backslashes does not and gets the current folder put in front.
  f.list.LoadFromStream(crlf);
  EXPECT_EQ(Keys(f.list), (Names{"C:\\Musik\\a.mp3", cwd + "\\\\server\\a.mp3"}));
  // The header line alone is an empty M3U list.
  auto header = Bytes("#EXTM3U\n");
  // Count 0 shows the header line is not taken as an entry.
  f.list.LoadFromStream(header);
  EXPECT_EQ(f.list.Count(), 0);
}

TEST(PlayListFiles, PLSFromOtherPlayers) {
  Fixture f;
  InFolder in(f.dir.Path());
  const std::string cwd = fs::current_path().string() + "/";
  // Only the [playlist] section counts, so File4 under [other] is ignored. Keys match regardless
  // of case and of spaces around '=', entries follow their numbers (File1 before file2),
  // numberofentries=2 cuts off File3, File02 does not replace file2, and Title or X-GNOME-Title
  // lines add no entries.
  auto pls = Bytes("[playlist]\nX-GNOME-Title=Liste\nfile2 = /b.mp3\nFile1=a.mp3\nTitle1=A\n"
                   "File3=/c.mp3\nnumberofentries=2\nFile02=/x.mp3\nVersion=2\n[other]\nFile4=/d.mp3\n");
  f.list.LoadFromStream(pls);
  EXPECT_EQ(Keys(f.list), (Names{cwd + "a.mp3", "/b.mp3"}));
  // Without a NumberOfEntries line nothing is taken, even though File1 is present.
  auto none = Bytes("[playlist]\r\nFile1=/a.mp3\r\n");
  f.list.LoadFromStream(none);
  EXPECT_EQ(f.list.Count(), 0);
}

TEST(PlayListFiles, PlainListsAndDetection) {
  Fixture f;
  InFolder in(f.dir.Path());
  const std::string cwd = fs::current_path().string() + "/";
  // CR LF, a lone CR and LF each end a line, so "\r\r" leaves one empty entry; the last line needs
  // no terminator.
  auto plain = Bytes("/ein/sehr/langer/name.mp3\r\nrel.mp3\r\rb.mp3\nx");
  f.list.LoadFromStream(plain);
  EXPECT_EQ(Keys(f.list), (Names{"/ein/sehr/langer/name.mp3", cwd + "rel.mp3", "", cwd + "b.mp3", cwd + "x"}));
  // Case matters for the own format's magic: this is a plain list.
  auto magic = Bytes("zubplylst\n/a.mp3\n");
  // The lower-case magic does not match the own format, so the first line is read as a relative
  // file name.
  f.list.LoadFromStream(magic);
  EXPECT_EQ(Keys(f.list), (Names{cwd + "zubplylst", "/a.mp3"}));
  // A single name with no line end still makes one entry.
  auto shortText = Bytes("/a.mp3");
  f.list.LoadFromStream(shortText);
  EXPECT_EQ(Keys(f.list), (Names{"/a.mp3"}));
  auto empty = Bytes("");
  f.list.LoadFromStream(empty);
  EXPECT_EQ(f.list.Count(), 0);
}

TEST(PlayListFiles, NamesRelativeToTheListFileFolder) {
  Fixture f;
  fs::create_directories(f.dir.Path() / "listen");
  testsupport::WriteText(f.dir.File("listen/l.m3u"), "#EXTM3U\nsong.mp3\n../b.mp3\n");
  // Loaded through its file name, a relative entry resolves against the list file's folder, not
  // the current folder, and "../" is kept as written.
  f.list.SetPlayListFileName(f.dir.File("listen/l.m3u"));
  EXPECT_EQ(Keys(f.list), (Names{f.dir.File("listen/song.mp3"), f.dir.File("listen/../b.mp3")}));
}

TEST(PlayListFiles, Windows1252LegacyFiles) {
  Fixture f;
  // These bytes are not valid UTF-8; the expected key shows them read as Windows-1252 and stored
  // as UTF-8, and the #EXTINF text adds no entry.
  auto m3u = Bytes("#EXTM3U\r\n#EXTINF:1,M\xE4" "dchen\r\nC:\\M\xFCsik\\Gr\xFC\xDF" "e.mp3\r\n");
  f.list.LoadFromStream(m3u);
  EXPECT_EQ(Keys(f.list), (Names{"C:\\Müsik\\Grüße.mp3"}));

  // An own-format file of the old program: texts in Windows-1252.
  std::string own("ZUBPLYLST\x00\x01", 11);
  const std::string key = "D:\\Lieder\\\xC4rger.mp3";
  // The hand-built entry follows the own-format layout: a 2-byte key length with low byte first
  // (one byte plus a zero here, as the key is under 256 bytes), the key, then a flag byte.
  own += static_cast<char>(key.size());
  own += '\0';
  own += key;
  // Flag 0xFF marks an entry with a record; 39 zero bytes come before the record's length-prefixed
  // strings.
  own += '\xFF';
  own += std::string(39, '\0');
  // The strings are read in this order; the assertions below show the second lands in Title, the
  // third in Artist and the sixth in FormatText.
  for (const std::string& text : {key, std::string("\x80 f\xFCr alle"), std::string("S\xE9verine"), std::string(),
                                   std::string(), std::string("MPEG")}) {
    own += static_cast<char>(text.size());
    own += '\0';
    own += text;
  }
  auto stream = Bytes(own);
  f.list.LoadFromStream(stream);
  ASSERT_EQ(f.list.Count(), 1);
  // The key's Windows-1252 bytes are converted the same way as the texts.
  EXPECT_EQ(f.list.Entry(0), "D:\\Lieder\\Ärger.mp3");
  ASSERT_NE(f.list.EntryRecord(0), nullptr);
  EXPECT_EQ(f.list.EntryRecord(0)->Title, "€ für alle");
  EXPECT_EQ(f.list.EntryRecord(0)->Artist, "Séverine");
  EXPECT_EQ(f.list.EntryRecord(0)->FormatText, "MPEG");
}

TEST(PlayListFiles, TruncatedOwnFormatKeepsTheEntriesReadSoFar) {
  Fixture f;
  f.list.AddFile("/a.mp3");
  f.list.AddFile("/b.mp3");
  f.list.SaveToFile(f.dir.File("l.zubpl"));
  const std::string whole = FileText(f.dir.File("l.zubpl"));
  // For "/a.mp3": 11 header bytes, 2 length bytes, 6 key bytes and 1 flag byte end the first entry
  // at byte 20.
  const std::size_t firstEnd = 11 + 2 + 6 + 1;  // header, then length, key and flag
  for (std::size_t cut = 10; cut < whole.size(); ++cut) {
    // Cuts at exactly 11 and 20 leave a complete file of zero or one entries, which loads without
    // error.
    if (cut == 11 || cut == firstEnd) continue;  // whole files of no and of one entry
    auto stream = Bytes(whole.substr(0, cut));
    TPlayList list(nullptr, f.messages);
    // Any other cut throws EReadError, and entries completed before the cut stay: none up to byte
    // 20, one after it.
    EXPECT_THROW(list.LoadFromStream(stream), EReadError) << cut;
    EXPECT_EQ(list.Count(), cut > firstEnd ? 1 : 0) << cut;
  }
  // A record cut short in its strings.
  std::string withRecord("ZUBPLYLST\x00\x01", 11);
  // A record string claims 5 bytes but only 2 follow. The list held two entries before and ends
  // with none, so a load clears it first and an entry whose record is cut short is not kept.
  withRecord += std::string("\x06\x00/c.mp3\xFF", 9) + std::string(39, '\0') + std::string("\x05\x00/c", 4);
  auto stream = Bytes(withRecord);
  EXPECT_THROW(f.list.LoadFromStream(stream), EReadError);
  EXPECT_EQ(f.list.Count(), 0);
}

TEST(PlayListFiles, WrongVersionWord) {
  Fixture f;
  f.list.AddFile("/a.mp3");
  // Same magic, but the version word reads 0x01 0x01 instead of 0x00 0x01.
  auto stream = Bytes(std::string("ZUBPLYLST\x01\x01\x02\x00/a\x00", 16));
  try {
    f.list.LoadFromStream(stream);
    FAIL() << "keine Ausnahme";
  } catch (const EPlayListException& e) {
    EXPECT_STREQ(e.what(), "Diese PlayList liegt in einer unbekannten Version vor.");
  }
  // The list had one entry before the refused load and is empty after it.
  EXPECT_EQ(f.list.Count(), 0);
  // A missing file leaves the list and its name alone.
  f.list.AddFile("/a.mp3");
  // A missing file throws EFOpenError before anything changes: the entry stays and the name
  // remains empty.
  EXPECT_THROW(f.list.SetPlayListFileName(f.dir.File("fehlt.zubpl")), EFOpenError);
  EXPECT_EQ(f.list.Count(), 1);
  EXPECT_EQ(f.list.PlayListFileName(), "");
}

TEST(PlayListFiles, LongTextsAreCutAndOverlongKeysRefused) {
  Fixture f;
  // The artist is 70000 'x' bytes plus a two-byte character; it is cut to 65535 bytes, which ends
  // inside the x's, so the character is dropped entirely.
  TID3Tag tag = Record("/a.mp3", std::string(70000, 'x') + "ä", "T");
  std::vector<TPlayListWriteEntry> entries{{"/a.mp3", &tag, ""}};
  const std::string bytes = WritePlayList(TPlayListFormat::pfOwn, entries);
  auto stream = Bytes(bytes);
  f.list.LoadFromStream(stream);
  ASSERT_EQ(f.list.Count(), 1);
  EXPECT_EQ(f.list.EntryRecord(0)->Artist, std::string(65535, 'x'));
  // Keys are not cut: one longer than the 2-byte length allows makes writing throw
  // EPlayListException.
  const std::string longKey(70000, 'k');
  std::vector<TPlayListWriteEntry> bad{{longKey, nullptr, ""}};
  EXPECT_THROW(WritePlayList(TPlayListFormat::pfOwn, bad), EPlayListException);
}

TEST(PlayListFiles, LinkListIsAFolderOfSymbolicLinks) {
  Fixture f;
  fs::create_directories(f.dir.Path() / "x");
  testsupport::WriteText(f.dir.File("a.mp3"), "a");
  testsupport::WriteText(f.dir.File("x/a.mp3"), "xa");
  f.list.AddFile(f.dir.File("a.mp3"));
  f.list.AddFile(f.dir.File("x/a.mp3"));
  f.list.AddFile("");
  // Neither this folder nor its parent exists yet; SaveAsLinkList creates them.
  const fs::path links = f.dir.Path() / "links" / "tief";
  f.list.SaveAsLinkList(links.string());
  EXPECT_EQ(fs::read_symlink(links / "a.mp3"), f.dir.File("a.mp3"));
  // Links are named after the file's base name; a second a.mp3 gets " (2)" before the extension.
  EXPECT_EQ(fs::read_symlink(links / "a (2).mp3"), f.dir.File("x/a.mp3"));
  // Saving again replaces the links; a file of the user's is kept.
  testsupport::WriteText((links / "a (2).mp3").string() + "x", "");
  fs::remove(links / "a.mp3");
  testsupport::WriteText((links / "a.mp3").string(), "eigene");
  // The second save keeps the regular a.mp3 and numbers on past the taken name: the first entry's
  // link becomes "a (2).mp3", the second's "a (3).mp3".
  f.list.SaveAsLinkList(links.string());
  EXPECT_EQ(FileText((links / "a.mp3").string()), "eigene");
  EXPECT_EQ(fs::read_symlink(links / "a (2).mp3"), f.dir.File("a.mp3"));
  EXPECT_EQ(fs::read_symlink(links / "a (3).mp3"), f.dir.File("x/a.mp3"));
}

}  // namespace

TEST(PlayListFiles, KeysThatAreNotUtf8SurviveEveryFormat) {
  Fixture f;
  Names keys;
  // The last name begins with the byte that marks raw keys in the own format.
  for (const std::string name : {"kaputt\xFF\xFE.mp3", "\x83\x65\x83\x58\x83\x67.mp3", "halb\xE2\x82.mp3", "gut.mp3",
                                 "\x01anfang.mp3"}) {
    // Each file is created on disk before it is added.
    keys.push_back(f.dir.File(name));
    testsupport::WriteText(keys.back(), "");
    f.list.AddFile(keys.back());
  }
  // One list is saved in each of the four formats in turn and read into a fresh list each time.
  for (const std::string ext : {".zubpl", ".m3u", ".pls", ".txtpl"}) {
    SCOPED_TRACE(ext);
    const std::string file = f.dir.File("liste" + ext);
    f.list.SaveToFile(file);
    TPlayList other(nullptr, f.messages);
    other.SetPlayListFileName(file);
    // Unlike the Windows-1252 files above, these lists were written by this program, and their
    // keys must come back byte for byte.
    EXPECT_EQ(Keys(other), keys);
  }
}

TEST(PlayListFiles, ListChangedOnDiskIsKeptAndOursGoesToACopy) {
  Fixture f;
  const std::string file = f.dir.File("Melvox3_PlayList.zubpl");
  f.list.AddFile("/musik/a.mp3");
  f.list.SaveToFile(file);
  // An empty LastSideCopy means the save went straight to the file.
  EXPECT_TRUE(f.list.LastSideCopy().empty());
  // Another program saves its own list under the name.
  {
    // A second list writes different contents to the same path, so the file no longer matches what
    // f.list saved.
    Fixture other;
    other.list.AddFile("/musik/anders.mp3");
    other.list.SaveToFile(file);
  }
  const auto theirs = testsupport::ReadAll(file);
  f.list.AddFile("/musik/b.mp3");
  // Scripted answer 0 keeps the other list: the file stays theirs byte for byte, and ours, now
  // with both entries, goes to a side copy.
  f.messages.AnswerExt(0);
  f.list.SaveToFile(file);
  EXPECT_EQ(testsupport::ReadAll(file), theirs);
  ASSERT_FALSE(f.list.LastSideCopy().empty());
  // The question shown names the list file.
  EXPECT_NE(f.messages.Calls().back().text.find("Die PlayList " + file), std::string::npos);
  Fixture check;
  check.list.SetPlayListFileName(f.list.LastSideCopy());
  EXPECT_EQ(check.list.Count(), 2);

  // Replacing keeps theirs as the copy; afterwards the file is ours again.
  f.messages.AnswerExt(1);
  // With answer 1 ours replaces the file, and the other list's bytes go to the side copy instead.
  f.list.SaveToFile(file);
  EXPECT_EQ(testsupport::ReadAll(f.list.LastSideCopy()), theirs);
  check.list.SetPlayListFileName(file);
  EXPECT_EQ(check.list.Count(), 2);
  // With no outside change since the last save, this save leaves no side copy, and all scripted
  // answers have been used.
  f.list.SaveToFile(file);
  EXPECT_TRUE(f.list.LastSideCopy().empty());
  EXPECT_EQ(f.messages.PendingAnswers(), 0u);
}
