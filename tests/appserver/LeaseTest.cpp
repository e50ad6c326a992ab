// The target-folder lease of an integration run over real HTTP: the second
// run of a company is refused while the first one holds the folder, the
// first one's copies go on, and a run that released its folder, or whose
// idle lease another run took, can copy no more. Several servers on one
// database honour each other's leases.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

// Commands name folders by these Windows paths, while the files lie under the company's storage
// root: target is the Integracion folder there, the one copied() looks in.
const std::string base = "D:\\Docs\\Empresa1";
const std::string target = base + "\\Integracion";
const std::string runA = "{A1A1A1A1-0000-4000-8000-00000000000A}";
const std::string runB = "{B2B2B2B2-0000-4000-8000-00000000000B}";

// The folders are made first because opening a file for writing does not create them.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// All three commands put the run id last. The test of malformed ids depends on this, as it
// overwrites the last element of each.
json clean(const std::string& run) { return json::array({"CleanFilesOnTargetPath", target, run}); }
json copy(const std::string& name, const std::string& run) {
    return json::array({"CopyFilesOnTargetPath", target, base + "\\DOCS\\" + name, target + "\\" + name, run});
}
json release(const std::string& run) { return json::array({"ReleaseTargetPath", target, run}); }

// One user's connection to one server.
struct Caller {
    // Must stay before token, whose initialiser signs on through it.
    TestClient client;
    std::string token;
    Caller(unsigned short port, const std::string& login, const std::string& password)
        : client(port), token(client.signOn(login, password, 1)) {}
    // Gives the command's result code and the reply array: name, success flag, message and the
    // side at fault. A refused command still travels as HTTP 200, so the tests look at the flag
    // (second[1]) and not at the HTTP status.
    std::pair<int, json> operator()(const json& request) {
        const Reply r = client.generic(token, 1, request);
        EXPECT_EQ(r.status, 200) << r.raw;
        return {r.body.at("result").get<int>(), r.body.at("args").at(1)};
    }
};

class LeaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer({.seedDocuments = 10});
        server->addUser("ana", "clave-ana", {1});
        server->addUser("eva", "clave-eva", {1});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        store = server->storageRoot(1);
        // Written again for each test, because TearDown removes the folder.
        for (const char* name : {"uno.pdf", "dos.pdf", "tres.pdf"}) writeFile(store / "DOCS" / name, name);
        ana = std::make_unique<Caller>(server->port(), "ana", "clave-ana");
        eva = std::make_unique<Caller>(server->port(), "eva", "clave-eva");
    }
    void TearDown() override {
        // The server outlives the test, so a lease left in the table would make the next test's
        // first cleaning fail.
        server->sql() << "DELETE FROM target_leases";
        fs::remove_all(store / "Integracion");
        fs::remove_all(store / "DOCS");
    }
    bool copied(const std::string& name) { return fs::exists(store / "Integracion" / name); }

    // A configuration for another server on the same database, read back
    // from its file as a server would read it.
    appserver::AppConfig anotherServer(const std::string& leaseIdleMinutes) {
        appserver::AppConfig c = server->config();
        // The copy gets a file of its own, named after its idle time, so saving it leaves the
        // running server's configuration alone.
        c.file = server->dir() / ("otro-" + leaseIdleMinutes + ".json");
        c.save();
        nlohmann::json j;
        // The temporary stream closes at the end of the statement, before the same file is written
        // again with the new idle time.
        std::ifstream(c.file) >> j;
        j["lease_idle_minutes"] = std::stod(leaseIdleMinutes);
        std::ofstream(c.file) << j.dump();
        return appserver::AppConfig::load(c.file);
    }

    static TestServer* server;
    fs::path store;
    std::unique_ptr<Caller> ana, eva;
};

TestServer* LeaseTest::server = nullptr;

// Backslashes are special in a regex, so each one in target is doubled and D:\Docs matches
// literally. The parentheses are escaped as well, and the start time is matched only by its form
// because it changes with each run.
const std::regex heldByAna("La carpeta " + std::regex_replace(target, std::regex(R"(\\)"), R"(\\)") +
                           R"( está en uso por otra integración \(usuario ana, desde \d\d:\d\d\))");

