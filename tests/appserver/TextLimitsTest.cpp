// The checks of client texts and bodies, case by case: UTF-8, what may be
// shown, identities, and JSON bodies within their limits.
#include <gtest/gtest.h>

#include "HttpError.h"
#include "Identity.h"
#include "JsonText.h"
#include "RequestLimits.h"
#include "Utf8.h"

using namespace appserver;
using nlohmann::json;

namespace {

TEST(Utf8Test, TellsWellFormedTextFromEveryKindOfBadByte) {
    struct Case {
        const char* what;
        std::string text;
        bool valid;
    };
    // The refused sequences sit just past a rule: C0 AF and E0 80 AF would both decode to "/" in
    // more bytes than it needs, ED A0 80 to U+D800, and F4 90 80 80 to U+110000, one past the last
    // code point. The text with a NUL needs its length given, or the string would end at "a".
    const Case cases[] = {
        {"ascii", "ana", true},
        {"accents and ñ", "Peña Ñúñez", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"last code point", "\xF4\x8F\xBF\xBF", true},
        {"NUL is UTF-8", std::string("a\0b", 3), true},
        {"Latin-1 byte", "ni\xF1o", false},
        {"stray continuation", "\x80", false},
        {"cut sequence", "\xC3", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"0xFF", "\xFF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
        // Whatever the bytes, the JSON text written for them reads back, and
        // a valid text reads back as itself.
        const json back = json::parse(jsonString(c.text));
        // EF BF BD is U+FFFD, the replacement character, which must appear where a bad byte stood.
        if (c.valid) EXPECT_EQ(back.get<std::string>(), c.text);
        else EXPECT_NE(back.get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
    }
}

TEST(Utf8Test, PrintableReplacesControlsAndBadBytesAndCutsLongTexts) {
    EXPECT_EQ(printable(std::string("ana\0x", 5)), "ana\xEF\xBF\xBDx");
    // C2 85 is one control character, U+0085, in two bytes, so it gives one mark: three marks in
    // all for the four bytes between "a" and "z".
    EXPECT_EQ(printable("a\x01\x7F\xC2\x85z"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_EQ(printable("ni\xF1o"), "ni\xEF\xBF\xBDo");
    // The limit counts characters, not bytes: "Peñ" is three characters in four bytes. The
    // ellipsis comes on top of the limit.
    EXPECT_EQ(printable("Peñas", 3), "Peñ\xE2\x80\xA6");
    // Exactly at the limit nothing is cut, though the text takes five bytes.
    EXPECT_EQ(printable("Peña", 4), "Peña");
}

TEST(IdentityCheckTest, AcceptsOnlyShortPrintableUtf8) {
    const std::pair<std::string, bool> cases[] = {
        {"ana", true},
        {"josé.peña", true},
        {std::string(64, 'a'), true},
        {"", false},
        {std::string(65, 'a'), false},
        {std::string("ana\0x", 5), false},
        {"ana\t", false},
        {"ana\x7F", false},
        {"ana\xC2\x85", false},
        {"ni\xF1o", false},
        {"\xC0\xAF", false},
    };
    for (const auto& [text, valid] : cases) {
        // The trace goes through `printable` because some of these texts hold control or malformed
        // bytes.
        SCOPED_TRACE(printable(text));
        EXPECT_EQ(isValidIdentity(text), valid);
    }
    EXPECT_EQ(companyCode("7"), 7);
    // The whole text must be a number, so "1 " gets 400 despite its digit. Bytes that an identity
    // may not hold get 401 instead, even after a valid digit.
    const std::pair<std::string, int> companies[] = {
        {"", 400}, {"dos", 400}, {"1 ", 400}, {"1\xFF", 401}, {std::string("1\0", 2), 401}};
    for (const auto& [text, status] : companies) {
        SCOPED_TRACE(printable(text));
        try {
            companyCode(text);
            // Without this, a call that returns instead of throwing would pass unnoticed. It does
            // not end the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.status(), status);
        }
    }
}

TEST(RequestLimitsTest, RefusesBodiesBeyondEachLimitWithAPlainText) {
    // Small limits let most cases below exceed one of them by exactly one.
    const RequestLimits limits{.maxJsonDepth = 4, .maxJsonElements = 10, .maxJsonStringBytes = 8};
    struct Case {
        const char* what;
        std::string body;
        const char* mentions;
    };
    // The array counts as an element itself, so ten numbers make eleven. Keys are held to the same
    // byte limit as string values. The word expected in each message tells which check refused the
    // body.
    const Case refused[] = {
        {"five levels", "[[[[[]]]]]", "niveles"},
        {"five levels of objects", R"({"a":{"a":{"a":{"a":{}}}}})", "niveles"},
        {"100,000 levels", std::string(100000, '[') + std::string(100000, ']'), "niveles"},
        {"eleven elements", "[1,2,3,4,5,6,7,8,9,10]", "elementos"},
        {"a long string", R"(["123456789"])", "bytes"},
        {"a long key", R"({"123456789":1})", "bytes"},
        {"not JSON", "{\"a\":", "JSON"},
        {"bad UTF-8 in a string", "[\"\xFF\"]", "JSON"},
        {"a lone surrogate", R"(["\ud800"])", "JSON"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            parseJsonBody(c.body, limits);
            ADD_FAILURE() << "accepted";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.status(), 400);
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            // The parser's own words stay out of the text, in the detail.
            EXPECT_EQ(std::string(e.what()).find("parse"), std::string::npos) << e.what();
        }
    }
    // These bodies sit exactly on the limits and must pass: four levels, ten elements (nine
    // numbers and their array), and a key and a value of eight bytes each.
    EXPECT_EQ(parseJsonBody("[[[[]]]]", limits), json::parse("[[[[]]]]"));
    EXPECT_EQ(parseJsonBody("[1,2,3,4,5,6,7,8,9]", limits).size(), 9u);
    EXPECT_EQ(parseJsonBody(R"({"12345678":"12345678"})", limits).size(), 1u);
    // An empty body is not JSON, yet it is accepted and read as an object without members.
    EXPECT_EQ(parseJsonBody("", limits), json::object());
}

}  // namespace
