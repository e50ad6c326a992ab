/*
 * Walks text one UTF-8 sequence at a time to validate it, look for control characters or make it
 * printable. The three walkers share `utf8SequenceLength`, which does the validation, and step
 * forward by the length it returns; `decode` relies on that length and checks nothing itself.
 */
#include "Utf8.h"

namespace appserver {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Plain char may be signed; without the cast, bytes from 0x80 up would turn into huge values.
unsigned byteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

bool continuation(std::string_view text, std::size_t i) { return i < text.size() && (byteAt(text, i) & 0xC0) == 0x80; }

// The code point of a sequence already known to be well formed.
char32_t decode(std::string_view text, std::size_t length) {
    const unsigned lead = byteAt(text, 0);
    if (length == 1) return lead;
    // The mask drops the length bits of the lead byte, and each later byte adds six bits: C3 A9
    // gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (byteAt(text, i) & 0x3F);
    return cp;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::size_t utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    const unsigned lead = byteAt(text, 0);
    if (lead < 0x80) return 1;
    // The second byte's range depends on the lead byte (Unicode table 3-7):
    // that is what rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned low = 0x80, high = 0xBF;
    std::size_t length = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; they end in
    // the final return 0, as do stray continuation bytes and F5 and above.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else return 0;
    if (text.size() < length) return 0;
    const unsigned second = byteAt(text, 1);
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!continuation(text, i)) return 0;
    return length;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool hasControlCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text.substr(i));
        // Malformed bytes end the search with false, so this answer means something only for text
        // that `isValidUtf8` accepts.
        if (n == 0) return false;
        if (isControl(decode(text.substr(i), n))) return true;
        i += n;
    }
    return false;
}

std::string printable(std::string_view text, std::size_t maxCharacters) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        // Tested only while text remains, so a text of exactly the limit gets no ellipsis: with a
        // limit of 3, "abc" stays whole and "abcd" becomes "abc…".
        if (characters == maxCharacters) {
            out += "\xE2\x80\xA6";  // …
            break;
        }
        const std::size_t n = utf8SequenceLength(text.substr(i));
        if (n == 0 || isControl(decode(text.substr(i), n))) {
            out += replacement;
            // A control character is skipped whole, a malformed sequence one byte at a time: C2 85
            // gives one replacement, the cut sequence E2 82 gives two.
            i += n ? n : 1;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace appserver
