/*
 * Splits a stored comment into visible text, a private part and an optional URL line, and joins
 * them back. Both sides use the same markers and CRLF line ends. JoinComment turns parentheses in
 * a URL description into brackets and SplitComment turns them back, so the first ")" always closes
 * the description.
 */
#include "metadata/id3v2comment.h"

#include "toolsapi/text.h"

TSplitComment SplitComment(std::string_view comment) {
  TSplitComment out;
  const std::size_t marker = comment.find(kPrivateMarker);
  if (marker == std::string_view::npos) {
    out.Text = std::string(comment);
    return out;
  }
  // The text ends where the marker starts, so the line end JoinComment put before the marker is
  // removed here.
  std::string text = TrimRight(comment.substr(0, marker));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  out.Text = text;

  std::string rest(comment.substr(marker + kPrivateMarker.size()));
  const std::size_t url = rest.find(kUrlMarker);
  if (url != std::string::npos) {
    const std::size_t lineEnd = rest.find("\r\n", url);
    // cut includes the CRLF, so erasing the URL line leaves no blank line behind, while textEnd
    // keeps it out of the URL text.
    const std::size_t cut = lineEnd == std::string::npos ? rest.size() : lineEnd + 2;
    const std::size_t textEnd = lineEnd == std::string::npos ? rest.size() : lineEnd;
    std::string line = Trim(std::string_view(rest).substr(url + kUrlMarker.size(), textEnd - url - kUrlMarker.size()));
    rest.erase(url, cut - url);
    out.HasUrl = true;
    // A description is a leading "(" up to the first ")"; without a closing ")" the whole line
    // stays the URL.
    if (!line.empty() && line[0] == '(') {
      const std::size_t close = line.find(')');
      if (close != std::string::npos) {
        out.UrlDescription = ReplaceAll(ReplaceAll(line.substr(1, close - 1), "[", "("), "]", ")");
        line = TrimLeft(std::string_view(line).substr(close + 1));
      }
    }
    out.Url = line;
  }
  // Whatever remains once the URL line is erased is the private text, with its line breaks folded
  // to spaces.
  out.Private = Trim(ReplaceAll(rest, "\r\n", " "));
  return out;
}

std::string JoinComment(std::string_view text, const std::string* privateText, const std::string* urlDescription,
                        const std::string* url) {
  std::string comment(text);
  if (!comment.empty()) comment += "\r\n";
  // The marker is written whenever a private-text or URL pointer is given, even if it points to an
  // empty string.
  if (privateText || url) {
    comment += std::string(kPrivateMarker) + "\r\n";
    if (privateText && !privateText->empty()) comment += *privateText + "\r\n";
    if (url) {
      comment += std::string(kUrlMarker) + " ";
      if (urlDescription && !urlDescription->empty())
        comment += "(" + ReplaceAll(ReplaceAll(*urlDescription, "(", "["), ")", "]") + ") ";
      comment += *url + "\r\n";
    }
  }
  // Every appended piece ends in CRLF, so this drops exactly the final one; text "Hi" alone gives
  // "Hi\r\n" and then "Hi".
  if (comment.size() >= 2) comment.resize(comment.size() - 2);
  return comment;
}
