// melvox-cli tags: the record ReadID3Tag gives for each file, as Name=value lines
// (control characters and "\" escaped C-style, so that each field is one line) or
// as a JSON array; with --set, fields written into the files with SaveID3Tag;
// with --remove-v1, ID3v1 tags removed; with --values, every value the readers
// report.

#include <charconv>
#include <filesystem>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/commands.h"
#include "cli/songfile.h"
#include "metadata/id3tagfields.h"
#include "metadata/id3v1.h"
#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "platform/filerecovery.h"
#include "platform/filesync.h"
#include "platform/hexdigits.h"
#include "platform/regularfile.h"

namespace {

// Writes the shortest text that reads back as the same double, for example "128" or "0.5". Gives
// "0" if to_chars fails.
std::string NumberText(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

std::string HexByte(unsigned char c, const char* prefix) {
  std::string out(prefix);
  AppendHexByte(out, c);
  return out;
}

// Escapes a value so it stays on one line: a tab becomes "\t", a backslash "\\", byte 0x01 "\x"
// plus its hex digits, DEL likewise. Bytes of 0x80 and above pass unchanged.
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
  // Lead bytes 0x80–0xC1 and 0xF5–0xFF give 0: continuation bytes, overlong two-byte starts and
  // starts beyond U+10FFFF.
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
  // Rejects overlong three- and four-byte forms and surrogates. For example, E0 80 80 decodes to
  // 0, which is below 0x800, so it returns 0.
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
    // Each invalid byte becomes its own U+FFFD, so "\xFF\xFE" gives two of them.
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

// Text values are escaped for the chosen output, bools print as "1" or "0", doubles go through
// NumberText, and the remaining alternatives through std::to_string.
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

constexpr const char* kUsage =
    "Aufruf: melvox-cli tags [--folder-option] [--number-option] [--full-scan] [--json] DATEI...\n"
    "        melvox-cli tags --set NAME=WERT ... [--drop-old-frames] [--at-end] DATEI...\n"
    "        melvox-cli tags --remove-v1 DATEI...\n"
    "        melvox-cli tags --values DATEI\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "%s\n%s", message.c_str(), kUsage);
  return 2;
}

// The record's file name is a full path: the folder name may become the artist.
std::string FullPath(const std::string& file) {
  std::error_code ec;
  const auto path = std::filesystem::absolute(file, ec);
  return ec ? file : path.lexically_normal().string();
}

// Each file's text is written before the next file is read, so output appears file by file. The
// JSON separator depends on `printed` rather than i, so refused files leave no stray commas.
int PrintRecords(const std::vector<std::string>& files, const TReadID3TagOptions& options, bool json) {
  std::string out;
  int result = 0;
  std::size_t printed = 0;
  if (json) out += "[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    // A missing file still gives the record its name suggests; anything else that is no file is refused.
    const std::string path = FullPath(files[i]);
    // Only a path that exists but is not a regular file is refused here. A missing file still gets
    // a record.
    if (CheckRegularFile(path) == TRegularFileCheck::NotRegular) {
      // Called only to print the reason for the refusal.
      CheckSongFile(path, files[i]);
      result = 1;
      continue;
    }
    TID3Tag tag;
    ReadID3Tag(path, tag, options);
    if (json) {
      out += printed++ == 0 ? "\n  {" : ",\n  {";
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
  // With no records printed, the array comes out as "[]".
  if (json) std::fputs(printed == 0 ? "]\n" : "\n]\n", stdout);
  // A failed flush of stdout makes the exit code 1 even if every file succeeded.
  return std::fflush(stdout) == 0 ? result : 1;
}

// Each file is handled on its own: a refused or failed file sets the result to 1, and the loop
// goes on with the next one.
int SetFields(const std::vector<std::string>& files, const std::vector<std::pair<std::string, std::string>>& fields,
              TReadID3TagOptions options, bool dropOldFrames, bool atEnd) {
  int result = 0;
  for (const auto& file : files) {
    const std::string path = FullPath(file);
    if (!CheckSongFile(path, file)) {
      result = 1;
      continue;
    }
    // A save that died here before is put right before the tag is read.
    TidyFolder(FolderOfPath(path));
    TID3Tag tag;
    ReadID3Tag(path, tag, options);
    for (const auto& [name, value] : fields) SetID3TagField(tag, name, value);
    // Only MPEG files take a tag in front of their audio, as in the database.
    TTagSaveFailure failure;
    // The tag is placed at the end when --at-end is given or the file is not MPEG.
    if (!SaveID3Tag(path, tag, dropOldFrames, atEnd || !IsMpegFile(path), failure)) {
      const std::string reason(TagSaveFailureText(failure));
      // The RestoreFailed message leaves out "Die Datei ist unverändert", so it does not claim the
      // file was left unchanged.
      if (failure == TTagSaveFailure::RestoreFailed)
        std::fprintf(stderr, "Der Tag von %s konnte nicht gespeichert werden: %s\n", file.c_str(), reason.c_str());
      else
        std::fprintf(stderr, "Der Tag von %s konnte nicht gespeichert werden: %s Die Datei ist unverändert.\n",
                     file.c_str(), reason.c_str());
      result = 1;
    }
  }
  return result;
}

// Refused files and failed removals each set the exit code to 1 without stopping the remaining
// files.
int RemoveV1(const std::vector<std::string>& files) {
  int result = 0;
  for (const auto& file : files) {
    if (!CheckSongFile(FullPath(file), file)) {
      result = 1;
      continue;
    }
    if (!RemoveID3Tag(FullPath(file), true, false)) {
      std::fprintf(stderr, "Der ID3v1-Tag von %s konnte nicht entfernt werden.\n", file.c_str());
      result = 1;
    }
  }
  return result;
}

// Forces FullScan and collects every name=value pair the readers report through OnTagValue,
// escaped like the records. The returned tag itself is not printed.
int PrintValues(const std::string& file, TReadID3TagOptions options) {
  if (CheckRegularFile(FullPath(file)) == TRegularFileCheck::NotRegular) {
    CheckSongFile(FullPath(file), file);
    return 1;
  }
  std::string out;
  options.FullScan = true;
  options.OnTagValue = [&out](const std::string& name, const TTagValue& value) {
    out += LineEscape(name) + "=";
    // A TTagValue holds either text or an int64_t; anything other than text is printed as a
    // number.
    if (const auto* text = std::get_if<std::string>(&value)) out += LineEscape(*text);
    else out += std::to_string(std::get<std::int64_t>(value));
    out += "\n";
  };
  TID3Tag tag;
  ReadID3Tag(FullPath(file), tag, options);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int RunTagsCommand(const TArgs& args) {
  TReadID3TagOptions options;
  options.CleanOption = true;
  options.AddTime = -1;
  bool json = false, dropOldFrames = false, atEnd = false, removeV1 = false, values = false;
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Files are: any argument not starting with "-", a lone "-", an empty argument, and everything
    // after "--".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") files.push_back(arg);
    else if (arg == "--") optionsEnded = true;
    else if (arg == "--folder-option") options.FolderOption = true;
    else if (arg == "--number-option") options.NumberOption = true;
    else if (arg == "--full-scan") options.FullScan = true;
    else if (arg == "--json") json = true;
    else if (arg == "--drop-old-frames") dropOldFrames = true;
    else if (arg == "--at-end") atEnd = true;
    else if (arg == "--remove-v1") removeV1 = true;
    else if (arg == "--values") values = true;
    else if (arg == "--set" || arg.rfind("--set=", 0) == 0) {
      std::string field;
      if (arg == "--set") {
        if (i + 1 == args.size()) return Usage("Nach --set fehlt NAME=WERT.");
        field = args[++i];
      } else {
        // Skips the six characters of "--set=".
        field = arg.substr(6);
      }
      // Splits at the first "=", so the value may contain further ones: "Title=a=b" gives name
      // Title and value "a=b".
      const std::size_t eq = field.find('=');
      if (eq == std::string::npos) return Usage("Ungültige Angabe für --set (NAME=WERT erwartet): " + field);
      std::string name = field.substr(0, eq), value = field.substr(eq + 1);
      // Each field is tried on a throwaway tag first, so an unknown name or bad value is reported
      // before any file is touched.
      TID3Tag probe;
      const TFieldSetResult check = SetID3TagField(probe, name, value);
      if (check == TFieldSetResult::UnknownName)
        return Usage("Unbekanntes Feld \"" + name + "\". Mögliche Felder: FileName, Title, Artist, Album, Year, "
                     "Comment, FormatText, Length, Genre, Bitrate, SampleRate, ChannelMode, Emphasis, PrivateBit, "
                     "CRCProtected, Copyrighted, Original, Padding, FrameLength, Track, PlayCount, PreviewPos, Flags, "
                     "MainGenre, HasFlag8, AddTime.");
      if (check == TFieldSetResult::BadValue) return Usage("Ungültiger Wert für das Feld \"" + name + "\": " + value);
      fields.emplace_back(std::move(name), std::move(value));
    } else {
      return Usage("Unbekannte Option für \"tags\": " + arg);
    }
  }
  if (files.empty()) return Usage("Keine Datei angegeben.");
  // --set, --remove-v1 and --values each count as one mode, and at most one may be chosen.
  const int modes = (fields.empty() ? 0 : 1) + (removeV1 ? 1 : 0) + (values ? 1 : 0);
  if (modes > 1) return Usage("--set, --remove-v1 und --values lassen sich nicht verbinden.");
  if ((dropOldFrames || atEnd) && fields.empty()) return Usage("--drop-old-frames und --at-end gelten nur mit --set.");
  if (!fields.empty()) return SetFields(files, fields, options, dropOldFrames, atEnd);
  if (removeV1) return RemoveV1(files);
  if (values) {
    if (files.size() != 1) return Usage("--values liest genau eine Datei.");
    return PrintValues(files[0], options);
  }
  // With no mode chosen, the records are printed; --json applies only here.
  return PrintRecords(files, options, json);
}
