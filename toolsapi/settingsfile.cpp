/*
 * Reads and writes the text form of a settings file: a comment line, a "[key]" section line and
 * one "name=type:value" line for each value, of type str, int, uint, bool or hex. FormatSettings
 * escapes the key, names and strings through Escape, and ParseSettings undoes that with Unescape.
 * Lines ParseSettings cannot read are counted in the status and returned as keptLines.
 * FormatSettings appends them after a comment, so they survive the next write.
 */
#include "toolsapi/settingsfile.h"

#include <charconv>
#include <optional>

#include "platform/hexdigits.h"

namespace {

// Writes "\x" and two hex digits for one byte; Unescape reads them back as hi * 16 + lo.
void AppendHexEscape(std::string& out, unsigned char c) {
  out += "\\x";
  AppendHexByte(out, c);
}

// isName adds the escapes only names need: "=" because FindNameEnd splits at the first plain "=",
// and a leading ";", "#" or "[" that ParseSettings would take for a comment or section, so "a=b"
// becomes "a\=b". Bytes from 0x80 up pass unchanged.
std::string Escape(std::string_view text, bool isName) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // edge marks the first and last byte, where a plain space would be trimmed by a reader.
    const bool edge = i == 0 || i + 1 == text.size();
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (isName && c == '=') out += "\\=";
    else if (c < 0x20 || c == 0x7F) AppendHexEscape(out, c);
    // Editors and trimming readers lose edge spaces; a name must not look like
    // a comment or section line.
    else if (c == ' ' && edge) AppendHexEscape(out, c);
    else if (isName && i == 0 && (c == ';' || c == '#' || c == '[')) AppendHexEscape(out, c);
    else out += static_cast<char>(c);
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash at the end, an unknown escape or a "\x" without two hex digits makes the whole
    // text unreadable, and its line becomes a bad line.
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '=': out += '='; break;
      case 'x': {
        // i is at the "x", so both digits need i + 2 to lie inside the text.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexDigitValue(text[i + 1]);
        const int lo = HexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

// The position of the first "=" not preceded by an escaping backslash.
std::size_t FindNameEnd(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The byte after a backslash is skipped, so in "a\=b=str:x" the name ends at the second "=".
    if (line[i] == '\\') ++i;
    else if (line[i] == '=') return i;
  }
  return std::string_view::npos;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  if (text.empty()) return std::nullopt;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be a number. from_chars stops at a space or "+" and reports an error for
  // values out of range, so "int:5 " and "uint:-1" are rejected.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<TRegValue> ParseValue(std::string_view typed) {
  // The type ends at the first ":", so a string body may hold further colons.
  const std::size_t colon = typed.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view type = typed.substr(0, colon);
  const std::string_view body = typed.substr(colon + 1);
  if (type == "str") {
    auto text = Unescape(body);
    if (!text) return std::nullopt;
    return TRegValue{std::move(*text)};
  }
  if (type == "int") {
    if (auto v = ParseNumber<std::int64_t>(body)) return TRegValue{*v};
    return std::nullopt;
  }
  if (type == "uint") {
    if (auto v = ParseNumber<std::uint64_t>(body)) return TRegValue{*v};
    return std::nullopt;
  }
  if (type == "bool") {
    if (body == "true") return TRegValue{true};
    if (body == "false") return TRegValue{false};
    return std::nullopt;
  }
  if (type == "hex") {
    // Each byte takes two hex digits; an empty body gives an empty binary value.
    if (body.size() % 2 != 0) return std::nullopt;
    TRegBinary bytes;
    bytes.reserve(body.size() / 2);
    for (std::size_t i = 0; i < body.size(); i += 2) {
      const int hi = HexDigitValue(body[i]), lo = HexDigitValue(body[i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return TRegValue{std::move(bytes)};
  }
  return std::nullopt;
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

TSettingsContent ParseSettings(std::string_view text) {
  TSettingsContent content;
  // The size is checked here too, so a text passed in directly has the same limit as a file.
  if (text.size() > kMaxSettingsFileSize) {
    content.status.tooLarge = true;
    return content;
  }
  std::size_t lineNo = 0;
  // bad counts the line, remembers the 1-based number of the first bad line and keeps the line,
  // without its CR, for FormatSettings.
  auto bad = [&](std::string_view line) {
    ++content.status.badLines;
    if (content.status.firstBadLine == 0) content.status.firstBadLine = lineNo;
    content.keptLines.emplace_back(line);
  };
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CRLF files
    const std::string_view trimmed = TrimSpaces(line);
    // Comment and blank lines are dropped, not kept; only the header FormatSettings writes comes
    // back.
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    if (trimmed[0] == '[') {
      if (trimmed.back() != ']') {
        bad(line);
        continue;
      }
      // If there are several section lines, the last readable one names the key.
      if (auto key = Unescape(trimmed.substr(1, trimmed.size() - 2))) content.key = *key;
      else bad(line);
      continue;
    }
    // Names lose only unescaped edge blanks ("Name = int:5" from a hand edit).
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    const std::string_view rest = line.substr(start);
    const std::size_t eq = FindNameEnd(rest);
    if (eq == std::string_view::npos) {
      bad(line);
      continue;
    }
    std::string_view rawName = rest.substr(0, eq);
    while (!rawName.empty() && (rawName.back() == ' ' || rawName.back() == '\t')) rawName.remove_suffix(1);
    std::string_view typed = rest.substr(eq + 1);
    while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.remove_prefix(1);
    auto name = Unescape(rawName);
    auto value = ParseValue(typed);
    // Once kMaxSettingsValues names are held, a new name is refused as a bad line, while a
    // repeated name still replaces its value; of duplicate lines the later one wins.
    if (!name || !value || (content.values.size() >= kMaxSettingsValues && !content.values.count(*name))) {
      bad(line);
      continue;
    }
    content.values[std::move(*name)] = std::move(*value);
  }
  return content;
}

std::string FormatSettings(const std::string& key, const std::map<std::string, TRegValue>& values,
                           const std::vector<std::string>& keptLines) {
  std::string out = "; Melvox-Einstellungen\n[" + Escape(key, false) + "]\n";
  // Values come out in the map's name order, so the file's order does not depend on the order of
  // the writes.
  for (const auto& [name, value] : values) {
    out += Escape(name, true);
    out += '=';
    if (auto s = std::get_if<std::string>(&value)) {
      out += "str:" + Escape(*s, false);
    } else if (auto i = std::get_if<std::int64_t>(&value)) {
      out += "int:" + std::to_string(*i);
    } else if (auto u = std::get_if<std::uint64_t>(&value)) {
      out += "uint:" + std::to_string(*u);
    } else if (auto b = std::get_if<bool>(&value)) {
      out += *b ? "bool:true" : "bool:false";
    } else if (auto bin = std::get_if<TRegBinary>(&value)) {
      out += "hex:";
      for (std::uint8_t byte : *bin) AppendHexByte(out, byte);
    }
    out += '\n';
  }
  if (!keptLines.empty()) {
    out += "; Zeilen, die nicht gelesen werden konnten:\n";
    // Kept lines are written as they were read, so the next ParseSettings finds them bad again and
    // keeps them once more.
    for (const auto& line : keptLines) out += line + "\n";
  }
  return out;
}
