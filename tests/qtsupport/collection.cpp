/*
 * Generates a reproducible list of invented song tags and loads them into a database.
 * MakeCollection first builds a pool of artist names, then fills every tag from fixed word lists
 * and from one mt19937 seeded by the caller, drawing in a fixed order, so on a given standard
 * library the same count and seed give the same list. The list is then sorted by main genre,
 * case-folded artist, case-folded title and length. FillDatabase adds the songs one by one and
 * rebuilds the overview lists once at the end.
 */
#include "qtsupport/collection.h"

#include <algorithm>
#include <random>

#include "core/database/musicdatabase.h"

namespace qtsupport {

namespace {

const char* const kFirst[] = {"Anna", "Max", "Lena", "Jonas", "Clara", "Felix", "Marie", "Paul", "Sophie", "Lukas",
                              "Emma", "Karl", "Greta", "Otto", "Ida", "Emil"};
const char* const kLast[] = {"Berger", "Hoffmann", "Winter", "Keller", "Brandt", "Vogel", "Sommer", "Lang",
                             "Krause", "Seidel", "Roth", "Frank", "Hahn", "Lorenz", "Engel", "Busch"};
const char* const kBands[] = {"Die Nachtfalter", "Blaue Stunde", "Polarlicht", "Stadtrand", "Kaltfront",
                              "Leuchtturm", "Papierboot", "Wanderdüne", "Nordwind", "Funkstille"};
const char* const kWords[] = {"Licht", "Regen", "Sommer", "Nacht", "Herz", "Stadt", "Meer", "Wind", "Traum",
                              "Feuer", "Himmel", "Straße", "Morgen", "Stern", "Wald", "Spiegel", "Zeit", "Fluss"};
const char* const kAdjectives[] = {"Blaues", "Leises", "Kaltes", "Helles", "Fernes", "Neues", "Letztes", "Wildes",
                                   "Stilles", "Goldenes"};
const char* const kComments[] = {"", "", "", "Live", "Remastered", "Radio Edit", "Single-Version", "Demo"};

// N is taken from the array type, so each list can grow without touching its callers.
template <class T, std::size_t N>
const char* Pick(const T (&list)[N], std::mt19937& rng) {
  return list[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// Folds only ASCII capitals; bytes of UTF-8 letters such as umlauts stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::vector<TID3Tag> MakeCollection(int count, std::uint32_t seed, const std::string& root) {
  std::mt19937 rng(seed);
  std::vector<TID3Tag> songs;
  songs.reserve(static_cast<std::size_t>(count));
  // One artist per 12 songs, at least one: 5000 songs give 416 artists, and fewer than 12 songs
  // give one.
  const int artists = std::max(1, count / 12);
  std::vector<std::string> artistNames;
  for (int a = 0; a < artists; ++a) {
    std::string name = (a % 3 == 0) ? std::string(Pick(kBands, rng))
                                    : std::string(Pick(kFirst, rng)) + " " + Pick(kLast, rng);
    // From the eleventh artist on, the index is appended, so names drawn twice from the small
    // lists still differ there.
    if (a >= 10) name += " " + std::to_string(a);
    artistNames.push_back(name);
  }
  for (int i = 0; i < count; ++i) {
    TID3Tag t;
    // Songs go to artists round-robin, so song i belongs to artist i % artists.
    const std::string& artist = artistNames[static_cast<std::size_t>(i % artists)];
    t.Artist = artist;
    t.Title = std::string(Pick(kAdjectives, rng)) + " " + Pick(kWords, rng);
    if (i % 7 == 0) t.Title += " (3.45)";
    t.Album = std::string(Pick(kWords, rng)) + " und " + Pick(kWords, rng);
    t.Year = std::to_string(1960 + static_cast<int>(rng() % 64));
    t.Comment = Pick(kComments, rng);
    t.Length = static_cast<std::uint16_t>(90 + rng() % 400);
    // The main genre depends only on the artist, which keeps each artist within one genre,
    // numbered 1 to 19.
    t.MainGenre = static_cast<std::uint8_t>(1 + (i % artists) % 19);
    t.Genre = static_cast<std::uint8_t>(rng() % 80);
    t.Bitrate = 192;
    t.SampleRate = 44100;
    t.ChannelMode = 3;
    t.FormatText = "MPEG 1 Layer III";
    t.PlayCount = rng() % 50;
    // About one song in four gets exactly one of the four lowest flag bits; the rest get none.
    t.Flags = (rng() % 4 == 0) ? (1u << (rng() % 4)) : 0;
    t.HasFlag8 = (t.Flags & kFlagRemixed) != 0;
    // Every 11th song, starting with song 0, gets -1.0 instead of a time.
    t.AddTime = (i % 11 == 0) ? -1.0 : 45000.0 + static_cast<double>(rng() % 1500) + 0.25;
    t.Track = static_cast<std::uint8_t>(1 + i % 14);
    // The index in the name keeps every key unique even when artist, album and title repeat.
    t.FileName = root + artist + "/" + t.Album + "/" + std::to_string(i) + " " + t.Title + ".mp3";
    songs.push_back(std::move(t));
  }
  std::sort(songs.begin(), songs.end(), [](const TID3Tag& a, const TID3Tag& b) {
    if (a.MainGenre != b.MainGenre) return a.MainGenre < b.MainGenre;
    const std::string la = Lower(a.Artist), lb = Lower(b.Artist);
    if (la != lb) return la < lb;
    const std::string ta = Lower(a.Title), tb = Lower(b.Title);
    if (ta != tb) return ta < tb;
    return a.Length < b.Length;
  });
  return songs;
}

void FillDatabase(TMusicDatabase& db, const std::vector<TID3Tag>& songs) {
  for (const TID3Tag& t : songs) db.AddSong(t.FileName, t, true, true);
  // Run once after all adds rather than per song, since the overview lists are rebuilt as a whole.
  db.RecreateOverViewList();
}

}  // namespace qtsupport
