#pragma once
// Path helpers on "/" and file-name validity.

#include <string>
#include <string_view>

// The path with one trailing "/" (an empty path stays empty).
std::string BSA(std::string_view path);
// The path without trailing "/" (the root "/" stays "/").
std::string BSD(std::string_view path);
// The path without leading and trailing "/".
std::string BSN(std::string_view path);

// What MakeValidFileName must produce.
enum class TValidNameKind {
  vnFileName,  // one name: "/" and control characters replaced, "." and ".." refused
  vnPath,      // a relative or absolute path: each component made valid, "/" kept
  vnPortable   // one name valid on FAT/NTFS media too: also \ : * ? " < > | replaced
};
// Replaces characters not allowed for the kind with "_", trims trailing spaces and
// dots from each component, and never returns an empty component ("_" instead).
std::string MakeValidFileName(std::string_view text, TValidNameKind kind);

// The last component without extension; the extension with its dot, lower-cased;
// the folder part with a trailing "/".
std::string ExtractFileName(std::string_view path);
std::string ExtractFileBaseName(std::string_view path);
// The extension with its dot ("" for none and for a name that begins with its only dot).
std::string ExtractFileExt(std::string_view path);
std::string ExtractFileExtLower(std::string_view path);
// `path` with its extension (as ExtractFileExt finds it) replaced by `ext`
// (given with its dot; "" removes the extension).
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// An extension as the lists of types compare it: with its dot, ASCII letters
// lower-cased ("MP3" and ".Mp3" give ".mp3"; "" stays "").
std::string NormalizedFileExt(std::string_view ext);
std::string ExtractFileDir(std::string_view path);
