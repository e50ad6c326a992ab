#pragma once
#include <string>
#include <string_view>

namespace appserver {

// Appends `text` to `out` as a JSON string literal (quotes included). Used by
// the row writer and the log lines, which build their JSON by hand for speed
// and so that no value can break the line.
void appendJsonString(std::string& out, std::string_view text);

// Appends a double in the shortest form that reads back to the same value.
void appendJsonNumber(std::string& out, double value);

std::string jsonString(std::string_view text);

}  // namespace appserver
