// Limits on what a request may hold, over real HTTP: beyond them a 400 with
// a plain Spanish text, the same connection served on, the server alive.
#include <gtest/gtest.h>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

// Wraps `inner` in `levels` pairs of brackets, so nested(2) gives [[1]]. The text is built by hand
// rather than with the JSON library, so even 100,000 levels cost no recursion here.
std::string nested(std::size_t levels, const std::string& inner = "1") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// Pastes `element` unchecked as JSON text into a command's argument. The outer object, the "args"
// array and the command's own array already make three levels, so nested(29) reaches 32 in all and
// nested(30) reaches 33.
std::string generic(const std::string& element) {
    return R"({"args": [["VeriFyPathOnDataBase", )" + element + R"(], {"vt": "empty"}]})";
}

TEST(LimitsTest, RefusesBodiesBeyondTheLimitsAndKeepsServingOnTheSameConnection) {
    // One MiB leaves room for the largest body below, so each refusal comes from the limit its
    // case names and not from the size of the body.
    TestServer server({.maxBodyBytes = 1024 * 1024});
    server.addUser("ana", "clave-ana", {1});
    TestClient client(server.port());
    const std::string token = client.signOn("ana", "clave-ana", 1);

    std::string objects;  // about 600 KB
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    objects += "1" + std::string(100000, '}');
    // Builds 20,000 zeros, twice the number named in the expected text. The last comma is
    // overwritten with the closing bracket, which keeps the array valid JSON.
    std::string many = "[";
    for (int i = 0; i < 20000; ++i) many += "0,";
    many.back() = ']';
    struct Case {
        const char* what;
        std::string route, body;
        const char* mentions;
    };
    const Case cases[] = {
        {"100,000 levels in a provider parameter", "providers/SPrvdrInfoBase",
         R"({"params": [{"name": "P_COD_EMPR", "value": )" + nested(100000) + "}]}", "niveles"},
        {"100,000 levels in a Generic element", "methods/Generic", generic(nested(100000)), "niveles"},
        {"100,000 levels of objects", "methods/Generic", generic(objects), "niveles"},
        {"one level too many", "methods/Generic", generic(nested(30)), "32 niveles"},
        {"too many elements", "methods/Generic", generic(many), "10000 elementos"},
        {"a string too long", "methods/Generic", generic("\"" + std::string(9000, 'x') + "\""), "8192 bytes"},
        {"a key too long", "providers/SPrvdrGnInfoEmpty", "{\"" + std::string(9000, 'k') + "\": 1}", "8192 bytes"},
        {"not JSON", "methods/Generic", R"({"args": [["VeriFyPathOnDataBase", 1])", "no es JSON válido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = client.post(c.route, token, 1, c.body);
        EXPECT_EQ(r.status, 400);
        // A missing "error" yields an empty text, in which no expected word can be found, so the
        // next check fails too.
        const std::string text = r.body.value("error", "");
        EXPECT_NE(text.find(c.mentions), std::string::npos) << r.raw.substr(0, 300);
        EXPECT_EQ(text.find("parse"), std::string::npos) << text;  // no parser's words for the client
        EXPECT_FALSE(r.body.value("id", "").empty());
    }
    // Right at the limit: served.
    const Reply deepest = client.post("methods/Generic", token, 1, generic(nested(29)));
    EXPECT_EQ(deepest.status, 200) << deepest.raw;
    EXPECT_EQ(client.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1})).body.at("result"), 0);
    EXPECT_EQ(client.connections(), 1);  // every refusal kept the connection
    EXPECT_TRUE(logLinesValid(server.log()));
}

TEST(LimitsTest, RefusesHeadersBeyondTheLimitAndServesTheNextConnection) {
    TestServer server;
    TestClient client(server.port());
    // A single header value of 20 KiB is enough to pass the limit on the headers.
    const Reply r = client.request("GET", "/health", "", {{"X-Relleno", std::string(20 * 1024, 'x')}});
    EXPECT_EQ(r.status, 400);
    EXPECT_NE(r.body.value("error", "").find("cabeceras"), std::string::npos) << r.raw;
    // The number of connections is not checked here, unlike in the test on bodies: what counts is
    // that the same client object gets an answer again.
    EXPECT_EQ(client.request("GET", "/health", "").status, 200);
    EXPECT_TRUE(logLinesValid(server.log()));
}

}  // namespace
