#pragma once
// Text helpers. Inside the program every string is UTF-8 in a std::string.
// Stored 8-bit text is decoded by one rule: a byte string that is valid UTF-8
// and holds non-ASCII bytes is UTF-8; any other is in the legacy code page.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TLegacyCodePage { cp1252, cp1250, cp1251, iso8859_1 };

// The process-wide legacy code page setting (default Windows-1252).
TLegacyCodePage LegacyCodePage();
void SetLegacyCodePage(TLegacyCodePage codePage);

bool IsValidUtf8(std::string_view bytes);
bool IsAscii(std::string_view bytes);

// Stored 8-bit text (ID3v1, ID3v2 encoding 0, database, playlists, ban list) to UTF-8.
std::string DecodeStored8Bit(std::string_view bytes);
// Single-byte text in the given code page to UTF-8.
std::string CodePageToUtf8(std::string_view bytes, TLegacyCodePage codePage);

// UTF-8 to a single-byte code page; characters it lacks become `replacement`.
std::string Utf8ToCodePage(std::string_view utf8, TLegacyCodePage codePage, char replacement = '?');
// True when every character of the text exists in ISO-8859-1.
bool IsLatin1Representable(std::string_view utf8);

enum class TUtf16Order { LittleEndian, BigEndian };
// UTF-16 bytes to UTF-8; an odd last byte is ignored, unpaired surrogates become U+FFFD,
// the text ends at the first U+0000.
std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes, TUtf16Order order);
// UTF-16 with an optional byte-order mark; without one `fallback` is used.
std::string Utf16WithBomToUtf8(std::span<const std::uint8_t> bytes,
                               TUtf16Order fallback = TUtf16Order::LittleEndian);
std::vector<std::uint8_t> Utf8ToUtf16(std::string_view utf8, TUtf16Order order, bool withBom);

// Code points of a UTF-8 text; invalid bytes are taken as Windows-1252 characters.
std::u32string Utf8ToUtf32(std::string_view utf8);
// The character at byte `pos`, advancing `pos` past it; an invalid byte is one
// Windows-1252 character. `pos` must be below utf8.size().
char32_t NextUtf8Char(std::string_view utf8, std::size_t& pos);
// Appends one code point; surrogates and values above U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t c);
std::string Utf32ToUtf8(std::u32string_view text);
std::size_t Utf8Length(std::string_view utf8);

// At most `maxBytes` bytes, cut at a character boundary.
std::string CutUtf8Bytes(std::string_view utf8, std::size_t maxBytes);
// The first `count` characters.
std::string LeftChars(std::string_view utf8, std::size_t count);

// Trimming of spaces and control characters (all bytes up to 0x20).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Simple Unicode case mapping (Latin, Greek, Cyrillic); other characters unchanged.
std::string LowerCase(std::string_view utf8);
std::string UpperCase(std::string_view utf8);
char32_t LowerChar(char32_t c);
char32_t UpperChar(char32_t c);

// Case-insensitive tests (simple case folding).
bool SameTextI(std::string_view a, std::string_view b);
bool StartsTextI(std::string_view text, std::string_view prefix);
bool ContainsTextI(std::string_view text, std::string_view part);
// Byte position of the first case-insensitive occurrence, or npos.
std::size_t FindTextI(std::string_view text, std::string_view part);

// Replaces every occurrence of `from` with `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
