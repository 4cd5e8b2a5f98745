// melvox-cli tags: the record ReadID3Tag gives for each file, as Name=value lines
// (control characters and "\" escaped C-style, so that each field is one line) or
// as a JSON array.

#include <charconv>
#include <filesystem>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "cli/commands.h"
#include "metadata/id3tagfields.h"
#include "metadata/readid3tag.h"

namespace {

std::string NumberText(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

std::string HexByte(unsigned char c, const char* prefix) {
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string(prefix) + kHex[c >> 4] + kHex[c & 15];
}

std::string LineEscape(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) out += HexByte(c, "\\x");
    else out += ch;
  }
  return out;
}

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t n;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(text[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

// A JSON string; bytes that are not UTF-8 (a file name, say) become U+FFFD.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20) out += HexByte(c, "\\u00");
    else out.append(text.substr(i, n));
    i += n;
  }
  return out + "\"";
}

std::string ValueText(const TID3FieldValue& value, bool json) {
  return std::visit(
      [json](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string_view>) return json ? JsonString(v) : LineEscape(v);
        else if constexpr (std::is_same_v<T, bool>) return v ? "1" : "0";
        else if constexpr (std::is_same_v<T, double>) return NumberText(v);
        else return std::to_string(v);
      },
      value);
}

}  // namespace

int RunTagsCommand(const TArgs& args) {
  TReadID3TagOptions options;
  options.CleanOption = true;
  options.AddTime = -1;
  bool json = false;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (const auto& arg : args) {
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") files.push_back(arg);
    else if (arg == "--") optionsEnded = true;
    else if (arg == "--folder-option") options.FolderOption = true;
    else if (arg == "--number-option") options.NumberOption = true;
    else if (arg == "--full-scan") options.FullScan = true;
    else if (arg == "--json") json = true;
    else {
      std::fprintf(stderr, "Unbekannte Option für \"tags\": %s\n", arg.c_str());
      std::fprintf(stderr, "Aufruf: melvox-cli tags [--folder-option] [--number-option] [--full-scan] [--json] DATEI...\n");
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "Keine Datei angegeben.\n");
    std::fprintf(stderr, "Aufruf: melvox-cli tags [--folder-option] [--number-option] [--full-scan] [--json] DATEI...\n");
    return 2;
  }

  std::string out;
  if (json) out += "[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    TID3Tag tag;
    // The record's file name is a full path: the folder name may become the artist.
    std::error_code ec;
    const auto path = std::filesystem::absolute(files[i], ec);
    ReadID3Tag(ec ? files[i] : path.lexically_normal().string(), tag, options);
    if (json) {
      out += i == 0 ? "\n  {" : ",\n  {";
      bool first = true;
      ForEachID3TagField(tag, [&](const char* name, const TID3FieldValue& value) {
        out += first ? "\n    " : ",\n    ";
        first = false;
        out += JsonString(name) + ": " + ValueText(value, true);
      });
      out += "\n  }";
    } else {
      ForEachID3TagField(tag, [&](const char* name, const TID3FieldValue& value) {
        out += std::string(name) + "=" + ValueText(value, false) + "\n";
      });
      out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
  if (json) std::fputs("\n]\n", stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
