#pragma once
// Reading one line of a JSON IPC peer (mpv): a flat object whose members are
// kept as raw value texts, plus helpers to read a number, flag or string value,
// and writing a command line. The peer is another process: every read is
// bounded by the line, nesting is limited, and a malformed line yields nothing.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Deepest nesting of arrays/objects inside a member value that is skipped over.
inline constexpr int kJsonMaxDepth = 32;
// Longest line read from a peer; longer lines are dropped.
inline constexpr std::size_t kJsonMaxLine = 1 << 20;

// The members of a top-level object: key -> raw JSON value text. Nullopt when
// the line is not exactly one object (trailing spaces allowed).
std::optional<std::map<std::string, std::string>> ParseJsonObject(std::string_view line);

// A raw value as number / flag / string; nullopt when it is of another type.
std::optional<double> JsonNumber(std::string_view raw);
std::optional<bool> JsonFlag(std::string_view raw);
std::optional<std::string> JsonString(std::string_view raw);

// A JSON string literal for `text` (UTF-8 kept, quotes, backslashes and control
// characters escaped).
std::string JsonQuote(std::string_view text);

// {"command":[...],"request_id":id} followed by a newline.
std::string JsonCommandLine(const std::vector<std::string>& args, long long requestId);
