/*
 * Reads a file's ReplayGain loudness values, picks the one the mode asks for and turns it into a
 * linear volume factor. ReadTagReplayGain gives ReadID3Tag a callback that sees each tag value.
 * Only string values whose name contains "(TXXX)" are passed to GainIn, which checks the
 * description key case-insensitively and parses the dB number after the colon. ChooseReplayGain
 * falls back from track to album or back again, and ReplayGainFactor converts the result.
 */
#include "core/playback/replaygain.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "metadata/readid3tag.h"

namespace {

// The mixer's gain bound (+24 dB); a correction beyond it is a damaged value.
constexpr double kMaxFactor = 16.0;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "replaygain_track_gain: -6.50 dB" -> -6.5 when the description matches.
std::optional<double> GainIn(const std::string& text, const char* key) {
  const std::string lower = Lower(text);
  const std::string prefix = std::string(key) + ":";
  // rfind with start 0 matches only at the very beginning, so this is a prefix test on the lowered
  // copy.
  if (lower.rfind(prefix, 0) != 0) return std::nullopt;
  // Parsing uses the original text at the prefix length; lowering keeps the length, so the offset
  // lines up. strtod skips the space and stops at " dB".
  const char* start = text.c_str() + prefix.size();
  char* end = nullptr;
  const double db = std::strtod(start, &end);
  // No digits at all, or an infinite or NaN result, counts as no value.
  if (end == start || !std::isfinite(db)) return std::nullopt;
  return db;
}

}  // namespace

TReplayGainValues ReadTagReplayGain(const std::string& fileName) {
  TReplayGainValues values;
  TReadID3TagOptions options;
  options.FailIfNotExists = true;
  options.OnTagValue = [&](const std::string& name, const TTagValue& value) {
    if (name.find("(TXXX)") == std::string::npos || !std::holds_alternative<std::string>(value)) return;
    const std::string& text = std::get<std::string>(value);
    // A later matching text overwrites an earlier one, so the last of each key wins.
    if (auto db = GainIn(text, "replaygain_track_gain")) values.track = db;
    if (auto db = GainIn(text, "replaygain_album_gain")) values.album = db;
  };
  TID3Tag tag;
  ReadID3Tag(fileName, tag, options);
  return values;
}

std::optional<double> ChooseReplayGain(TReplayGainMode mode, const TReplayGainValues& values) {
  switch (mode) {
    case TReplayGainMode::rgOff: return std::nullopt;
    case TReplayGainMode::rgTrack: return values.track ? values.track : values.album;
    case TReplayGainMode::rgAlbum: return values.album ? values.album : values.track;
  }
  // Reached only for a value outside the three enumerators.
  return std::nullopt;
}

float ReplayGainFactor(double db) {
  // Amplitude factor 10^(dB/20): -6.5 dB gives about 0.47; +30 dB would be 31.6 and is clamped to
  // 16.
  return static_cast<float>(std::clamp(std::pow(10.0, db / 20.0), 0.0, kMaxFactor));
}
