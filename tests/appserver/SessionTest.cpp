// Sign-on, tokens and rights over real HTTP.
#include <gtest/gtest.h>
#include <sodium.h>

#include "ChildProcess.h"
#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

// One server serves the whole suite, while each test gets a client of its own. Users, rights and
// passwords changed by one test therefore stay changed for the tests after it.
class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer();
        // The space and the non-ASCII letters in this password take the Basic credentials through
        // more than plain ASCII.
        server->addUser("ana", "clave ña ü", {1});
        server->addUser("beto", "clave-beto", {2});
        server->addUser("dora", "clave-dora", {1, 2});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { client = std::make_unique<TestClient>(server->port()); }

    // The company goes out twice, in the X-Company header and as the argument of the call, so both
    // agree and the status depends on the token and its rights.
    int verifyStatus(const std::string& token, int company) {
        return client->generic(token, company, json::array({"VeriFyPathOnDataBase", company})).status;
    }

    static TestServer* server;
    std::unique_ptr<TestClient> client;
};

TestServer* SessionTest::server = nullptr;

TEST_F(SessionTest, SignOnHandsOutAnExpiringTokenAndNeverLogsThePassword) {
    const Reply r = client->signOnReply("ana", "clave ña ü", 1);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_FALSE(r.body.at("token").get<std::string>().empty());
    EXPECT_EQ(r.body.at("expires").get<std::string>().size(), 20u);  // 2024-03-05T14:30:07Z
    EXPECT_EQ(verifyStatus(r.body.at("token"), 1), 200);
    // Read after both the sign-on and a call with the token, so the search for the password covers
    // the log lines of both.
    const std::string log = server->log();
    EXPECT_NE(log.find("\"user\":\"ana\""), std::string::npos);
    EXPECT_EQ(log.find("clave ña"), std::string::npos);
}

TEST_F(SessionTest, RefusesWrongCredentialsWithSpanishTexts) {
    struct Case {
        const char* login;
        const char* password;
        int company;
        int status;
    };
    // An unknown login gets the same 401 as a wrong password, even with a password that is right
    // for ana. Only correct credentials get as far as the 403 for the company.
    const Case cases[] = {
        {"ana", "otra", 1, 401},
        {"ana", "", 1, 401},
        {"nadie", "clave ña ü", 1, 401},
        {"ana", "clave ña ü", 2, 403},  // right password, no right to company 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + "/" + c.password);
        const Reply r = client->signOnReply(c.login, c.password, c.company);
        EXPECT_EQ(r.status, c.status);
        // A missing "error" member counts as empty and fails here; a body that is no JSON object
        // makes `value` throw, which fails the test too.
        EXPECT_FALSE(r.body.value("error", "").empty()) << r.raw;
    }
    EXPECT_EQ(client->signOnReply("ana", "otra", 1).body.at("error"), "Usuario o contraseña incorrectos");
    // Built by hand because `signOnReply` always adds an Authorization header, which has to be
    // absent here.
    const Reply noBasic = client->request("POST", "/VGnGpiob.VGnGpiobDmr/session", "",
                                          {{"X-Server-Guid", client->serverGuid}, {"X-Company", "1"}});
    EXPECT_EQ(noBasic.status, 401);
}

