#pragma once
#include <soci/soci.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppConfig.h"
#include "CompanyStore.h"
#include "ServerInstance.h"
#include "TokenSigner.h"

namespace apptest {

namespace fs = std::filesystem;

// The database engine of this test run: SQLite unless APPSERVER_TEST_PG
// names a PostgreSQL server (the CTest fixture starts a throwaway one).
bool usingPostgres();

struct ServerSetup {
    bool tls = false;
    std::size_t maxBodyBytes = 64 * 1024;
    int seedDocuments = 400;
    bool seedFiles = true;  // false: the documents' rows only
    unsigned threads = 4;
    // The suites sign on wrongly on purpose, all from 127.0.0.1: by default
    // the throttle lets them; the throttle's own tests set it.
    appserver::ThrottleSettings throttle{
        .freeFailures = 1000000, .lockoutFailures = 1000000, .addressChecksPerMinute = 1000000};
    appserver::CheckPoolSettings passwordChecks{};
    double leaseIdleMinutes = 5;
    std::chrono::seconds writeTimeout{10};
    // A libpq connection string of a PostgreSQL server of the test's own;
    // empty: the run's engine.
    std::string postgres{};
};

// A whole server on 127.0.0.1, port 0, over a fresh database (a SQLite file
// or a PostgreSQL schema of its own) and a fresh storage folder, seeded with
// the sample. It serves on a thread from construction and stops, and cleans
// up, at destruction.
class TestServer {
public:
    explicit TestServer(ServerSetup setup = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    unsigned short port() const { return server_->port(); }
    const appserver::AppConfig& config() const { return config_; }
    const fs::path& dir() const { return dir_; }
    fs::path storageRoot(int company) const { return dir_ / "storage" / ("empresa" + std::to_string(company)); }
    std::string log() const { return server_->log(); }
    bool postgres() const { return !schema_.empty(); }
    // PostgreSQL: the application name every connection of this server
    // (and of its administration) gives, to find its sessions.
    const std::string& applicationName() const { return schema_; }
    appserver::TokenSigner signer() const { return appserver::TokenSigner::fromFile(config_.signingKeyFile); }

    // Arranging data directly in the database.
    soci::session& sql() { return admin_; }
    void addUser(const std::string& login, const std::string& password, const std::vector<int>& companies);
    void revoke(const std::string& login, int company);
    void addCompany(const appserver::Company& company);
    void addEmployee(int company, int code);
    void addDocument(int company, int code, int employee, const std::string& filedOn);

    // Stops the server and waits for it (also done by the destructor).
    void stop();

private:
    fs::path dir_;
    std::string schema_;
    appserver::AppConfig config_;
    soci::session admin_;
    std::unique_ptr<ServerInstance> server_;
};

// True when every line of a log is a JSON object in valid UTF-8.
bool logLinesValid(const std::string& log);
// The log line of the request with this id; null when there is none.
nlohmann::json logLine(const std::string& log, const std::string& id);

// Joins `thread` once `finished` is ready; aborts the test program when that
// takes longer than `limit`, so a hang shows as itself.
void joinBounded(std::thread& thread, std::future<void>& finished,
                 std::chrono::seconds limit = std::chrono::seconds(30));

// Makes a self-signed certificate and key for 127.0.0.1 in `dir`.
void makeCertificate(const fs::path& dir);

}  // namespace apptest
