/*
 * Make first draws a fixed pool of artists. It then fills the list with either a fresh title by a
 * pooled artist or, about three times in ten, a mutated copy of a song already in the list, so
 * copies of copies also occur. Every random choice goes through Pick on the one seeded engine, so
 * the same seed and count always give the same list. Typos work on code points decoded from UTF-8
 * and then re-encoded, so a multi-byte letter is replaced whole rather than cut.
 */
#pragma once
// Generated song names with planted near-duplicates: case changes, typos,
// "feat." parts, swapped words, umlaut spellings, Japanese and Cyrillic names.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "toolsapi/text.h"

namespace testsupport {

struct TSongName {
  std::string Artist;
  std::string Title;
};

class TSongNameGenerator {
public:
  explicit TSongNameGenerator(std::uint32_t seed) : rng_(seed) {}

  std::vector<TSongName> Make(int count) {
    std::vector<TSongName> out;
    std::vector<std::string> artists;
    // There is one artist per six songs and at least one: a count of 20 gives 3 artists, and a
    // count of 3 gives 1.
    const int artistCount = std::max(1, count / 6);
    for (int a = 0; a < artistCount; ++a) artists.push_back(Words(1 + Pick(3)));
    while (static_cast<int>(out.size()) < count) {
      // Pick needs n of at least 1, so the first song is always a fresh one.
      if (!out.empty() && Pick(100) < 30) {
        TSongName copy = out[static_cast<std::size_t>(Pick(static_cast<int>(out.size())))];
        Mutate(copy);
        out.push_back(copy);
      } else {
        out.push_back({artists[static_cast<std::size_t>(Pick(artistCount))], Words(1 + Pick(4))});
      }
    }
    return out;
  }

private:
  // Returns a value drawn uniformly from 0 to n-1, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Half the words come from a small common vocabulary, half are made of syllables.
  std::string Word() {
    static const std::vector<std::string> syllables = {
        "ka", "mo", "ri", "sen", "tal", "ber", "lin", "ö", "ä", "do", "ne", "ru", "fa", "gel",
        "hau", "stein", "ma", "ro", "ß", "vi", "el", "ton", "ки", "ра", "の", "子", "ta", "zu"};
    if (Pick(2) == 0) {
      std::string w;
      // A word has two to four syllables; for example, "ka" + "stein" + "ö" gives "kasteinö".
      for (int k = 2 + Pick(3); k > 0; --k) w += syllables[static_cast<std::size_t>(Pick(static_cast<int>(syllables.size())))];
      return w;
    }
    static const std::vector<std::string> words = {
        "love", "night", "Heart", "fire", "dream", "Rain", "city", "summer", "Blue", "dance",
        "Liebe", "Nacht", "Herz", "Straße", "Träume", "Grün", "Mädchen", "Schön", "über", "Zeit",
        "夜", "さくら", "東京", "ありがとう", "恋の歌", "Любовь", "Ночь", "Звезда", "Москва", "Город",
        "the", "of", "my", "you", "Song", "remix", "live", "Mix", "forever", "again"};
    return words[static_cast<std::size_t>(Pick(static_cast<int>(words.size())))];
  }
  std::string Words(int n) {
    std::string s = Word();
    for (int k = 1; k < n; ++k) s += " " + Word();
    return s;
  }

  static std::u32string Decode(const std::string& s) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < s.size()) out.push_back(NextUtf8Char(s, pos));
    return out;
  }
  static std::string Encode(const std::u32string& s) {
    std::string out;
    for (const char32_t c : s) {
      // Uses the standard UTF-8 lengths; for example, U+00E4 becomes the two bytes C3 A4.
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  void Typo(std::string& text) {
    std::u32string s = Decode(text);
    // Makes one to three edits, each a substitution, deletion or insertion at a random position.
    // The empty check stops deletions from leaving nothing to pick a position in.
    const int edits = 1 + Pick(3);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const auto at = static_cast<std::size_t>(Pick(static_cast<int>(s.size())));
      switch (Pick(3)) {
        case 0: s[at] = U"aeiouxyzжя夜"[Pick(12)]; break;
        case 1: s.erase(at, 1); break;
        default: s.insert(at, 1, U"aeinrsо"[Pick(7)]); break;
      }
    }
    text = Encode(s);
  }

  void Mutate(TSongName& song) {
    switch (Pick(7)) {
      // Only ASCII letters change, each with even odds: title letters become upper case and artist
      // letters become lower case.
      case 0:  // case change
        for (char& c : song.Title) {
          if (c >= 'a' && c <= 'z' && Pick(2) == 0) c = static_cast<char>(c - 32);
        }
        for (char& c : song.Artist) {
          if (c >= 'A' && c <= 'Z' && Pick(2) == 0) c = static_cast<char>(c + 32);
        }
        break;
      case 1: Typo(song.Title); break;
      case 2: Typo(song.Artist); break;
      case 3: song.Title += " (feat. " + Word() + ")"; break;
      case 4: {  // swapped words
        const auto space = song.Title.find(' ');
        // Moves the first word to the end, so "night of fire" becomes "of fire night". A one-word
        // title gets a new word in front instead.
        if (space != std::string::npos) song.Title = song.Title.substr(space + 1) + " " + song.Title.substr(0, space);
        else song.Title = Word() + " " + song.Title;
        break;
      }
      case 5: {  // umlaut spellings
        static const std::vector<std::pair<std::string, std::string>> map = {
            {"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"ß", "ss"}, {"a", "ä"}, {"u", "ü"}};
        // The first pair in list order that is found in the title replaces only its first
        // occurrence; for example, "Straße" becomes "Strasse". The last two pairs turn plain
        // vowels into umlauts, the other way round.
        for (const auto& [from, to] : map) {
          const auto at = song.Title.find(from);
          if (at != std::string::npos) {
            song.Title.replace(at, from.size(), to);
            break;
          }
        }
        break;
      }
      // Pick(7) yields 0 to 6, so this branch is case 6 only.
      default:  // trailing blank on the artist (a different artist for the grouping)
        song.Artist += " ";
        break;
    }
  }

  std::mt19937 rng_;
};

}  // namespace testsupport
