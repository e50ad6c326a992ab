// The server after its database went away and came back, over real HTTP:
// PostgreSQL restarted or the server's sessions ended by the database, a
// PostgreSQL that is down, a SQLite file moved away and back. At most the
// requests under way at that moment fail; the next ones are served, and a
// request that finds the database out of reach is a 503 that says when to
// try again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

const std::string base = "D:\\Docs\\Empresa1";
const std::string target = base + "\\Integracion";
const std::string run = "{C3C3C3C3-0000-4000-8000-00000000000C}";

// One of each kind of request the module makes, each on a pooled
// connection or one of its own (the index rows); the statuses they got.
std::vector<int> everyKindOfRequest(TestClient& client, std::string& token) {
    std::vector<int> statuses;
    const Reply signOn = client.signOnReply("ana", "clave-ana", 1);
    statuses.push_back(signOn.status);
    if (signOn.status == 200) token = signOn.body.at("token").get<std::string>();
    statuses.push_back(client.infoBase(token, 1, "20240101", "20241231").status);
    statuses.push_back(client.provider(token, 1, "SPrvdrGnInfoEmpty", params(1, "20240101", "20241231")).status);
    statuses.push_back(client.generic(token, 1, json::array({"CleanFilesOnTargetPath", target, run})).status);
    statuses.push_back(client.generic(token, 1, json::array({"ReleaseTargetPath", target, run})).status);
    return statuses;
}

// After the database came back: the first request may still meet a
// connection that was under way, and answer 503; every later one is served.
void servedAgain(TestClient& client, std::string& token) {
    std::vector<int> first = everyKindOfRequest(client, token);
    const auto unavailable = std::count(first.begin(), first.end(), 503);
    EXPECT_LE(unavailable, 1);
    for (int status : first) EXPECT_TRUE(status == 200 || status == 503) << status;
    for (int round = 0; round < 3; ++round)
        for (int status : everyKindOfRequest(client, token)) EXPECT_EQ(status, 200);
}

void expectUnavailable(const Reply& r) {
    EXPECT_EQ(r.status, 503) << r.raw;
    EXPECT_EQ(r.header("Retry-After"), "1");
    EXPECT_EQ(r.body.value("error", ""), "La base de datos no está disponible; intente de nuevo");
    EXPECT_FALSE(r.body.value("id", "").empty());
}

class RecoveryTest : public ::testing::Test {
protected:
    static void addAna(TestServer& server) { server.addUser("ana", "clave-ana", {1}); }
};

TEST_F(RecoveryTest, SessionsEndedByPostgresAreReplacedAtTheNextRequest) {
    if (!usingPostgres()) GTEST_SKIP() << "PostgreSQL only";
    TestServer server({.seedDocuments = 20});
    addAna(server);
    TestClient client(server.port());
    std::string token;
    for (int status : everyKindOfRequest(client, token)) ASSERT_EQ(status, 200);

    // Every session of this server but the test's own administration one.
    soci::session& admin = server.sql();
    int own = 0;
    admin << "SELECT pg_backend_pid()", soci::into(own);
    admin << "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = :a AND pid <> :p",
        soci::use(server.applicationName()), soci::use(own);
    for (int left = 1, tries = 0; left > 0 && tries < 500; ++tries) {
        admin << "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = :a AND pid <> :p",
            soci::use(server.applicationName()), soci::use(own), soci::into(left);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    servedAgain(client, token);
}

// A cluster of the test's own, since the suites of the run share theirs.
class OwnCluster {
public:
    OwnCluster()
        : dir_(fs::temp_directory_path() / ("appserver-pgr-" + std::to_string(::getpid()))),
          port_(std::to_string(50000 + ::getpid() % 10000)) {
        run("start");
    }
    ~OwnCluster() { run("stop", false); }
    std::string connection() const {
        return "host=" + dir_.string() + " port=" + port_ + " user=postgres dbname=postgres";
    }
    void run(const std::string& command, bool check = true) const {
        const std::string line = std::string(PG_CLUSTER) + " " + command + " '" + dir_.string() + "' " + port_;
        const int rc = std::system(line.c_str());
        if (check && rc != 0) throw std::runtime_error(line + " failed");
    }

private:
    fs::path dir_;
    std::string port_;
};

TEST_F(RecoveryTest, APostgresRestartedOrDownIsServedAgainOnceBackAndAnswered503Meanwhile) {
    if (!usingPostgres()) GTEST_SKIP() << "PostgreSQL only";
    OwnCluster cluster;
    TestServer server({.seedDocuments = 20, .postgres = cluster.connection()});
    addAna(server);
    TestClient client(server.port());
    std::string token;
    for (int status : everyKindOfRequest(client, token)) ASSERT_EQ(status, 200);

    cluster.run("restart");
    servedAgain(client, token);

    cluster.run("halt");
    expectUnavailable(client.signOnReply("ana", "clave-ana", 1));
    expectUnavailable(client.infoBase(token, 1, "20240101", "20241231"));
    expectUnavailable(client.provider(token, 1, "SPrvdrGnInfoEmpty", params(1, "20240101", "20241231")));
    expectUnavailable(client.generic(token, 1, json::array({"CleanFilesOnTargetPath", target, run})));
    cluster.run("resume");
    servedAgain(client, token);
}

TEST_F(RecoveryTest, ASqliteFileMovedAwayAndBackIsServedAgain) {
    if (usingPostgres()) GTEST_SKIP() << "SQLite only";
    TestServer server({.seedDocuments = 20});
    addAna(server);
    TestClient client(server.port());
    std::string token;
    for (int status : everyKindOfRequest(client, token)) ASSERT_EQ(status, 200);

    const fs::path file = server.config().alias("main").connection;
    fs::rename(file, file.string() + ".aparte");
    // Pooled connections, the streamed answers' too, read the file they opened.
    for (int status : everyKindOfRequest(client, token)) EXPECT_TRUE(status == 200 || status == 503) << status;
    fs::rename(file.string() + ".aparte", file);
    for (int round = 0; round < 3; ++round)
        for (int status : everyKindOfRequest(client, token)) EXPECT_EQ(status, 200);
}

}  // namespace
