#pragma once
// The callback through which the readers report every value they meet.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

using TTagValue = std::variant<std::string, std::int64_t>;
using TOnTagValue = std::function<void(const std::string& name, const TTagValue& value)>;
