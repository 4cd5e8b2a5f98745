/*
 * Resets and copies TID3Tag records. ZeroID3Tag starts from a default-constructed record and, when
 * not clearing, fills in placeholders. CopyID3Data always copies the tag texts and lets `mode`
 * choose how much of the format part follows.
 */
#include "metadata/id3tag.h"

void ZeroID3Tag(bool clear, TID3Tag& tag, double addTime) {
  // Assigning a fresh record resets every field at once, so members later added to TID3Tag are
  // reset too.
  tag = TID3Tag{};
  if (!clear) {
    tag.Year = "0000";
    tag.FormatText = kUnknownFormatText;
    tag.AddTime = addTime;
  }
}

void CopyID3Data(TID3Tag& dest, const TID3Tag& source, int mode) {
  dest.Title = source.Title;
  dest.Artist = source.Artist;
  dest.Album = source.Album;
  dest.Year = source.Year;
  dest.Comment = source.Comment;
  dest.Genre = source.Genre;
  dest.Track = source.Track;
  // A FileName already set on dest wins, so copying tag data onto a record never changes which
  // file it names.
  if (dest.FileName.empty()) dest.FileName = source.FileName;

  // Mode 1 only fills gaps; any value other than 1 or 2 copies nothing of the format part.
  if (mode == 1) {
    if (dest.FormatText.empty()) dest.FormatText = source.FormatText;
    if (dest.Length == 0) dest.Length = source.Length;
    if (dest.PlayCount == 0) dest.PlayCount = source.PlayCount;
  } else if (mode == 2) {
    dest.FormatText = source.FormatText;
    dest.Length = source.Length;
    dest.Bitrate = source.Bitrate;
    dest.SampleRate = source.SampleRate;
    dest.ChannelMode = source.ChannelMode;
    dest.Emphasis = source.Emphasis;
    dest.PrivateBit = source.PrivateBit;
    dest.CRCProtected = source.CRCProtected;
    dest.Copyrighted = source.Copyrighted;
    dest.Original = source.Original;
    dest.Padding = source.Padding;
    dest.FrameLength = source.FrameLength;
    dest.PlayCount = source.PlayCount;
    dest.PreviewPos = source.PreviewPos;
    dest.Flags = source.Flags;
    dest.MainGenre = source.MainGenre;
    dest.HasFlag8 = source.HasFlag8;
    dest.AddTime = source.AddTime;
  }
}
