/*
 * Turns any text into file names or paths that can be created, and splits paths at "/" into
 * folder, name and extension. MakeValidFileName handles a single component through ValidComponent,
 * or for vnPath splits the text at "/" and sends each non-empty piece through it. ValidComponent
 * relies on IsForbidden for each character and on CutComponent for the byte limit. The Extract
 * functions all start from ExtractFileName, so a dot in a folder name never counts as an
 * extension.
 */
#include "toolsapi/paths.h"

#include <array>
#include <cstddef>

#include "toolsapi/text.h"

namespace {

// Longest file name component Linux filesystems accept (NAME_MAX), in bytes.
constexpr std::size_t kMaxComponentBytes = 255;
// An extension longer than this is taken as part of the name when cutting.
constexpr std::size_t kMaxKeptExtensionBytes = 16;

// Names Windows reserves for devices, whatever the extension; refused on FAT/NTFS media.
constexpr std::array<std::string_view, 22> kReservedNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// Control characters, DEL and "/" are refused for every kind; the FAT/NTFS set only for
// vnPortable, so vnFileName and vnPath keep characters such as ":" and "\".
bool IsForbidden(char32_t c, TValidNameKind kind) {
  if (c < 0x20 || c == 0x7F || c == '/') return true;
  if (kind == TValidNameKind::vnPortable) {
    switch (c) {
      case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
      default: break;
    }
  }
  return false;
}

// Cuts an over-long name at a character boundary, keeping a short extension.
std::string CutComponent(const std::string& name) {
  // Example: a 300-byte name ending in ".flac" keeps those 5 bytes, and its stem is cut to at most
  // 250 bytes. An extension of 17 or more bytes, or a dot at position 0, gets no special
  // treatment, and the whole name is cut to 255 bytes.
  if (name.size() <= kMaxComponentBytes) return name;
  const std::size_t dot = name.rfind('.');
  std::string ext;
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes) {
    ext = name.substr(dot);
  }
  return TrimRight(CutUtf8Bytes(name, kMaxComponentBytes - ext.size())) + ext;
}

std::string ValidComponent(std::string_view text, TValidNameKind kind) {
  std::string name;
  name.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = NextUtf8Char(text, pos);
    // Each character NextUtf8Char decodes is appended again in UTF-8, a forbidden one as "_".
    AppendUtf8(name, IsForbidden(c, kind) ? U'_' : c);
  }
  // Trailing spaces and dots vanish on FAT/NTFS and make "." and ".." out of dots.
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // Cutting can leave a new trailing space or dot at the cut, hence the second trim. A name made
  // only of dots or spaces ends empty and becomes "_".
  name = CutComponent(name);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.empty()) return "_";
  if (kind == TValidNameKind::vnPortable) {
    // The reserved check looks at the part before the first dot and ignores case: "Con.txt"
    // becomes "Con_.txt" and "lpt1" becomes "lpt1_", while "console" passes.
    const std::string base = LowerCase(name.substr(0, name.find('.')));
    for (const auto reserved : kReservedNames) {
      if (base == reserved) return name.insert(base.size(), "_");
    }
  }
  return name;
}

std::size_t LastSlash(std::string_view path) { return path.rfind('/'); }

}  // namespace

std::string BSA(std::string_view path) {
  if (path.empty()) return {};
  // Examples: "a//" gives "a/", both "/" and "///" give "/", and "" stays empty rather than
  // becoming "/".
  return BSD(path) == "/" ? std::string("/") : BSD(path) + "/";
}

std::string BSD(std::string_view path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return std::string(path.substr(0, end));
}

std::string BSN(std::string_view path) {
  std::size_t begin = 0;
  std::size_t end = path.size();
  while (begin < end && path[begin] == '/') ++begin;
  while (end > begin && path[end - 1] == '/') --end;
  return std::string(path.substr(begin, end - begin));
}

std::string MakeValidFileName(std::string_view text, TValidNameKind kind) {
  if (kind != TValidNameKind::vnPath) return ValidComponent(text, kind);

  std::string out;
  if (!text.empty() && text.front() == '/') out = "/";
  // A lone "/" is the root, not a folder marker. Example: "/a//b:c/" with vnPath gives out "/",
  // inner "a//b:c", components "a" and "b:c", and so "/a/b:c/".
  const bool folder = text.size() > 1 && text.back() == '/';
  const std::string inner = BSN(text);
  if (inner.empty()) return out.empty() ? "_" : out;
  std::size_t pos = 0;
  bool first = true;
  // The loop runs up to pos == size so that the last component, which ends at the string end
  // rather than at a "/", is handled. pos then passes size and the loop ends.
  while (pos <= inner.size()) {
    std::size_t slash = inner.find('/', pos);
    if (slash == std::string::npos) slash = inner.size();
    if (slash > pos) {  // repeated "/" give no component
      if (!first) out += '/';
      out += ValidComponent(std::string_view(inner).substr(pos, slash - pos), kind);
      first = false;
    }
    pos = slash + 1;
  }
  if (folder) out += '/';
  return out;
}

std::string ExtractFileName(std::string_view path) {
  const std::size_t slash = LastSlash(path);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFileBaseName(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const std::size_t dot = name.rfind('.');
  // A name whose only dot is its first character, such as ".profile", is all base and has no
  // extension.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string ExtractFileExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

std::string ExtractFileExtLower(std::string_view path) { return LowerCase(ExtractFileExt(path)); }

std::string NormalizedFileExt(std::string_view ext) {
  std::string out = ext.empty() || ext[0] == '.' ? std::string() : std::string(".");
  // Only A to Z are lowered; other bytes, including UTF-8 sequences, are copied unchanged.
  for (const char c : ext) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  // Only the last component's extension is cut: "dir.d/file" has none, so with ".txt" it becomes
  // "dir.d/file.txt".
  std::string out(path.substr(0, path.size() - ExtractFileExt(path).size()));
  out += ext;
  return out;
}

std::string ExtractFileDir(std::string_view path) {
  const std::size_t slash = LastSlash(path);
  // The folder keeps its trailing "/", so ExtractFileDir plus ExtractFileName gives the path back.
  // With no "/" the folder is empty.
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}
