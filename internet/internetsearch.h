#pragma once
// The internet search: the request to the configured music-search web server,
// the result page parsed into artist/title rows, and the address of a song's
// page. The page is untrusted: the parser never reads past the text, keeps at
// most kSearchMaxRows rows and cuts each field to kSearchMaxField characters.

#include <functional>
#include <string>
#include <vector>

class TRuntime;
class TMessageFunctions;

struct TINetSearchRow {
  std::string Artist;
  std::string Title;
  std::string Id;  // the song's identifier on the server
};

inline constexpr std::size_t kSearchMaxRows = 10000;
inline constexpr std::size_t kSearchMaxField = 1000;
inline constexpr const char* kSearchAgent = "Melvox INetSearch";
inline constexpr const char* kSearchError = "Fehler beim Stellen einer Such-Anfrage im Internet";
inline constexpr const char* kSearchNoServer =
    "Es ist kein Such-Server für die Suche im Internet eingestellt (Einstellung \"INetSearchServer\").";
// Settings values (in the manager's settings key): the server's address, and
// whether the page is copied to the temporary folder for diagnosis.
inline constexpr const char* kINetSearchServerValue = "INetSearchServer";
inline constexpr const char* kINetSearchDebugValue = "INetSearchDebug";
inline constexpr const char* kSearchCaption = "Such-Ergebnisse im Internet";

// A text as a form value: spaces as "+", letters, digits and "-_.~" as they
// are, every other byte (UTF-8) as %XX.
std::string FormEncode(const std::string& text);

// server + "/list/searches.php?searchType=0&searchStr=" + the encoded text.
std::string SearchURL(const std::string& server, const std::string& text);
// server + "/list/song.php?&g=" + the identifier (encoded).
std::string SongPageURL(const std::string& server, const std::string& id);

std::vector<TINetSearchRow> ParseSearchPage(const std::string& page);

// Runs one search and waits for it (the runtime's messages keep running).
// Returns true with the rows, or false after telling the user why through
// `messages` (no server configured; the request failed). With `debugCopy` the
// page is also written to "MXDebug.txt" in the temporary folder.
bool RunInternetSearch(TRuntime& runtime, TMessageFunctions& messages, const std::string& server,
                       const std::string& text, bool debugCopy, std::vector<TINetSearchRow>& rows,
                       std::string* reason = nullptr);
