#pragma once
// The record's comment and its three ID3v2 frames: the comment text (COMM),
// a private section (PRIV) and a URL line (WXXX).

#include <string>
#include <string_view>

inline constexpr std::string_view kPrivateMarker = "Private Angaben:";
inline constexpr std::string_view kUrlMarker = "URL:";

struct TSplitComment {
  std::string Text;            // COMM
  std::string Private;         // PRIV; empty: no frame
  bool HasUrl = false;         // WXXX
  std::string UrlDescription;
  std::string Url;
};

// Cuts the comment at "Private Angaben:"; a "URL:" line of the rest becomes the
// URL ("URL: (description) address", square brackets in the description stand
// for round ones); the rest, with line breaks as spaces, is the private text.
TSplitComment SplitComment(std::string_view comment);

// The reverse: comment text, the private section and the URL line, each line
// ending in CR LF, and the closing CR LF cut.
std::string JoinComment(std::string_view text, const std::string* privateText, const std::string* urlDescription,
                        const std::string* url);