TEST_F(SessionTest, RefusesForgedAlteredForeignAndExpiredTokens) {
    const std::string good = client->signOn("ana", "clave ña ü", 1);
    // The dot separates the claims from the signature; the altered and the unsigned token below
    // are cut at this position.
    const auto dot = good.find('.');
    std::string flipped = good;
    // Choosing between two letters makes the text differ whatever it ended in: a final 'A' becomes
    // 'B', anything else becomes 'A'.
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';

    // The same claims for company 2, keeping the signature of the original.
    appserver::TokenSigner signer = server->signer();
    const std::string other =
        signer.issue({"ana", 2, "main", std::chrono::system_clock::now() + std::chrono::hours(1), ""});
    // The first part stops before its dot and the second starts with one, so exactly one separator
    // remains: "BBB.222" and "AAA.111" give "BBB.111".
    const std::string altered = other.substr(0, other.find('.')) + good.substr(dot);

    // A random key signs claims that ask for the company ana does have, so the signature is what
    // has to give this token away.
    appserver::TokenSigner::Key foreignKey{};
    randombytes_buf(foreignKey.data(), foreignKey.size());
    const std::string foreign =
        appserver::TokenSigner(foreignKey)
            .issue({"ana", 1, "main", std::chrono::system_clock::now() + std::chrono::hours(1), ""});
    // An expiry one second in the past spares the test from waiting for a token to run out.
    const std::string expired =
        signer.issue({"ana", 1, "main", std::chrono::system_clock::now() - std::chrono::seconds(1), ""});

    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "abc"},
        {"empty", ""},
        {"flipped signature", flipped},
        {"altered claims", altered},
        {"other key", foreign},
        {"expired", expired},
        {"no signature", good.substr(0, dot)},
    };
    for (const auto& [what, token] : cases) {
        SCOPED_TRACE(what);
        // Company 1 is asked for even with the altered token, whose claims name company 2. The
        // answer must still be 401 and not the 403 of a company mismatch, so the signature has to
        // be judged first.
        const Reply r = client->generic(token, 1, json::array({"VeriFyPathOnDataBase", 1}));
        EXPECT_EQ(r.status, 401);
        EXPECT_FALSE(r.body.value("error", "").empty());
    }
    // Expiry is told apart from the other refusals by its text, since the status is 401 for all of
    // them.
    EXPECT_NE(client->generic(expired, 1, json::array({"VeriFyPathOnDataBase", 1}))
                  .body.at("error")
                  .get<std::string>()
                  .find("expirado"),
              std::string::npos);
    const Reply noToken = client->request("POST", "/VGnGpiob.VGnGpiobDmr/methods/Generic", "{}",
                                          {{"X-Server-Guid", client->serverGuid}, {"X-Company", "1"}});
    EXPECT_EQ(noToken.status, 401);
    // The genuine token still works after all the refusals, so they neither ended it nor were
    // caused by a server that refuses everything.
    EXPECT_EQ(verifyStatus(good, 1), 200);
}

TEST_F(SessionTest, ChecksTheRightToTheCompanyOnEveryRequest) {
    const std::string dora = client->signOn("dora", "clave-dora", 2);
    EXPECT_EQ(verifyStatus(dora, 2), 200);
    // The token names company 2; it does not open company 1 although dora has that right.
    EXPECT_EQ(verifyStatus(dora, 1), 403);

    // The token was accepted for company 2 just before, so the 403 that follows shows the right
    // being looked up per request and not taken from the token. Dora stays without company 2 for
    // the rest of the suite.
    server->revoke("dora", 2);
    const Reply r = client->generic(dora, 2, json::array({"VeriFyPathOnDataBase", 2}));
    EXPECT_EQ(r.status, 403);
    EXPECT_NE(r.body.at("error").get<std::string>().find("no tiene derecho"), std::string::npos);
    // The provider route and a new sign-on must refuse as the method route does.
    EXPECT_EQ(client->infoBase(dora, 2, "20240101", "20241231").status, 403);
    EXPECT_EQ(client->signOnReply("dora", "clave-dora", 2).status, 403);
}

