#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace appserver {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when
// the bytes there are not one: a stray continuation byte, a cut sequence, an
// overlong form, a surrogate or a code point beyond U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text);

bool isValidUtf8(std::string_view text);

// True when `text` (valid UTF-8) holds a C0 or C1 control character or DEL.
bool hasControlCharacters(std::string_view text);

// A client's text made safe to quote in an answer or a log line: every byte
// that is not valid UTF-8 and every control character becomes U+FFFD, and a
// text longer than `maxCharacters` is cut and ends in "…".
std::string printable(std::string_view text, std::size_t maxCharacters = 80);

}  // namespace appserver
