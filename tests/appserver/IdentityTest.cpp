// Identities a client sends (logins, company codes, aliases) with NULs,
// control characters or bytes that are not UTF-8, over real HTTP on the
// engine of this run: refused with 401 before the database sees them, and
// every answer and log line valid UTF-8 JSON.
#include <gtest/gtest.h>

#include "TestClient.h"
#include "TestServer.h"
#include "Utf8.h"

using namespace apptest;
using nlohmann::json;

namespace {

// One server serves the whole suite, so its log grows from test to test and a line has to be found
// by the id of its answer. Each test gets a client of its own.
class IdentityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer();
        server->addUser("ana", "clave-ana", {1});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { client = std::make_unique<TestClient>(server->port()); }

    // The answer is valid UTF-8 JSON with a text and an id, and the log line
    // of that id is there, valid too.
    static void expectCleanRefusal(const Reply& r, int status) {
        EXPECT_EQ(r.status, status) << r.raw;
        EXPECT_TRUE(appserver::isValidUtf8(r.raw)) << r.raw;
        // ASSERT returns from this helper only and not from the calling test, which goes on with
        // its next case. It also requires the helper to return void.
        ASSERT_TRUE(r.body.is_object()) << r.raw;
        EXPECT_FALSE(r.body.value("error", "").empty());
        // This is the whole log so far, with lines from earlier cases. All of them must be valid
        // before the id picks out the one for this answer.
        const std::string log = server->log();
        EXPECT_TRUE(logLinesValid(log));
        const json line = logLine(log, r.body.value("id", ""));
        ASSERT_TRUE(line.is_object()) << "no log line for " << r.raw;
        EXPECT_EQ(line.at("status"), status);
        // The logged user must be free of control characters even when the login that was sent had
        // some.
        EXPECT_FALSE(appserver::hasControlCharacters(line.at("user").get<std::string>()));
    }

    static TestServer* server;
    std::unique_ptr<TestClient> client;
};

TestServer* IdentityTest::server = nullptr;

TEST_F(IdentityTest, RefusesLoginsThatCannotBeIdentitiesWithTheRightPassword) {
    // std::string with an explicit length keeps the NUL: five bytes give a, n, a, NUL, x, while a
    // bare literal would stop at the valid login "ana". The overlong bytes C1 A1 would give 0x61,
    // the letter a, in a careless decoder, and so spell "ana" as well.
    const std::pair<const char*, std::string> logins[] = {
        {"NUL inside", std::string("ana\0x", 5)},
        {"NUL at the end", std::string("ana\0", 4)},
        {"a control character", "ana\x01"},
        {"DEL", "ana\x7F"},
        {"a C1 control", "ana\xC2\x85"},
        {"Latin-1 bytes", "an\xE1"},
        {"a lone byte", "ana\xFF"},
        {"an overlong form", "an\xC1\xA1"},
        {"a surrogate", "ana\xED\xA0\x80"},
        {"65 bytes", std::string(65, 'a')},
        {"empty", ""},
    };
    for (const auto& [what, login] : logins) {
        SCOPED_TRACE(what);
        // The password is the right one for ana, so a server that cut the login at the NUL or
        // decoded the overlong form would answer 200 here.
        const Reply r = client->signOnReply(login, "clave-ana", 1);
        expectCleanRefusal(r, 401);
        EXPECT_EQ(r.body.value("error", ""), "El nombre de usuario no es válido");
    }
    EXPECT_EQ(client->signOnReply("ana", "clave-ana", 1).status, 200);
}

TEST_F(IdentityTest, RefusesCompanyAndAliasHeadersThatCannotBeIdentities) {
    const std::string token = client->signOn("ana", "clave-ana", 1);
    struct Case {
        const char* what;
        std::string header, value;
        int status;
    };
    // Text that cannot be an identity gives 401, while "uno" is sound text that is not a number
    // and gives 400. Sixty-five digits are numeric but still get 401, so length counts as part of
    // being an identity.
    const Case cases[] = {
        {"company with a lone byte", "X-Company", "1\xFF", 401},
        {"company in Latin-1", "X-Company", "\xB9", 401},
        {"company of 65 digits", "X-Company", std::string(65, '1'), 401},
        {"company not a number", "X-Company", "uno", 400},
        {"alias with bad bytes", "X-Alias", "main\xC3", 401},
        {"alias with a control", "X-Alias", "main\x01", 400},  // the HTTP parser refuses it first
        {"server class with bad bytes", "X-Server-Guid", "{\xFF\xFE}", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> headers{
            {"Authorization", "Bearer " + token}, {"X-Server-Guid", client->serverGuid}, {"X-Company", "1"}};
        // Replaces one of the good headers, or adds X-Alias, which is not among them. Everything
        // else in the request stays valid, so the status comes from this header alone.
        headers[c.header] = c.value;
        for (const char* route : {"session", "methods/Generic"}) {
            SCOPED_TRACE(route);
            const Reply r = client->request("POST", std::string("/VGnGpiob.VGnGpiobDmr/") + route,
                                            R"({"args": [["VeriFyPathOnDataBase", 1], {"vt": "empty"}]})", headers);
            // Just the status and the answer are checked for each request; the log is checked
            // once, after all the cases.
            EXPECT_EQ(r.status, c.status) << r.raw;
            EXPECT_TRUE(appserver::isValidUtf8(r.raw)) << r.raw;
            EXPECT_TRUE(r.body.is_object()) << r.raw;
        }
    }
    EXPECT_TRUE(logLinesValid(server->log()));
    // The token from the start still works after all these refusals, so none of them ended the
    // session.
    EXPECT_EQ(client->generic(token, 1, json::array({"VeriFyPathOnDataBase", 1})).status, 200);
}

TEST_F(IdentityTest, BadBytesInABodyOrARouteAreNeverEchoedRaw) {
    const std::string token = client->signOn("ana", "clave-ana", 1);
    // The JSON is complete and its only fault is the byte FF inside a string, which can never
    // occur in UTF-8.
    const Reply body = client->post("methods/Generic", token, 1, "{\"args\": [[\"Veri\xFF\"], null]}");
    expectCleanRefusal(body, 400);
    const Reply provider = client->post("providers/SPrvdr\xFF", token, 1, "{}");
    expectCleanRefusal(provider, 404);
    // EF BF BD is U+FFFD, the replacement character. The error text carries it where the route had
    // FF, so the answer can mention the name and still be valid UTF-8.
    EXPECT_NE(provider.body.value("error", "").find("\xEF\xBF\xBD"), std::string::npos) << provider.raw;
}

}  // namespace
