#pragma once
// The 26 fields of TID3Tag by name, in record order, for views and exports.

#include <cstdint>
#include <string_view>
#include <variant>

#include "metadata/id3tag.h"

// A field value: text, unsigned number, flag or date-time.
using TID3FieldValue = std::variant<std::string_view, std::uint64_t, bool, double>;

// Calls visit(name, value) for every field of `tag` in record order.
template <class Visit>
void ForEachID3TagField(const TID3Tag& tag, Visit&& visit) {
  visit("FileName", TID3FieldValue{std::string_view(tag.FileName)});
  visit("Title", TID3FieldValue{std::string_view(tag.Title)});
  visit("Artist", TID3FieldValue{std::string_view(tag.Artist)});
  visit("Album", TID3FieldValue{std::string_view(tag.Album)});
  visit("Year", TID3FieldValue{std::string_view(tag.Year)});
  visit("Comment", TID3FieldValue{std::string_view(tag.Comment)});
  visit("FormatText", TID3FieldValue{std::string_view(tag.FormatText)});
  visit("Length", TID3FieldValue{std::uint64_t{tag.Length}});
  visit("Genre", TID3FieldValue{std::uint64_t{tag.Genre}});
  visit("Bitrate", TID3FieldValue{std::uint64_t{tag.Bitrate}});
  visit("SampleRate", TID3FieldValue{std::uint64_t{tag.SampleRate}});
  visit("ChannelMode", TID3FieldValue{std::uint64_t{tag.ChannelMode}});
  visit("Emphasis", TID3FieldValue{std::uint64_t{tag.Emphasis}});
  visit("PrivateBit", TID3FieldValue{tag.PrivateBit});
  visit("CRCProtected", TID3FieldValue{tag.CRCProtected});
  visit("Copyrighted", TID3FieldValue{tag.Copyrighted});
  visit("Original", TID3FieldValue{tag.Original});
  visit("Padding", TID3FieldValue{tag.Padding});
  visit("FrameLength", TID3FieldValue{std::uint64_t{tag.FrameLength}});
  visit("Track", TID3FieldValue{std::uint64_t{tag.Track}});
  visit("PlayCount", TID3FieldValue{std::uint64_t{tag.PlayCount}});
  visit("PreviewPos", TID3FieldValue{std::uint64_t{tag.PreviewPos}});
  visit("Flags", TID3FieldValue{std::uint64_t{tag.Flags}});
  visit("MainGenre", TID3FieldValue{std::uint64_t{tag.MainGenre}});
  visit("HasFlag8", TID3FieldValue{tag.HasFlag8});
  visit("AddTime", TID3FieldValue{tag.AddTime});
}

enum class TFieldSetResult { Ok, UnknownName, BadValue };

// Sets the field `name` (one of the 26 names above) from its text form: texts as
// they are, numbers as decimals within the field's width, flags as 0/1 or
// true/false, AddTime as a decimal fraction.
TFieldSetResult SetID3TagField(TID3Tag& tag, std::string_view name, std::string_view value);
