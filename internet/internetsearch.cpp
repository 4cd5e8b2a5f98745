/*
 * Builds the search and song-page addresses for the configured server, fetches the result page
 * with a waiting THTTPGet and turns it into rows by scanning for fixed markers. ParseSearchPage
 * moves one cursor forward through the page: a row needs, in order, an artist-info link, the link
 * text, a song link with "g=", the id up to the next quote and the title up to "</a>"; the first
 * missing piece ends the scan.
 */
#include "internet/internetsearch.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "internet/httpget.h"
#include "platform/hexdigits.h"
#include "platform/runtime.h"
#include "toolsapi/folders.h"
#include "toolsapi/messages.h"

namespace {

constexpr std::string_view kArtistMark = "/list/artistInfo.php";
constexpr std::string_view kSongMark = "/list/song.php";

// The search restarts at p, not past it, because erasing moves the following bytes there; "a\n\nb"
// becomes "ab".
void RemoveAll(std::string& text, std::string_view what) {
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p)) text.erase(p, what.size());
}

// The first `max` characters (UTF-8 sequences kept whole).
std::string CutChars(const std::string& s, std::size_t max) {
  // Counts lead bytes (anything not 10xxxxxx); "äb" with max 1 stops at 'b', the second lead byte,
  // and returns the two bytes of "ä".
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == max) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

std::string CleanField(std::string_view raw) {
  // A byte bound first, so the removals below never run over more than 4000 bytes.
  std::string s(raw.substr(0, 4 * kSearchMaxField));  // bounded before cleaning
  RemoveAll(s, "\n");
  RemoveAll(s, "<span class='match'>");
  RemoveAll(s, "</span>");
  return CutChars(s, kSearchMaxField);
}

// Writes the page to the debug file, never through a link planted there.
void WriteDebugCopy(const std::string& page) {
  const std::string path = GetTempDir() + "MXDebug.txt";
  // Mode 0600, and O_NOFOLLOW refuses a link at that path; any failure just leaves the copy short
  // or missing.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < page.size()) {
    const ssize_t n = ::write(fd, page.data() + done, page.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

std::string FormEncode(const std::string& text) {
  std::string out;
  // Three bytes per input byte is the most any byte takes (%XX).
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += '+';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      AppendHexByte(out, c, true);
    }
  }
  return out;
}

std::string SearchURL(const std::string& server, const std::string& text) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/list/searches.php?searchType=0&searchStr=" + FormEncode(text);
}

std::string SongPageURL(const std::string& server, const std::string& id) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return THTTPGet::CompleteURL(base + "/list/song.php?&g=" + FormEncode(id));
}

std::vector<TINetSearchRow> ParseSearchPage(const std::string& page) {
  std::vector<TINetSearchRow> rows;
  const std::string_view text(page);
  std::size_t pos = 0;
  // Moves the cursor past the mark and `extra` further bytes, never past the end; on a miss the
  // cursor stays where it was.
  auto cutPast = [&](std::string_view mark, std::size_t extra) {
    const std::size_t p = text.find(mark, pos);
    if (p == std::string_view::npos) return false;
    pos = std::min(text.size(), p + mark.size() + extra);
    return true;
  };
  // Does not move the cursor; the next cutPast searches from the field's start onward.
  auto upTo = [&](std::string_view mark, std::string_view& out) {
    const std::size_t p = text.find(mark, pos);
    if (p == std::string_view::npos) return false;
    out = text.substr(pos, p - pos);
    return true;
  };
  // Ends after kSearchMaxRows rows or when no further artist link follows the cursor.
  while (rows.size() < kSearchMaxRows && cutPast(kArtistMark, 1)) {
    std::string_view artist, id, title;
    if (!cutPast("\">", 0) || !upTo("</a>", artist)) break;
    if (!cutPast(kSongMark, 0) || !cutPast("g=", 0) || !upTo("\"", id)) break;
    if (!cutPast(">", 0) || !upTo("</a>", title)) break;
    rows.push_back({CleanField(artist), CleanField(title), CleanField(id)});
  }
  return rows;
}

// The handlers capture locals by reference, which relies on WaitThread: GetString returns only
// after Finished has raised OnDoneString or OnError.
bool RunInternetSearch(TRuntime& runtime, TMessageFunctions& messages, const std::string& server,
                       const std::string& text, bool debugCopy, std::vector<TINetSearchRow>& rows, std::string* reason) {
  rows.clear();
  if (server.empty()) {
    messages.ErrMessage(kSearchNoServer);
    if (reason != nullptr) *reason = kSearchNoServer;
    return false;
  }
  THTTPGet get(nullptr, runtime);
  get.SetAgent(kSearchAgent);
  get.SetBinaryData(false);
  get.SetUseCache(false);
  get.SetWaitThread(true);
  get.SetURL(SearchURL(server, text));
  bool ok = false;
  get.OnError = [&](TComponent*) { messages.ErrMessage(kSearchError); };
  get.OnDoneString = [&](TComponent*, const std::string& page) {
    if (debugCopy) WriteDebugCopy(page);
    rows = ParseSearchPage(page);
    ok = true;
  };
  get.GetString();
  // The reason is THTTPGet's German message, set before OnError was raised.
  if (!ok && reason != nullptr) *reason = get.LastError();
  return ok;
}