TEST_F(LeaseTest, ASecondRunIsRefusedWhileTheFirstOneHoldsTheFolderAndTheFirstOnesCopiesGoOn) {
    EXPECT_EQ((*ana)(clean(runA)).second[1], true);
    EXPECT_EQ((*ana)(copy("uno.pdf", runA)).second,
              json::array({"CopyFilesOnTargetPath", true, "Documento copiado en " + target + "\\uno.pdf", ""}));

    // Being refused by a lease is a normal outcome: the result code is still 0 and only the flag
    // is false.
    const auto [status, refused] = (*eva)(clean(runB));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(refused[1], false);
    EXPECT_TRUE(std::regex_match(refused[2].get<std::string>(), heldByAna)) << refused.dump();
    EXPECT_EQ(refused[3], "destino");
    EXPECT_TRUE(copied("uno.pdf")) << "the refused run cleaned nothing";
    // The copy is refused too, so a run that ignored its failed cleaning could not write into the
    // folder. Here the side at fault is "servidor", where the cleaning said "destino".
    const auto [s, stolen] = (*eva)(copy("tres.pdf", runB));
    EXPECT_EQ(stolen[1], false);
    EXPECT_EQ(stolen[3], "servidor");
    EXPECT_FALSE(copied("tres.pdf"));

    // The holder cleans again (a retried cleaning) and goes on copying.
    EXPECT_EQ((*ana)(clean(runA)).second[1], true);
    EXPECT_EQ((*ana)(copy("dos.pdf", runA)).second[1], true);
    EXPECT_TRUE(copied("dos.pdf"));
}

TEST_F(LeaseTest, AfterTheReleaseANewRunIsAcceptedAndALateCopyOfTheReleasedOneIsRefused) {
    EXPECT_EQ((*ana)(clean(runA)).second[1], true);
    EXPECT_EQ((*ana)(copy("uno.pdf", runA)).second[1], true);
    // Another run's release leaves the holder's lease alone.
    EXPECT_EQ((*eva)(release(runB)), std::make_pair(0, json::array({"ReleaseTargetPath", true, "", ""})));
    // Still refused, which shows that the release above reported success without freeing the
    // folder for anyone.
    EXPECT_EQ((*eva)(clean(runB)).second[1], false);

    EXPECT_EQ((*ana)(release(runA)), std::make_pair(0, json::array({"ReleaseTargetPath", true, "", ""})));
    EXPECT_EQ((*ana)(release(runA)).second[1], true) << "nothing left to release is true as well";
    // uno.pdf was copied under the same run id before the release, so only the lost lease can
    // explain this refusal.
    const auto late = (*ana)(copy("dos.pdf", runA));
    EXPECT_EQ(late.first, 0);
    EXPECT_EQ(late.second, json::array({"CopyFilesOnTargetPath", false,
                                        "La integración ya no tiene reservada la carpeta " + target, "servidor"}));
    EXPECT_FALSE(copied("dos.pdf"));

    EXPECT_EQ((*eva)(clean(runB)).second[1], true);
    EXPECT_FALSE(copied("uno.pdf")) << "the new run cleaned the folder";
    EXPECT_EQ((*eva)(copy("tres.pdf", runB)).second[1], true);
    // runA had this very copy accepted earlier; now runB holds the folder.
    EXPECT_EQ((*ana)(copy("uno.pdf", runA)).second[1], false);
}

TEST_F(LeaseTest, ACommandWithoutARunIdChecksNoLease) {
    EXPECT_EQ((*ana)(clean(runA)).second[1], true);
    // Four elements, with no place for a run id. The folder is held by ana's run, so eva's success
    // shows that no lease was looked at.
    const json older = json::array({"CopyFilesOnTargetPath", target, base + "\\DOCS\\uno.pdf", target + "\\uno.pdf"});
    EXPECT_EQ((*eva)(older).second[1], true);
    // null, the empty variant and an empty string all count as no run id, just like leaving the
    // element out.
    for (const json& none : {json(nullptr), json{{"vt", "empty"}}, json("")}) {
        json request = copy("dos.pdf", "");
        request[4] = none;
        EXPECT_EQ((*eva)(request).second[1], true) << none.dump();
    }
    // The holder can still copy, so the commands without an id did not disturb its lease.
    EXPECT_EQ((*ana)(copy("tres.pdf", runA)).second[1], true);
}

