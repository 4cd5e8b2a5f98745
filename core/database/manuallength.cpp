// "Länge manuell eingeben": a length typed as "m:s" for the selected songs.

#include <charconv>
#include <limits>

#include "core/database/bulkcommands.h"
#include "core/database/lengthcheck.h"
#include "core/database/musicdatabase.h"

namespace {

// A whole number (an optional sign, then digits) and nothing else.
std::optional<long long> WholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> ParseManualLength(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto minutes = WholeNumber(std::string_view(text).substr(0, colon));
  if (!minutes || *minutes < 0) return std::nullopt;
  // Seconds that are no number count as a large negative value: the entry is refused.
  const auto seconds = WholeNumber(std::string_view(text).substr(colon + 1));
  if (!seconds) return std::nullopt;
  const long long total = *minutes * 60 + *seconds;
  // The record keeps the length in 16 bits.
  if (*minutes > std::numeric_limits<int>::max() / 60 || total < 0 ||
      total > std::numeric_limits<std::uint16_t>::max())
    return std::nullopt;
  return static_cast<int>(total);
}

int TMusicDatabase::SetLengthManually(int selection) {
  if (SelectedSongs(selection).empty()) return 0;
  CheckBusy();
  std::string text;
  if (!messages_.InputQuery(kLengthCaption, kLengthPrompt, text)) return 0;
  const auto seconds = ParseManualLength(text);
  if (!seconds) return 0;
  return SetLength(selection, *seconds);
}

int TMusicDatabase::SetLength(int selection, int seconds) {
  if (seconds < 0 || seconds > std::numeric_limits<std::uint16_t>::max())
    throw EMusicDatabaseException("Ungültige Länge: " + std::to_string(seconds));
  const std::vector<std::string> keys = SelectedKeys(selection);
  const int stored = RunBulk(keys, keys.size() > 1, kLengthProgress, [&](const std::string& key) {
    const int index = IndexOfFile(key);
    if (index < 0) return false;
    TID3Tag tag = Songs(index);
    tag.Length = static_cast<std::uint16_t>(seconds);
    tag.Flags |= kFlagLengthChecked;
    UpdateMP3(key, index, true, tag);
    return true;
  });
  SaveIfAutoSaveAll();
  return stored;
}
