#pragma once
#include <string>
#include <string_view>

namespace appserver {

// Appends `text` to `out` as a JSON string literal (quotes included), every
// byte that is not UTF-8 replaced by U+FFFD, so the result is always valid
// JSON. Used by the row writer, the error answers and the log lines, which
// build their JSON by hand for speed and so that no value can break them.
void appendJsonString(std::string& out, std::string_view text);

// Appends a double in the shortest form that reads back to the same value.
void appendJsonNumber(std::string& out, double value);

std::string jsonString(std::string_view text);

}  // namespace appserver
