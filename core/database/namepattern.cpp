/*
 * Expands a name pattern by replacing each placeholder with a text taken from the song's tag. A
 * local table pairs each placeholder with a lambda that reads or formats its tag value. The loop
 * works through the table in order.
 */
#include "core/database/namepattern.h"

#include <functional>

#include "metadata/genres.h"
#include "metadata/textforms.h"
#include "toolsapi/text.h"

std::string ExpandNamePattern(std::string_view pattern, const TID3Tag& tag) {
  struct TPlaceholder {
    std::string_view name;
    // Called only when its placeholder occurs, so conversions such as the genre or length text are
    // done only for placeholders the pattern uses.
    std::function<std::string()> value;
  };
  const TPlaceholder placeholders[] = {
      {"%TITLE%", [&] { return tag.Title; }},
      {"%ARTIST%", [&] { return tag.Artist; }},
      {"%ALBUM%", [&] { return tag.Album; }},
      {"%YEAR%", [&] { return tag.Year; }},
      {"%COMMENT%", [&] { return tag.Comment; }},
      {"%FORMAT%", [&] { return tag.FormatText; }},
      {"%LENGTHV%", [&] { return LenthToStr(tag.Length, false); }},
      {"%LENGTHF%", [&] { return LenthToStr(tag.Length, true); }},
      {"%ID3GENRE%", [&] { return GenreToStr(tag.Genre); }},
      {"%KBPS%", [&] { return std::to_string(tag.Bitrate); }},
      {"%FRQ%", [&] { return std::to_string(tag.SampleRate); }},
      {"%CHANNELS%", [&] { return ChannelModeToStr(tag.ChannelMode); }},
      {"%EMPHASIS%", [&] { return EmphasisToStr(tag.Emphasis); }},
      {"%TRACKNR%", [&] { return std::to_string(tag.Track); }},
      {"%ID3FLAGS%", [&] { return MpegFlagsToStr(tag); }},
      {"%MAINGENRE%", [&] { return MainGenreName(tag.MainGenre); }},
  };
  std::string text(pattern);
  for (const auto& p : placeholders)
    if (text.find(p.name) != std::string::npos) text = ReplaceAll(text, p.name, p.value());
  return text;
}