TEST_F(SessionTest, ANewPasswordOrARemovedUserEndsEarlierTokensAtOnce) {
    // These two users belong to this test, so that changing a password and removing a user leaves
    // the suite's shared ana, beto and dora alone.
    server->addUser("elena", "clave-vieja", {1});
    server->addUser("fabio", "clave-fabio", {1});
    const std::string config = (server->dir() / "appserver.json").string();
    const std::string elena = client->signOn("elena", "clave-vieja", 1);
    const std::string fabio = client->signOn("fabio", "clave-fabio", 1);
    // Proves the token good beforehand; otherwise the 401 below could have another cause than the
    // new password.
    ASSERT_EQ(verifyStatus(elena, 1), 200);

    // The change is made by a separate program run on the server's configuration file while the
    // server keeps running, so the server has to notice it without a restart.
    ASSERT_EQ(runProgram({APPSERVER_BINARY, "user", "passwd", "elena", "--config", config},
                         {{"APPSERVER_PASSWORD", "clave-nueva"}}),
              0);
    const Reply refused = client->generic(elena, 1, json::array({"VeriFyPathOnDataBase", 1}));
    EXPECT_EQ(refused.status, 401);
    EXPECT_NE(refused.body.value("error", "").find("ya no es válida"), std::string::npos) << refused.raw;
    EXPECT_EQ(client->signOnReply("elena", "clave-vieja", 1).status, 401);
    // Signing on again with the new password gives a token that works: the change ends earlier
    // tokens, not the account.
    EXPECT_EQ(verifyStatus(client->signOn("elena", "clave-nueva", 1), 1), 200);

    ASSERT_EQ(runProgram({APPSERVER_BINARY, "user", "remove", "fabio", "--config", config}), 0);
    // A removed user gets 401, unlike dora's lost right, which gave 403: here the identity itself
    // no longer holds.
    EXPECT_EQ(verifyStatus(fabio, 1), 401);
    EXPECT_EQ(client->infoBase(fabio, 1, "20240101", "20241231").status, 401);
    EXPECT_EQ(client->signOnReply("fabio", "clave-fabio", 1).status, 401);
    // Nobody called nadie was ever added, so both commands must report failure through their exit
    // code.
    EXPECT_NE(runProgram({APPSERVER_BINARY, "user", "passwd", "nadie", "--config", config}, {}, "x\n"), 0);
    EXPECT_NE(runProgram({APPSERVER_BINARY, "user", "remove", "nadie", "--config", config}), 0);
}

TEST_F(SessionTest, AnswersUnknownServerClassAliasAndRoutesWith404) {
    // Token, user and company are all valid, so each 404 below comes from the one part of the
    // request that was changed.
    const std::string token = client->signOn("beto", "clave-beto", 2);
    TestClient wrongName(server->port());
    wrongName.serverName = "VGnGpiob.Otro";
    EXPECT_EQ(wrongName.generic(token, 2, json::array({"VeriFyPathOnDataBase", 2})).status, 404);
    TestClient wrongGuid(server->port());
    wrongGuid.serverGuid = "{00000000-0000-0000-0000-000000000000}";
    EXPECT_EQ(wrongGuid.generic(token, 2, json::array({"VeriFyPathOnDataBase", 2})).status, 404);
    // The same GUID in lower case must be accepted, so letter case may not matter in the
    // comparison.
    TestClient lowerGuid(server->port());
    lowerGuid.serverGuid = "{8810c981-1999-45b2-906a-0d762e45f9d7}";
    EXPECT_EQ(lowerGuid.generic(token, 2, json::array({"VeriFyPathOnDataBase", 2})).status, 200);
    TestClient otherAlias(server->port());
    otherAlias.alias = "contable";
    EXPECT_EQ(otherAlias.signOnReply("beto", "clave-beto", 2).status, 404);
    // The token was issued to a client that sent no alias, yet it works when "main" is named, so
    // leaving the alias out and naming "main" reach the same place.
    TestClient namedAlias(server->port());
    namedAlias.alias = "main";
    EXPECT_EQ(namedAlias.generic(token, 2, json::array({"VeriFyPathOnDataBase", 2})).status, 200);
    EXPECT_EQ(client->post("methods/Otro", token, 2, R"({"args":[]})").status, 404);
    EXPECT_EQ(client->post("otra/cosa", token, 2, "{}").status, 404);
    // A company that is not a number gives 400. The request carries no credentials either, so the
    // header has to be rejected before their absence would give 401.
    EXPECT_EQ(client
                  ->request("POST", "/VGnGpiob.VGnGpiobDmr/session", "",
                            {{"X-Server-Guid", client->serverGuid}, {"X-Company", "dos"}})
                  .status,
              400);
}

}  // namespace
