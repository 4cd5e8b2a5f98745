/*
 * Parses one line from the IPC peer into a map of member names to undecoded value texts, and
 * builds command lines to send back. TJsonCursor walks a string_view with bounds-checked steps:
 * String decodes a literal, and SkipValue passes over any value so ParseJsonObject can slice out
 * its raw text. JsonNumber, JsonFlag and JsonString read such a text later, when a member is
 * needed. JsonQuote and JsonCommandLine go the other way.
 */
#include "platform/jsonreply.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/hexdigits.h"

namespace {

// A cursor over one line; every step checks the end.
class TJsonCursor {
public:
  explicit TJsonCursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  std::size_t Pos() const { return pos_; }
  void SkipSpace() {
    while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }
  bool Take(char c) {
    // Peek yields a NUL at the end, so the AtEnd test keeps Take of a NUL from succeeding past the
    // text.
    if (Peek() != c || AtEnd()) return false;
    ++pos_;
    return true;
  }

  // A string literal, decoded. RFC 8259 escapes; \u with surrogate pairs to UTF-8.
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (!AtEnd()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Raw control characters are refused inside a literal; they must come escaped.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (AtEnd()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto cp = Hex4();
          if (!cp) return std::nullopt;
          std::uint32_t code = *cp;
          if (code >= 0xD800 && code < 0xDC00) {
            if (!Take('\\') || !Take('u')) return std::nullopt;
            auto low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            return std::nullopt;
          }
          AppendUtf8(out, code);
          break;
        }
        default: return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  // Skips one value of any type; false when malformed or nested too deeply.
  bool SkipValue(int depth) {
    // Depth grows by one per container; any value reached past kJsonMaxDepth ends the parse, which
    // bounds the recursion.
    if (depth > kJsonMaxDepth) return false;
    SkipSpace();
    const char c = Peek();
    if (c == '"') return String().has_value();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++pos_;
      SkipSpace();
      // An empty object or array closes right after its opener; otherwise a trailing comma fails,
      // since no key or value can start at the closer.
      if (Take(close)) return true;
      for (;;) {
        if (c == '{') {
          SkipSpace();
          if (!String()) return false;
          SkipSpace();
          if (!Take(':')) return false;
        }
        if (!SkipValue(depth + 1)) return false;
        SkipSpace();
        if (Take(close)) return true;
        if (!Take(',')) return false;
      }
    }
    // Number, true, false, null: a run of literal characters.
    const std::size_t start = pos_;
    // The run is not checked for form here: any mix of digits, lower-case letters, signs, dots and
    // 'E' passes, and JsonNumber or JsonFlag decide later. An empty run, as at a stray comma or
    // the end, fails.
    while (!AtEnd()) {
      const char d = text_[pos_];
      const bool literal = (d >= '0' && d <= '9') || (d >= 'a' && d <= 'z') || d == '-' || d == '+' || d == '.' ||
                           d == 'E';
      if (!literal) break;
      ++pos_;
    }
    return pos_ > start;
  }

  std::string_view Slice(std::size_t from, std::size_t to) const { return text_.substr(from, to - from); }

private:
  std::optional<std::uint32_t> Hex4() {
    std::uint64_t v = 0;
    // Exactly four hex digits of either case are needed; the length test comes first so substr
    // never reaches past the text.
    if (text_.size() - pos_ < 4 || !ParseHex(std::string_view(text_).substr(pos_, 4), v)) return std::nullopt;
    pos_ += 4;
    return static_cast<std::uint32_t>(v);
  }

  static void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::map<std::string, std::string>> ParseJsonObject(std::string_view line) {
  // Too long a line is refused before any parsing.
  if (line.size() > kJsonMaxLine) return std::nullopt;
  TJsonCursor cur(line);
  cur.SkipSpace();
  if (!cur.Take('{')) return std::nullopt;
  std::map<std::string, std::string> members;
  cur.SkipSpace();
  if (!cur.Take('}')) {
    for (;;) {
      cur.SkipSpace();
      auto key = cur.String();
      if (!key) return std::nullopt;
      cur.SkipSpace();
      if (!cur.Take(':')) return std::nullopt;
      cur.SkipSpace();
      const std::size_t from = cur.Pos();
      if (!cur.SkipValue(1)) return std::nullopt;
      // The raw text runs from the value's first character to its last, surrounding spaces
      // excluded; string values keep their quotes and escapes. A repeated key keeps its last
      // value.
      members[*key] = std::string(cur.Slice(from, cur.Pos()));
      cur.SkipSpace();
      if (cur.Take('}')) break;
      if (!cur.Take(',')) return std::nullopt;
    }
  }
  cur.SkipSpace();
  // Anything but spaces after the closing brace makes the whole line invalid.
  if (!cur.AtEnd()) return std::nullopt;
  return members;
}

std::optional<double> JsonNumber(std::string_view raw) {
  if (raw.empty() || raw.size() > 64) return std::nullopt;
  const char c = raw.front();
  // Only a leading minus or digit is let through, so texts strtod would also take, such as leading
  // spaces, a plus sign, inf or nan, are refused.
  if (c != '-' && (c < '0' || c > '9')) return std::nullopt;
  // Copied so strtod sees a terminating NUL; the end pointer must reach the last character, so any
  // trailing text fails.
  const std::string text(raw);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

std::optional<bool> JsonFlag(std::string_view raw) {
  if (raw == "true") return true;
  if (raw == "false") return false;
  return std::nullopt;
}

std::optional<std::string> JsonString(std::string_view raw) {
  TJsonCursor cur(raw);
  auto s = cur.String();
  // The raw text must be exactly one literal with nothing after it.
  if (!s || !cur.AtEnd()) return std::nullopt;
  return s;
}

std::string JsonQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string JsonCommandLine(const std::vector<std::string>& args, long long requestId) {
  std::string line = "{\"command\":[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ',';
    line += JsonQuote(args[i]);
  }
  // Example: args loadfile and a.mp3 with id 7 give
  // {"command":["loadfile","a.mp3"],"request_id":7} and a newline.
  line += "],\"request_id\":" + std::to_string(requestId) + "}\n";
  return line;
}
