// How the server frames requests over real HTTP: a Transfer-Encoding it
// cannot trust is refused with the connection, a chunked body's trailer
// fields never count as headers, and HEAD is answered with headers only.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

// Drives a real server with hand-written request bytes and judges it by what comes back on the
// connection. Each test assembles its bytes with `post` and `chunked`, or by hand for HEAD, sends
// them through `rawExchange`, then reads the first status with `status` and the number of replies
// with `answers`. Counting matters because a second request follows the first in most exchanges,
// and whether it gets an answer shows where the server thought the first one ended. `SetUp` must
// have signed on first, since `auth` reads the token it stores.
const std::string route = "/VGnGpiob.VGnGpiobDmr/methods/Generic";
const std::string identity = "X-Server-Guid: {8810C981-1999-45B2-906A-0D762E45F9D7}\r\n";
const std::string body = R"({"args":[["VeriFyPathOnDataBase",1],{"vt":"empty"}]})";

// Puts the whole text in one chunk: the 52 bytes of `body` give the size line "34", in
// hexadecimal. Each trailer field must bring its own line break, because the last one written here
// is the empty line that ends the message.
std::string chunked(const std::string& text, const std::string& trailer = "") {
    std::ostringstream out;
    out << std::hex << text.size() << "\r\n" << text << "\r\n0\r\n" << trailer << "\r\n";
    return out.str();
}

// How many answers a stream of bytes from the server holds.
std::size_t answers(const std::string& stream) {
    std::size_t n = 0;
    for (std::size_t at = stream.find("HTTP/1."); at != std::string::npos; at = stream.find("HTTP/1.", at + 1)) ++n;
    return n;
}

// In "HTTP/1.1 200" the code starts at offset 9 and ends at 12. A shorter stream, such as an empty
// one, gives 0, so the expectation fails with a message instead of `substr` or `stoi` throwing.
int status(const std::string& stream) { return stream.size() >= 12 ? std::stoi(stream.substr(9, 3)) : 0; }

class FramingTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.addUser("ana", "clave-ana", {1});
        TestClient client(server_.port());
        token_ = client.signOn("ana", "clave-ana", 1);
    }
    // Adds no framing header, so the caller chooses Content-Length or Transfer-Encoding. `headers`
    // must end with a line break, as Content-Type follows it directly.
    std::string post(const std::string& version, const std::string& headers, const std::string& payload) {
        return "POST " + route + " HTTP/" + version + "\r\nHost: 127.0.0.1\r\n" + identity + headers +
               "Content-Type: application/json\r\n\r\n" + payload;
    }
    std::string auth() const { return "Authorization: Bearer " + token_ + "\r\nX-Company: 1\r\n"; }

    TestServer server_;
    std::string token_;
};

// Each request carries a second one after its body, as a smuggler would:
// the server answers 400 once and reads nothing more of the connection.
TEST_F(FramingTest, RefusesAnyTransferEncodingButALoneFinalChunkedAndCloses) {
    // A complete request in itself: a server that went on reading would answer it, and the count
    // would be 2.
    const std::string smuggled = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The length is right for the plain body, so a server that ignored Transfer-Encoding would
    // find nothing amiss.
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    const struct {
        const char* name;
        std::string version, headers, payload;
    } cases[] = {
        {"chunked, identity", "1.1", "Transfer-Encoding: chunked, identity\r\n" + length, body},
        {"xchunked", "1.1", "Transfer-Encoding: xchunked\r\n" + length, body},
        {"identity and a length", "1.1", "Transfer-Encoding: identity\r\n" + length, body},
        {"chunked and a length", "1.1", "Transfer-Encoding: chunked\r\n" + length, chunked(body)},
        {"chunked twice", "1.1", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunked(body)},
        {"gzip, chunked", "1.1", "Transfer-Encoding: gzip, chunked\r\n", chunked(body)},
        {"chunked in HTTP/1.0", "1.0", "Transfer-Encoding: chunked\r\n", chunked(body)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer =
            rawExchange(server_.port(), post(c.version, auth() + c.headers, c.payload + smuggled));
        EXPECT_EQ(status(answer), 400) << answer;
        EXPECT_EQ(answers(answer), 1u) << answer;
    }
    // A lone chunked is served, and the connection with it.
    const std::string served =
        rawExchange(server_.port(), post("1.1", auth() + "Transfer-Encoding: chunked\r\n", chunked(body)) +
                                        "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // `status` sees only the first answer; the count of 2 shows that the request after the chunked
    // body was answered too.
    EXPECT_EQ(status(served), 200) << served;
    EXPECT_EQ(answers(served), 2u) << served;
}

TEST_F(FramingTest, FieldsOfAChunkedTrailerNeverCountAsHeaders) {
    const std::string close = "Connection: close\r\nTransfer-Encoding: chunked\r\n";
    const std::string inHeaders = rawExchange(server_.port(), post("1.1", auth() + close, chunked(body)));
    EXPECT_EQ(status(inHeaders), 200) << inHeaders;
    // Kept apart from `auth()` so that the token and the company can each be moved to the trailer
    // alone.
    const std::string authorization = "Authorization: Bearer " + token_ + "\r\n";
    const std::string tokenInTrailer =
        rawExchange(server_.port(), post("1.1", "X-Company: 1\r\n" + close, chunked(body, authorization)));
    EXPECT_EQ(status(tokenInTrailer), 401) << tokenInTrailer;
    const std::string companyInTrailer =
        rawExchange(server_.port(), post("1.1", authorization + close, chunked(body, "X-Company: 1\r\n")));
    // Only success is ruled out here; the exact refusal code is left open.
    EXPECT_NE(status(companyInTrailer), 200) << companyInTrailer;
}

TEST_F(FramingTest, HeadIsAnsweredWithHeadersOnly) {
    for (const std::string& target : {std::string("/health"), route}) {
        SCOPED_TRACE(target);
        // The next answer on the connection must follow the headers at once.
        const std::string answer =
            rawExchange(server_.port(), "HEAD " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth() +
                                            "\r\nGET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        // Must stop the test on failure, since the offsets below assume a second answer.
        ASSERT_EQ(answers(answer), 2u) << answer;
        const std::size_t end = answer.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos);
        // Skipping the four bytes of the empty line must land on the next status line; a body sent
        // for HEAD would stand there instead.
        EXPECT_EQ(answer.compare(end + 4, 9, "HTTP/1.1 "), 0) << answer;
        EXPECT_EQ(status(answer.substr(end + 4)), 200) << answer;
        EXPECT_EQ(answer.find("\"error\""), std::string::npos) << answer;
    }
}

}  // namespace
