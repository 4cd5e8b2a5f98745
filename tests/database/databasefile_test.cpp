/*
 * Checks the database file format through TMusicDatabase, in memory streams and on disk. MakeFile
 * builds a file by hand: the magic, major and minor version bytes, a little-endian 32-bit song
 * count, then a compressed body assembled with TBody. The tests cover round trips of every field,
 * reading legacy versions 1.0 to 1.2, damaged and truncated input, and hostile counts. They also
 * cover cancelled or failed saves, the file dialogs, and the autosave timer driven by the
 * fixture's clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/database/databaseformat.h"
#include "core/database/packtag.h"
#include "dbtestutil.h"
#include "toolsapi/streams.h"
#include "toolsapi/zstreams.h"

using namespace dbtest;
using testsupport::Bytes;

namespace {

// New files of a save that were neither renamed nor removed.
int NewFilesIn(const std::filesystem::path& folder) {
  // Counts the entries whose names contain ".melvox-". Tests expect 0 after successful, cancelled
  // and failed saves.
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find(".melvox-") != std::string::npos) ++n;
  return n;
}

// Little-endian body builder for hand-made files.
struct TBody {
  Bytes b;
  void U8(std::uint8_t v) { b.push_back(v); }
  // The low byte is written first, and U32 likewise.
  void U16(std::uint16_t v) { U8(v & 0xFF); U8(v >> 8); }
  void U32(std::uint32_t v) { for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i))); }
  void Raw(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
  // Writes exactly width bytes: longer text is cut and shorter text is padded with zeros, so "ab"
  // with width 4 gives a, b, 0, 0.
  void Fixed(const std::string& s, std::size_t width) {
    Raw(s.substr(0, width));
    b.resize(b.size() + width - std::min(width, s.size()), 0);
  }
  // A 32-bit length followed by the bytes, with no terminator.
  void Text(const std::string& s) { U32(static_cast<std::uint32_t>(s.size())); Raw(s); }
};

Bytes MakeFile(int major, int minor, std::uint32_t count, const Bytes& body) {
  TMemoryStream out;
  out.WriteBuffer(kDatabaseMagic.data(), kDatabaseMagic.size());
  // Major, minor, then the count low byte first.
  const std::uint8_t head[6] = {static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor),
                                static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                                static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
  out.WriteBuffer(head, sizeof head);
  {
    // The scope ends the compression stream before out.Bytes() is taken. An empty body still gets
    // Finish, so the body is a valid empty stream.
    TCompressionStream z(TCompressionLevel::clDefault, out);
    if (!body.empty()) z.WriteBuffer(body.data(), body.size());
    z.Finish();
  }
  return out.Bytes();
}

// An empty 2.0 body up to the songs: no folders, empty lists, 20 genre counts.
void EmptyLists(TBody& body) {
  // Five zero counts, then the genre count 20 and its 20 values: 26 words of 4 bytes, which is the
  // body an empty database writes.
  for (int i = 0; i < 5; ++i) body.U32(0);
  body.U32(20);
  for (int g = 0; g < 20; ++g) body.U32(0);
}

// Sets every stored field, with values that vary with n so songs differ and booleans alternate.
// The title and artist contain non-ASCII UTF-8.
TID3Tag FullSong(int n) {
  TID3Tag t;
  t.FileName = "/music/song" + std::to_string(n) + ".mp3";
  t.Title = "Title " + std::to_string(n) + " ü";
  t.Artist = n % 2 ? "Ärzte" : "Band";
  t.Album = "Album";
  t.Year = std::to_string(1990 + n);
  t.Comment = "Kommentar";
  t.FormatText = "MPEG 1 Layer 3";
  t.Length = static_cast<std::uint16_t>(100 + n);
  t.Genre = 17;
  t.Bitrate = 192;
  t.SampleRate = 44100;
  t.ChannelMode = 3;
  t.Emphasis = 1;
  t.PrivateBit = true;
  t.CRCProtected = n % 2 == 0;
  t.Copyrighted = true;
  t.Original = false;
  t.Padding = true;
  t.FrameLength = 626;
  t.Track = static_cast<std::uint8_t>(n);
  t.PlayCount = 1000u + static_cast<std::uint32_t>(n);
  t.PreviewPos = 33;
  t.Flags = 9;
  t.MainGenre = static_cast<std::uint8_t>(n % 20);
  t.HasFlag8 = true;
  t.AddTime = 44000.25 + n;
  return t;
}

Bytes SaveToBytes(TMusicDatabase& db) {
  TMemoryStream s;
  EXPECT_TRUE(db.WriteDatabase(s));
  return s.Bytes();
}

bool ReadBytes(TMusicDatabase& db, const Bytes& bytes) {
  TMemoryStream s(bytes);
  return db.ReadDatabase(s);
}

// Returns the text of any exception the read throws, or "" if none is thrown, even when the read
// returns false.
std::string ErrorOf(TMusicDatabase& db, const Bytes& bytes) {
  try {
    ReadBytes(db, bytes);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(DatabaseFile, RoundTripKeepsEveryField) {
  TDbFixture f;
  for (int n = 0; n < 5; ++n) f.AddLoaded(FullSong(n));
  f.db->RecreateOverViewList();
  f.db->UpdateFolders().Add("/music/");
  f.db->UpdateFolders().Add(std::string(300, 'x'));  // cut to 260 on writing
  const Bytes bytes = SaveToBytes(*f.db);
  // Writing the database clears Modified.
  EXPECT_FALSE(f.db->Modified());

  TDbFixture g;
  ASSERT_TRUE(ReadBytes(*g.db, bytes));
  ASSERT_EQ(g.db->Count(), 5);
  for (int n = 0; n < 5; ++n) {
    const TID3Tag expected = FullSong(n);
    const int index = g.db->IndexOfFile(expected.FileName);
    ASSERT_GE(index, 0);
    EXPECT_EQ(g.db->Songs(index), expected) << n;
  }
  // The 300-character folder comes back cut to 260.
  EXPECT_EQ(g.db->UpdateFolders().Lines(), (std::vector<std::string>{"/music/", std::string(260, 'x')}));
  // Each overview list must match the writer's lists in both strings and counts.
  for (auto type : {TOVType::ovArtist, TOVType::ovAlbum, TOVType::ovYear, TOVType::ovLength, TOVType::ovGenre}) {
    const auto& a = f.db->OverviewList(type);
    const auto& b = g.db->OverviewList(type);
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) {
      EXPECT_EQ(a.Strings(i), b.Strings(i));
      EXPECT_EQ(a.Objects(i), b.Objects(i));
    }
  }
  EXPECT_EQ(g.db->FileVersion().Major, 2);
  EXPECT_FALSE(g.db->Modified());
  // Saving the read database again gives the same bytes.
  EXPECT_EQ(SaveToBytes(*g.db), bytes);
}

TEST(DatabaseFile, EmptyDatabaseAndYearNormalisation) {
  TDbFixture f;
  const Bytes empty = SaveToBytes(*f.db);
  ASSERT_GT(empty.size(), kDatabaseHeaderSize);
  TMemoryStream in(empty);
  in.SetPosition(kDatabaseHeaderSize);
  TDecompressionStream z(in);
  std::vector<std::uint8_t> body(200);
  // The request for 200 bytes gets only the 104-byte body: 6 counts plus 20 genre counts, 4 bytes
  // each.
  EXPECT_EQ(z.Read(body.data(), body.size()), 6 * 4 + 20 * 4u);

  auto s = FullSong(1);
  // "2001a" is not a plain number, so it is read back as "0".
  s.Year = "2001a";
  f.AddLoaded(s);
  TDbFixture g;
  ReadBytes(*g.db, SaveToBytes(*f.db));
  EXPECT_EQ(g.db->Songs(0).Year, "0");
}

// Reading fires overview, change and prepare events in a fixed order. The numbers are the
// TChangeType values as integers. The view receives the prepare count and all 3 items.
TEST(DatabaseFile, ReadingFiresLoadEvents) {
  TDbFixture f;
  for (int n = 0; n < 3; ++n) f.AddLoaded(FullSong(n));
  const Bytes bytes = SaveToBytes(*f.db);
  TDbFixture g;
  TMemorySongListView view;
  g.db->SetSongListView(&view);
  std::vector<std::string> log;
  g.db->OnPrepareMultiAdd = [&](TComponent*, int n) { log.push_back("prepare " + std::to_string(n)); };
  g.db->OnChange = [&](TComponent*, int i, TChangeType t) {
    log.push_back("change " + std::to_string(i) + " " + std::to_string(static_cast<int>(t)));
  };
  g.db->OnOverviewChanged = [&](TComponent*) { log.push_back("overview"); };
  ASSERT_TRUE(ReadBytes(*g.db, bytes));
  EXPECT_EQ(log, (std::vector<std::string>{"overview", "change -1 2", "overview", "prepare 3", "change -1 1",
                                           "change -1 0"}));
  EXPECT_EQ(view.PreparedCount(), 3);
  EXPECT_EQ(view.ItemCount(), 3);
  // view is destroyed before g, so the pointer is cleared first.
  g.db->SetSongListView(nullptr);
}

TEST(DatabaseFile, RefusesWrongMagicAndVersion) {
  TDbFixture f;
  // Two bytes are shorter than the magic. A changed first byte fails the same way, and versions
  // 2.1 and 1.3 are refused with the version in the message.
  EXPECT_EQ(ErrorOf(*f.db, Bytes{'M', 'X'}), "Dies ist keine gültige Datenbank.");
  Bytes wrong = MakeFile(2, 0, 0, {});
  wrong[0] = 'N';
  EXPECT_EQ(ErrorOf(*f.db, wrong), "Dies ist keine gültige Datenbank.");
  EXPECT_EQ(ErrorOf(*f.db, MakeFile(2, 1, 0, {})), "Diese Datenbank liegt in einer ungültigen Version vor: 2.1");
  EXPECT_EQ(ErrorOf(*f.db, MakeFile(1, 3, 0, {})), "Diese Datenbank liegt in einer ungültigen Version vor: 1.3");
}

TEST(DatabaseFile, DamagedSongEntriesGiveTheirMessages) {
  TDbFixture f;
  TBody body;
  EmptyLists(body);
  TBody shortRecord = body;
  shortRecord.Raw(std::string(20, '\0'));
  // 20 zero bytes are shorter than one packed tag, so reading runs off the end.
  EXPECT_EQ(ErrorOf(*f.db, MakeFile(2, 0, 1, shortRecord.b)), "Fehler in der Datenbank: Unerwartetes Ende");

  // A full packed tag and the file name, then a title length of 70000, which is refused by name
  // and length.
  TBody longText = body;
  longText.Raw(std::string(kPackedTagSize, '\0'));
  longText.Text("/a.mp3");
  longText.U32(70000);
  EXPECT_EQ(ErrorOf(*f.db, MakeFile(2, 0, 1, longText.b)),
            "Fehler in der Datenbank: Zu langer Title-String (70000 Zeichen)");
  // After five one-byte texts, the sixth length is 65536, which is already too long for the
  // MPEGLayer text.
  TBody longFormat = body;
  longFormat.Raw(std::string(kPackedTagSize, '\0'));
  for (int i = 0; i < 5; ++i) longFormat.Text("x");
  longFormat.U32(65536);
  EXPECT_EQ(ErrorOf(*f.db, MakeFile(2, 0, 1, longFormat.b)),
            "Fehler in der Datenbank: Zu langer MPEGLayer-String (65536 Zeichen)");

  // A 1.0 body with folder count 0 and 100 bytes cannot hold one legacy entry, which gives the
  // bare error message.
  TBody legacy;
  legacy.U32(0);
  legacy.Raw(std::string(100, 'x'));
  EXPECT_EQ(ErrorOf(*f.db, MakeFile(1, 0, 1, legacy.b)), "Fehler in der Datenbank");
}

// Each huge count must end at the real data with an exception rather than allocating for the
// count. The song count sits in the header, so only the prepare call sees it, and it must stay
// near what the few body bytes can hold.
TEST(DatabaseFile, HostileCountsEndAtTheDataWithoutHugeAllocations) {
  TDbFixture f;
  TBody body;
  body.U32(0xFFFFFFFF);  // folders
  EXPECT_THROW(ReadBytes(*f.db, MakeFile(2, 0, 0xFFFFFFFF, body.b)), EStreamError);
  TBody lists;
  lists.U32(0);
  lists.U32(0x7FFFFFFF);  // artists
  EXPECT_THROW(ReadBytes(*f.db, MakeFile(1, 2, 5, lists.b)), EStreamError);
  TBody genres;
  EmptyLists(genres);
  // Removes the genre count and its 20 values (21 words) and puts a huge genre count in their
  // place.
  genres.b.resize(genres.b.size() - 21 * 4);
  genres.U32(0xFFFFFFF0);
  EXPECT_THROW(ReadBytes(*f.db, MakeFile(2, 0, 0, genres.b)), EStreamError);
  TBody songs;
  EmptyLists(songs);
  int prepared = -1;
  f.db->OnPrepareMultiAdd = [&](TComponent*, int n) { prepared = n; };
  EXPECT_THROW(ReadBytes(*f.db, MakeFile(2, 0, 0xFFFFFFFF, songs.b)), EMusicDatabaseException);
  EXPECT_GE(prepared, 0);
  EXPECT_LT(prepared, 100000);  // bounded by what the few file bytes can hold
  // No partial song is kept after the failed read.
  EXPECT_EQ(f.db->Count(), 0);
}

TEST(DatabaseFile, LegacyTextsAreDecodedFromWindows1252) {
  TDbFixture f;
  TBody body;
  EmptyLists(body);
  // An all-zero packed tag, then six texts: file name, title, artist, album and two empty ones.
  TPackedTag packed{};
  body.b.insert(body.b.end(), packed.begin(), packed.end());
  body.Text("/m/caf\xE9.mp3");
  // The literal is split so that "e" is not read as a further hex digit of the escape.
  body.Text("Gr\xFC\xDF" "e");
  body.Text("K\xF6ln");  // Windows-1252
  body.Text("Zoë");      // already UTF-8
  body.Text("");
  body.Text("");
  // Texts that are valid UTF-8 stay as they are; the others are converted, as the expected values
  // show.
  ASSERT_TRUE(ReadBytes(*f.db, MakeFile(2, 0, 1, body.b)));
  EXPECT_EQ(f.db->Songs(0).FileName, "/m/café.mp3");
  EXPECT_EQ(f.db->Songs(0).Title, "Grüße");
  EXPECT_EQ(f.db->Songs(0).Artist, "Köln");
  EXPECT_EQ(f.db->Songs(0).Album, "Zoë");
}

namespace {

// A fixed-size legacy entry for a file.
void LegacyEntry(TBody& body, std::size_t size, const std::string& name, std::uint16_t length,
                 std::uint16_t genre, std::uint16_t preview, std::uint32_t plays, double addTime,
                 std::uint32_t flags) {
  // The name is fixed width, zeros fill up to the length offset, and then come length, genre and
  // preview (16 bits each) and plays (32 bits). Only entries of the 1.1 size add the add time and
  // flags. Zeros then pad the entry to the given size.
  const std::size_t start = body.b.size();
  body.Fixed(name, kLegacyNameWidth);
  body.b.resize(start + kLegacyLengthOffset, 0);
  body.U16(length);
  body.U16(genre);
  body.U16(preview);
  body.U32(plays);
  if (size == kLegacyEntrySize11) {
    std::uint64_t bits;
    // Copies the double's bit pattern and writes it low byte first, like the other numbers.
    std::memcpy(&bits, &addTime, sizeof bits);
    for (int i = 0; i < 8; ++i) body.U8(static_cast<std::uint8_t>(bits >> (8 * i)));
    body.U32(flags);
  }
  body.b.resize(start + size, 0);
}

}  // namespace

// Runs for versions 1.0 and 1.1, each with one folder and two entries. Only the entry whose audio
// file exists is kept. The genre word 0x0105 gives main genre 5 and the preview 4095 is read as 0.
// Add time and flags exist only in 1.1; in 1.0 the flags are 0.
TEST(DatabaseFile, ReadsVersions10And11FromTheAudioFiles) {
  for (int minor : {0, 1}) {
    TDbFixture f;
    const std::string present = f.dir.File("Artist - Song.mp3");
    testsupport::WriteAll(present, Bytes(64, 0));
    const std::size_t size = minor == 0 ? kLegacyEntrySize10 : kLegacyEntrySize11;
    TBody body;
    body.U32(1);
    body.Fixed("/music/", kFolderTextWidth);
    LegacyEntry(body, size, present, 215, 0x0105, 4095, 12, 43000.5, 6);
    LegacyEntry(body, size, f.dir.File("gone.mp3"), 100, 1, 5, 1, 1, 1);  // dropped: no file
    ASSERT_TRUE(ReadBytes(*f.db, MakeFile(1, minor, 2, body.b))) << minor;
    ASSERT_EQ(f.db->Count(), 1);
    const TID3Tag& t = f.db->Songs(0);
    EXPECT_EQ(t.FileName, present);
    EXPECT_EQ(t.Length, 215);
    EXPECT_EQ(t.MainGenre, 5);
    EXPECT_EQ(t.PreviewPos, 0);
    EXPECT_EQ(t.PlayCount, 12u);
    if (minor == 1) {
      EXPECT_EQ(t.AddTime, 43000.5);
      EXPECT_EQ(t.Flags, 6u);
    } else {
      EXPECT_EQ(t.Flags, 0u);
    }
    EXPECT_EQ(f.db->UpdateFolders().Lines(), std::vector<std::string>{"/music/"});
    // Counted in while read.
    EXPECT_EQ(f.db->Genres().Objects(5), 1);
    EXPECT_EQ(f.db->Lengths().Count(), 1);
  }
}

// In 1.2 each overview list is a count followed by entries, each a fixed-width text plus a 32-bit
// number. The song is kept although its file is missing, and its preview of 300 is kept.
TEST(DatabaseFile, ReadsVersion12WithItsOverviewLists) {
  TDbFixture f;
  TBody body;
  body.U32(0);
  body.U32(1);
  body.Fixed("Some Artist", kNameOverviewTextWidth);
  body.U32(1);
  body.U32(0);  // albums
  body.U32(1);
  body.Fixed("In den 80ern", kGroupOverviewTextWidth);
  body.U32(1);
  body.U32(0);  // lengths
  body.U32(25);  // more genre counts than 20: the rest is skipped
  for (int g = 0; g < 25; ++g) body.U32(g == 2 ? 1 : 0);
  LegacyEntry(body, kLegacyEntrySize11, "/not/on/this/disk.mp3", 180, 2, 300, 3, 41000.0, 1);
  ASSERT_TRUE(ReadBytes(*f.db, MakeFile(1, 2, 1, body.b)));
  ASSERT_EQ(f.db->Count(), 1);  // kept although the file is missing
  EXPECT_EQ(f.db->Songs(0).PreviewPos, 300);
  EXPECT_EQ(f.db->Songs(0).AddTime, 41000.0);
  EXPECT_EQ(f.db->Artists().Lines(), std::vector<std::string>{"Some Artist"});
  EXPECT_EQ(f.db->Years().Lines(), std::vector<std::string>{"In den 80ern"});
  EXPECT_EQ(f.db->Genres().Objects(2), 1);
}

// Every prefix of the file is read. No read may crash or leave the database busy or loading. Each
// song that was read must equal the written one, and only a read that reports success holds all 4.
// With compression off, every body byte is a possible cut.
TEST(DatabaseFile, CutShortAtEveryOffsetNeverCrashesAndKeepsEarlierSongs) {
  TDbFixture f;
  for (int n = 0; n < 4; ++n) f.AddLoaded(FullSong(n));
  f.db->SetCompression(TCompressionLevel::clNone);  // every body byte is a cut position
  const Bytes bytes = SaveToBytes(*f.db);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    TDbFixture g;
    const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    bool complete = false;
    try {
      complete = ReadBytes(*g.db, part);
    } catch (const EMusicDatabaseException&) {
    } catch (const EStreamError&) {
    } catch (const EZlibError&) {
    }
    EXPECT_FALSE(g.db->Busy());
    EXPECT_FALSE(g.db->IsLoading());
    for (int i = 0; i < g.db->Count(); ++i) {
      const int index = f.db->IndexOfFile(g.db->Songs(i).FileName);
      ASSERT_GE(index, 0);
      EXPECT_EQ(g.db->Songs(i), f.db->Songs(index));
    }
    if (complete) {
      EXPECT_EQ(g.db->Count(), 4);
    }
  }
  // A cut inside the last song's texts keeps the three before it.
  TDbFixture g;
  // Cutting 12 bytes throws a stream error and keeps 3 songs.
  const Bytes part(bytes.begin(), bytes.end() - 12);
  EXPECT_THROW(ReadBytes(*g.db, part), EStreamError);
  EXPECT_EQ(g.db->Count(), 3);
}

TEST(DatabaseFile, LoadFromFileMessages) {
  TDbFixture f;
  // A missing file returns false and reports an error.
  EXPECT_FALSE(f.db->LoadFromFile(f.dir.File("none.mxdb")));
  for (int n = 0; n < 3; ++n) f.AddLoaded(FullSong(n));
  const Bytes bytes = SaveToBytes(*f.db);
  testsupport::WriteAll(f.dir.File("cut.mxdb"), Bytes(bytes.begin(), bytes.end() - 12));
  // The cut file holds 3 songs; the read fails with a message and keeps 2 of them.
  EXPECT_FALSE(f.db->LoadFromFile(f.dir.File("cut.mxdb")));
  // Each message keeps the reason the stream gave.
  const auto errors = f.messages.Texts(TMessageCallKind::mcErr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("Die Datenbank konnte nicht geöffnet werden: ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("none.mxdb"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1].rfind("Die Datenbank konnte nicht eingelesen werden: ", 0), 0u) << errors[1];
  EXPECT_GT(errors[1].size(), std::string("Die Datenbank konnte nicht eingelesen werden: ").size());
  EXPECT_EQ(f.db->FileName(), "");  // a part never takes the file's name
  EXPECT_EQ(f.db->Count(), 2);
  testsupport::WriteAll(f.dir.File("ok.mxdb"), bytes);
  EXPECT_TRUE(f.db->LoadFromFile(f.dir.File("ok.mxdb")));
  EXPECT_EQ(f.db->FileName(), f.dir.File("ok.mxdb"));
  // An empty name returns true and leaves the database empty.
  EXPECT_TRUE(f.db->LoadFromFile(""));
  EXPECT_EQ(f.db->Count(), 0);
}

TEST(DatabaseFile, SaveReplacesTheFileAndAsksForAName) {
  TDbFixture f;
  f.AddLoaded(FullSong(1));
  const std::string target = f.dir.File("db.mxdb");
  // Saving under a name takes that name and leaves no extra files in the folder.
  ASSERT_TRUE(f.db->SaveToFile(target));
  EXPECT_EQ(f.db->FileName(), target);
  EXPECT_EQ(NewFilesIn(f.dir.Path()), 0);
  f.AddLoaded(FullSong(2));
  // Without an argument, the stored name is used, and reading the file back gives both songs.
  ASSERT_TRUE(f.db->SaveToFile());
  TDbFixture g;
  ASSERT_TRUE(g.db->LoadFromFile(target));
  EXPECT_EQ(g.db->Count(), 2);

  // An empty name with the third argument true asks for a file. No answer returns false. The
  // chosen path gets ".mxdb" added, and with the second argument true the stored name stays
  // target. The dialog proposes target.
  f.messages.AnswerSaveFile(std::nullopt);
  EXPECT_FALSE(f.db->SaveToFile("", false, true));
  f.messages.AnswerSaveFile(f.dir.File("chosen"));
  ASSERT_TRUE(f.db->SaveToFile("", true, true));
  EXPECT_TRUE(std::filesystem::exists(f.dir.File("chosen.mxdb")));
  EXPECT_EQ(f.db->FileName(), target);  // kept
  const auto& call = f.messages.Calls().back();
  EXPECT_EQ(call.caption, "Datenbank speichern unter");
  EXPECT_EQ(call.proposal, target);
}

TEST(DatabaseFile, CancelledOrFailedSaveLeavesThePreviousFile) {
  TDbFixture f;
  f.AddLoaded(FullSong(1));
  const std::string target = f.dir.File("db.mxdb");
  ASSERT_TRUE(f.db->SaveToFile(target));
  const Bytes before = testsupport::ReadAll(target);
  for (int n = 2; n < 120; ++n) f.AddLoaded(FullSong(n));
  int calls = 0;
  // Every progress call has type 2. On the second call the save is cancelled: it returns false,
  // the old file keeps its bytes, no extra file remains, and the database is no longer busy.
  f.db->OnProgress = [&](TComponent*, int, int, int, int, TProgressType type, const std::string&) {
    EXPECT_EQ(type, 2);
    if (++calls == 2) f.db->CancelOperation();
  };
  EXPECT_FALSE(f.db->SaveToFile(target));
  EXPECT_EQ(testsupport::ReadAll(target), before);
  EXPECT_EQ(NewFilesIn(f.dir.Path()), 0);
  EXPECT_FALSE(f.db->Busy());

  // No new file can be made (the folder is gone): the error reaches the caller.
  f.db->OnProgress = nullptr;
  // When no new file can be made, the exception reaches the caller and the old file is untouched.
  EXPECT_THROW(f.db->SaveToFile(f.dir.File("gone/db.mxdb")), EMusicDatabaseException);
  EXPECT_EQ(testsupport::ReadAll(target), before);

  // The rename fails (the target is a folder that is not empty).
  const std::string folder = f.dir.File("folder.mxdb");
  std::filesystem::create_directories(folder + "/x");
  // Renaming onto a non-empty folder fails with a message naming the target, and the new file is
  // removed again.
  try {
    f.db->SaveToFile(folder);
    FAIL();
  } catch (const EMusicDatabaseException& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Fehler beim Speichern: Kann ", 0), 0u) << text;
    EXPECT_NE(text.find(" nicht in " + folder + " umbenennen"), std::string::npos) << text;
  }
  EXPECT_EQ(NewFilesIn(f.dir.Path()), 0);
}

TEST(DatabaseFile, CancelledWriteRecordsTheSongsWritten) {
  TDbFixture f;
  for (int n = 0; n < 120; ++n) f.AddLoaded(FullSong(n));
  int calls = 0;
  // Cancelling on the second progress call makes WriteDatabase return false, but the stream is
  // still a readable database holding 50 of the 120 songs.
  f.db->OnProgress = [&](TComponent*, int, int, int, int, TProgressType, const std::string&) {
    if (++calls == 2) f.db->CancelOperation();
  };
  TMemoryStream s;
  EXPECT_FALSE(f.db->WriteDatabase(s));
  f.db->OnProgress = nullptr;
  TDbFixture g;
  EXPECT_TRUE(ReadBytes(*g.db, s.Bytes()));
  EXPECT_EQ(g.db->Count(), 50);
}

TEST(DatabaseFile, OpenDialog) {
  TDbFixture f;
  f.AddLoaded(FullSong(1));
  const std::string target = f.dir.File("d.mxdb");
  f.db->SaveToFile(target);
  TDbFixture g;
  // No answer returns false. With a path, the file is loaded and the dialog caption is checked.
  g.messages.AnswerOpenFile(std::nullopt);
  EXPECT_FALSE(g.db->OpenWithDialog("x"));
  g.messages.AnswerOpenFile(target);
  EXPECT_TRUE(g.db->OpenWithDialog("x"));
  EXPECT_EQ(g.messages.Calls().back().caption, "Datenbank öffnen");
  EXPECT_EQ(g.db->Count(), 1);
}

TEST(AutoSave, TimerSavesEveryIntervalAndStops) {
  TDbFixture f;
  // -2 and -5 are refused and the message names the value.
  EXPECT_THROW(f.db->SetAutoSave(-2), EMusicDatabaseException);
  try {
    f.db->SetAutoSave(-5);
  } catch (const EMusicDatabaseException& e) {
    EXPECT_STREQ(e.what(), "-5 ist kein gültiges AutoSave-Intervall.");
  }
  const std::string target = f.dir.File("auto.mxdb");
  // The interval counts in the fixture clock's units. After 1500, one tick has passed, but with no
  // file name nothing is written.
  f.db->SetAutoSave(1000);
  f.runtime.Advance(1500);
  EXPECT_FALSE(std::filesystem::exists(target));  // no file name yet
  f.db->SetFileName(target);
  f.AddLoaded(FullSong(1));
  // The total of 2100 passes the second tick, which saves the changed database and clears
  // Modified.
  f.runtime.Advance(600);
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(f.db->Modified());
  std::filesystem::remove(target);
  // 0 stops the timer, so 5000 more writes nothing.
  f.db->SetAutoSave(0);
  f.runtime.Advance(5000);
  EXPECT_FALSE(std::filesystem::exists(target));
  // A new interval of 200 saves after exactly 200.
  f.db->SetAutoSave(200);
  f.runtime.Advance(200);
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(AutoSave, TickDuringAnOperationWaits) {
  TDbFixture f;
  const std::string target = f.dir.File("auto.mxdb");
  f.db->SetFileName(target);
  f.db->SetAutoSave(100);
  // A tick while an operation is running saves nothing and shows no message. After EndProgress,
  // the next tick saves.
  f.db->StartProgress("Lange", false);
  f.runtime.Advance(150);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(f.messages.Calls().empty());
  f.db->EndProgress(false);
  f.runtime.Advance(100);
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(AutoSave, MinusOneSavesAfterRecount) {
  TDbFixture f;
  const std::string target = f.dir.File("m1.mxdb");
  f.db->SetFileName(target);
  // -1 saves right after RecreateOverViewList, with no timer tick.
  f.db->SetAutoSave(-1);
  f.db->RecreateOverViewList();
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(DatabaseFile, KeysThatAreNotUtf8ReadBackToTheSameBytes) {
  TDbFixture f;
  // Keys that are not valid UTF-8, or that start with the byte 0x01, must read back byte for byte.
  const std::vector<std::string> keys = {"/m/kaputt\xFF\xFE.mp3",          // Latin-1 bytes
                                         "/m/\x83\x65\x83\x58\x83\x67.mp3",  // Shift-JIS
                                         "/m/halb\xE2\x82.mp3",              // a cut UTF-8 sequence
                                         "/m/\x01" "steuer.mp3",             // begins like the marker, valid UTF-8
                                         "\x01" "anfang.mp3",                // begins with the marker itself
                                         "/m/Über.mp3"};
  for (const auto& key : keys) f.AddLoaded(dbtest::Song(key, "Artist", "Titel \xE9"));
  const Bytes bytes = SaveToBytes(*f.db);
  TDbFixture g;
  ASSERT_TRUE(ReadBytes(*g.db, bytes));
  std::vector<std::string> back;
  for (int i = 0; i < g.db->Count(); ++i) back.push_back(g.db->Songs(i).FileName);
  // Both lists are sorted, so only the set of keys is compared.
  std::sort(back.begin(), back.end());
  std::vector<std::string> want = keys;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(back, want);
  // Text fields keep the text rule: bytes that are not UTF-8 are read in the legacy code page.
  EXPECT_EQ(g.db->Songs(0).Title, "Titel é");
}