TEST_F(LeaseTest, AMalformedRunIdIsRefused) {
    // In turn: not a GUID at all, the closing brace missing, a number instead of text, and G where
    // a hexadecimal digit belongs.
    for (const json& bad : {json("no-es-un-guid"), json("{A1A1A1A1-0000-4000-8000-00000000000A"), json(7),
                            json("{G1A1A1A1-0000-4000-8000-00000000000A}")}) {
        SCOPED_TRACE(bad.dump());
        for (json request : {clean(""), copy("uno.pdf", ""), release("")}) {
            request[request.size() - 1] = bad;
            const auto [status, reply] = (*ana)(request);
            // A malformed id gives result 1, while a well-formed id without the lease gives 0 and
            // a false flag.
            EXPECT_EQ(status, 1);
            EXPECT_EQ(reply.at(3), "servidor");
        }
    }
    // A release needs its run id: leaving it out is an error here, while a copy without one is
    // accepted.
    EXPECT_EQ((*ana)(json::array({"ReleaseTargetPath", target})).first, 1);
    EXPECT_FALSE(fs::exists(store / "Integracion" / "uno.pdf"));
}

// The idle time is the setting of the server that takes the folder: one
// with a tiny setting takes a lease that a server with the usual five
// minutes would still honour.
TEST_F(LeaseTest, ServersOnOneDatabaseHonourEachOthersLeasesAndAnIdleLeaseIsTakenOver) {
    const appserver::AppConfig quick = anotherServer("0.004");
    // 0.004 minutes is 0.24 seconds. The check makes sure the fraction survived being saved and
    // loaded, since the sleeps below depend on it.
    ASSERT_EQ(quick.leaseIdle, std::chrono::milliseconds(240));
    // With the suite's own server, which ana uses, this makes three servers on one database, two
    // of them differing only in idle time.
    ServerInstance patient(anotherServer("5")), hasty(quick);
    Caller evaPatient(patient.port(), "eva", "clave-eva"), evaHasty(hasty.port(), "eva", "clave-eva");

    EXPECT_EQ((*ana)(clean(runA)).second[1], true);
    EXPECT_EQ(evaPatient(clean(runB)).second[1], false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the tiny idle time, not past five minutes
    // 300 ms is past the 240 ms of hasty, but patient applies its own five minutes and still
    // refuses.
    EXPECT_EQ(evaPatient(clean(runB)).second[1], false);
    EXPECT_EQ((*ana)(copy("uno.pdf", runA)).second[1], true) << "an idle lease stays its run's until taken";
    // The second sleep makes the lease older than 240 ms even when counted from ana's copy just
    // above.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(evaHasty(clean(runB)).second[1], true);
    EXPECT_FALSE(copied("uno.pdf"));
    const auto late = (*ana)(copy("dos.pdf", runA));
    EXPECT_EQ(late.second[1], false);
    EXPECT_EQ(late.second[3], "servidor");
    // hasty gave runB the lease and patient accepts its copy, so the lease lives in the database
    // and not in one server's memory.
    EXPECT_EQ(evaPatient(copy("tres.pdf", runB)).second[1], true);
}

// Runs starting at the same moment, on connections of their own: exactly
// one of them gets the folder.
TEST_F(LeaseTest, OfRunsStartingAtOnceExactlyOneTakesTheFolder) {
    constexpr int runs = 8;
    std::vector<std::unique_ptr<Caller>> callers;
    // Signing on happens before any thread starts, so the cleanings begin close together. All
    // callers are the same user, so the run id alone tells them apart.
    for (int i = 0; i < runs; ++i) callers.push_back(std::make_unique<Caller>(server->port(), "eva", "clave-eva"));
    // Elements of a vector<int> can be written by different threads without a lock, which would
    // not hold for vector<bool>. -1 marks a run that never reported.
    std::vector<int> taken(runs, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i)
        threads.emplace_back([&, i] {
            // The index fills the last digit of the GUID, so the ids stay well formed only up to
            // ten runs.
            const std::string id = "{D4D4D4D4-0000-4000-8000-00000000000" + std::to_string(i) + "}";
            taken[i] = (*callers[i])(clean(id)).second[1].get<bool>() ? 1 : 0;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count(taken.begin(), taken.end(), 1), 1);
    // Together with the count of ones this accounts for every run, so no -1 can be left over.
    EXPECT_EQ(std::count(taken.begin(), taken.end(), 0), runs - 1);
}

TEST_F(LeaseTest, AServerStartingOnADatabaseWithoutTheTableMakesIt) {
    // The suite's server is still running and has to find the table again later; so does TearDown,
    // which deletes from it.
    server->sql() << "DROP TABLE target_leases";
    ServerInstance fresh(anotherServer("5"));
    Caller anaFresh(fresh.port(), "ana", "clave-ana");
    EXPECT_EQ(anaFresh(clean(runA)).second[1], true);
    // The refusal comes from the suite's server, so it reads the lease from the table that the
    // fresh server made.
    EXPECT_EQ((*eva)(clean(runB)).second[1], false);
}

}  // namespace
