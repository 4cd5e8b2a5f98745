/*
 * Parses a field's text form and stores it in the matching TID3Tag member. Each lambda compares
 * its own name with the request, and the names differ, so at most one matches per call. The edit
 * goes to a copy, which replaces the tag only when the name is known and the value parses.
 */
#include "metadata/id3tagfields.h"

#include <charconv>
#include <limits>
#include <string>

namespace {

template <class T>
bool ParseUnsigned(std::string_view text, T& out) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The value is parsed as 64-bit and then checked against the field type, so "256" for an 8-bit
  // field is refused. from_chars takes no sign or spaces here, an empty text fails, and trailing
  // text such as "12a" fails the end check.
  if (ec != std::errc() || end != text.data() + text.size() || v > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(v);
  return true;
}

bool ParseFlag(std::string_view text, bool& out) {
  // Only these four exact spellings are accepted; "True" or "yes" fail.
  if (text == "1" || text == "true") out = true;
  else if (text == "0" || text == "false") out = false;
  else return false;
  return true;
}

bool ParseDouble(std::string_view text, double& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

TFieldSetResult SetID3TagField(TID3Tag& tag, std::string_view name, std::string_view value) {
  // Working on a copy means a value that fails to parse leaves `tag` as it was.
  TID3Tag t = tag;
  bool known = false, ok = true;
  auto text = [&](std::string_view n, std::string& field) {
    if (name != n) return;
    known = true;
    field = std::string(value);
  };
  // Generic over the field reference, so one lambda serves every unsigned width, each checked
  // against its own maximum.
  auto number = [&](std::string_view n, auto& field) {
    if (name != n) return;
    known = true;
    ok = ParseUnsigned(value, field);
  };
  auto flag = [&](std::string_view n, bool& field) {
    if (name != n) return;
    known = true;
    ok = ParseFlag(value, field);
  };
  text("FileName", t.FileName);
  text("Title", t.Title);
  text("Artist", t.Artist);
  text("Album", t.Album);
  text("Year", t.Year);
  text("Comment", t.Comment);
  text("FormatText", t.FormatText);
  number("Length", t.Length);
  number("Genre", t.Genre);
  number("Bitrate", t.Bitrate);
  number("SampleRate", t.SampleRate);
  number("ChannelMode", t.ChannelMode);
  number("Emphasis", t.Emphasis);
  flag("PrivateBit", t.PrivateBit);
  flag("CRCProtected", t.CRCProtected);
  flag("Copyrighted", t.Copyrighted);
  flag("Original", t.Original);
  flag("Padding", t.Padding);
  number("FrameLength", t.FrameLength);
  number("Track", t.Track);
  number("PlayCount", t.PlayCount);
  number("PreviewPos", t.PreviewPos);
  number("Flags", t.Flags);
  number("MainGenre", t.MainGenre);
  flag("HasFlag8", t.HasFlag8);
  if (name == "AddTime") {
    known = true;
    ok = ParseDouble(value, t.AddTime);
  }
  // An unknown name is reported before a bad value, and neither changes `tag`.
  if (!known) return TFieldSetResult::UnknownName;
  if (!ok) return TFieldSetResult::BadValue;
  tag = t;
  return TFieldSetResult::Ok;
}
