#include "JsonText.h"

#include <charconv>
#include <cmath>

#include "Utf8.h"

namespace appserver {

namespace {

// Which bytes go into a JSON string as they are: printable ASCII but for
// the quote and the backslash. Bytes from 0x80 on are checked as UTF-8.
struct PlainBytes {
    bool table[256];
    constexpr PlainBytes() : table() {
        for (int c = 0; c < 256; ++c) table[c] = c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    }
};
constexpr PlainBytes plainBytes;

bool plain(unsigned char c) { return plainBytes.table[c]; }

}  // namespace

// Runs of characters that need no escape are copied whole: the row writer
// spends most of its time here.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && plain(static_cast<unsigned char>(text[end]))) ++end;
        out.append(text.data() + at, end - at);
        if (end == text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[end]);
        if (c >= 0x80) {
            // Bytes that are not UTF-8 would make the whole text invalid
            // JSON: each becomes U+FFFD.
            const std::size_t n = utf8SequenceLength(text.substr(end));
            if (n) out.append(text.substr(end, n));
            else out += "\xEF\xBF\xBD";
            at = end + (n ? n : 1);
            continue;
        }
        at = end + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

}  // namespace appserver
