// "In passendes Genre aufnehmen": a song takes the main genre of another song
// of its artist, or of the most similar artist.

#include <unordered_map>
#include <unordered_set>

#include "core/database/bulkcommands.h"
#include "core/database/musicdatabase.h"
#include "toolsapi/compstr.h"

namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The artists that have a main genre, each spelling once with the genre of its
// first song. Built once per command; songs that get a genre during a bulk run
// are learnt, so that later songs of the run can take it.
class TGenreSources {
public:
  explicit TGenreSources(const TMusicDatabase& db) {
    for (int i = 0; i < db.Count(); ++i) {
      const TID3Tag& tag = db.Songs(i);
      if (tag.MainGenre != 0) Learn(tag.Artist, tag.MainGenre);
    }
  }

  void Learn(const std::string& artist, std::uint8_t genre) {
    if (!spellings_.insert(artist).second) return;
    sources_.push_back({artist, genre});
    byLower_.emplace(AsciiLower(artist), sources_.size() - 1);
  }

  // The source of the same artist (ASCII case ignored), or null.
  const std::pair<std::string, std::uint8_t>* Same(const std::string& artist) const {
    const auto it = byLower_.find(AsciiLower(artist));
    return it == byLower_.end() ? nullptr : &sources_[it->second];
  }

  // The source of the most similar artist (the first one on a tie), or null.
  const std::pair<std::string, std::uint8_t>* Similar(const std::string& artist, double& similarity) const {
    const std::pair<std::string, std::uint8_t>* best = nullptr;
    similarity = -1;
    for (const auto& source : sources_) {
      const double s = CompStr(source.first, artist);
      if (s > similarity) {
        similarity = s;
        best = &source;
      }
    }
    return best;
  }

private:
  std::vector<std::pair<std::string, std::uint8_t>> sources_;
  std::unordered_set<std::string> spellings_;
  std::unordered_map<std::string, std::size_t> byLower_;
};

std::uint8_t FindIn(const TGenreSources& sources, TMessageFunctions& messages, const std::string& artist, bool ask,
                    std::string* fromArtist) {
  const auto* found = sources.Same(artist);
  if (found == nullptr) {
    double similarity = 0;
    found = sources.Similar(artist, similarity);
    if (found == nullptr || similarity < kGenreMinSimilarity) return 0;
    if (ask && messages.MessageBox(GenreQuestionText(artist, found->first, similarity), kGenreCaption,
                                   TMsgButtons::mbYesNo, TMsgIcon::miQuestion) != TModalResult::mrYes)
      return 0;
  }
  if (fromArtist != nullptr) *fromArtist = found->first;
  return found->second;
}

}  // namespace

std::uint8_t TMusicDatabase::FindMainGenre(const std::string& artist, bool ask, std::string* fromArtist) {
  return FindIn(TGenreSources(*this), messages_, artist, ask, fromArtist);
}

int TMusicDatabase::AdjustGenre(int selection, bool ask) {
  const std::vector<std::string> keys = SelectedKeys(selection);
  if (keys.empty()) return 0;
  TGenreSources sources(*this);
  const int stored = RunBulk(keys, keys.size() > 1, selection == kSelectAll ? kGenreAllProgress : kGenreMarkedProgress,
                             [&](const std::string& key) {
                               const int index = IndexOfFile(key);
                               if (index < 0) return false;
                               TID3Tag tag = Songs(index);
                               const std::uint8_t genre = FindIn(sources, messages_, tag.Artist, ask, nullptr);
                               if (genre == 0) {
                                 messages_.ErrMessage(GenreNotFoundText(tag.Artist, tag.Title));
                                 return false;
                               }
                               sources.Learn(tag.Artist, genre);
                               if (tag.MainGenre == genre) return false;
                               tag.MainGenre = genre;
                               UpdateMP3(key, index, true, tag);
                               return true;
                             });
  SaveIfAutoSaveAll();
  return stored;
}
