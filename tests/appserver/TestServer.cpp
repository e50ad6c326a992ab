/*
 * Builds a disposable server for a test: a temporary folder, a configuration, a seeded database
 * and a ServerInstance over them. The constructor makes each part before the one that needs it,
 * and the destructor stops the server before it takes away the database and the folder. The
 * methods that arrange data write through `admin_`, a session apart from the server, so tests can
 * call them while it serves. The free functions read the server's log as one JSON object per line,
 * bound the wait for a thread and make a certificate.
 */
#include "TestServer.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "Database.h"
#include "PasswordHash.h"
#include "SampleSeeder.h"
#include "UserStore.h"
#include "Utf8.h"

namespace apptest {

namespace {

// Gives the prefix followed by digits only, so that with the prefix "t" the name can stand
// unquoted in SQL as a schema.
std::string randomName(const char* prefix) {
    std::random_device rd;
    return prefix + std::to_string(rd()) + std::to_string(rd() % 100000);
}

std::string pgBase() {
    const char* v = std::getenv("APPSERVER_TEST_PG");
    return v ? v : "";
}

}  // namespace

bool usingPostgres() { return !pgBase().empty(); }

bool logLinesValid(const std::string& log) {
    std::istringstream lines(log);
    // An empty log passes, but a blank line within it fails: without exceptions the parser gives a
    // discarded value, which is no object.
    for (std::string line; std::getline(lines, line);)
        if (!appserver::isValidUtf8(line) || !nlohmann::json::parse(line, nullptr, false).is_object()) return false;
    return true;
}

nlohmann::json logLine(const std::string& log, const std::string& id) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        // `value` throws on anything but an object, hence the order of the two tests. The first
        // match wins.
        if (j.is_object() && j.value("id", "") == id) return j;
    }
    return nullptr;
}

void joinBounded(std::thread& thread, std::future<void>& finished, std::chrono::seconds limit) {
    if (finished.wait_for(limit) != std::future_status::ready) {
        // A hung thread cannot be joined or abandoned safely: end the run
        // now, with a reason, instead of at the test driver's timeout.
        std::fprintf(stderr, "the server did not stop within %lld s\n", static_cast<long long>(limit.count()));
        std::abort();
    }
    thread.join();
}

void makeCertificate(const fs::path& dir) {
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout '" +
                            (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
}

TestServer::TestServer(ServerSetup setup) : dir_(fs::temp_directory_path() / randomName("appserver-test-")) {
    // Gives 1 when the library is already initialised, as for a second TestServer in one program;
    // only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("sodium_init");
    fs::create_directories(dir_);
    config_ = appserver::AppConfig::defaults(dir_ / "appserver.json");
    // Port 0 lets the system pick a free one; `port()` asks the running server which.
    config_.port = 0;
    config_.threads = setup.threads;
    config_.maxBodyBytes = setup.maxBodyBytes;
    config_.signOnThrottle = setup.throttle;
    config_.passwordChecks = setup.passwordChecks;
    config_.readTimeout = std::chrono::seconds(10);
    config_.writeTimeout = setup.writeTimeout;
    // The minutes may be a fraction: 0.01 becomes 600 ms.
    config_.leaseIdle = std::chrono::milliseconds(static_cast<long long>(setup.leaseIdleMinutes * 60000));
    const std::string postgres = setup.postgres.empty() ? pgBase() : setup.postgres;
    if (!postgres.empty()) {
        schema_ = randomName("t");
        appserver::AliasConfig plain{"postgresql", postgres};
        // Connects without the search_path, to create the schema that the alias below names.
        soci::session bootstrap;
        appserver::openSession(bootstrap, plain);
        bootstrap << "CREATE SCHEMA " + schema_;
        // The settings are appended after spaces, so the base must be in libpq's keyword=value
        // form. With the search_path, unqualified table names resolve inside this schema.
        config_.aliases["main"] = {
            "postgresql", postgres + " application_name=" + schema_ + " options='-c search_path=" + schema_ + "'"};
    }
    if (setup.tls) {
        makeCertificate(dir_);
        config_.tlsCertificate = dir_ / "cert.pem";
        config_.tlsPrivateKey = dir_ / "key.pem";
    }
    config_.save();
    appserver::TokenSigner::createKeyFile(config_.signingKeyFile);
    appserver::openSession(admin_, config_.alias("main"));
    appserver::migrate(admin_);
    appserver::SampleSeeder(admin_, {setup.seedDocuments, dir_ / "storage", setup.seedFiles}).run();

    // Comes last, once the configuration, the key file, the tables and the sample are in place.
    server_ = std::make_unique<ServerInstance>(config_);
}

void TestServer::stop() { server_->stop(); }

TestServer::~TestServer() {
    // A test may have called stop() already, so the instance has to bear a second call.
    stop();
    server_.reset();
    if (!schema_.empty()) {
        try {
            // DROP SCHEMA waits for locks held by other sessions, so the server goes first. An
            // exception leaving a destructor would end the program, hence the empty catch.
            admin_ << "DROP SCHEMA " + schema_ + " CASCADE";
        } catch (...) {
        }
    }
    admin_.close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void TestServer::addUser(const std::string& login, const std::string& password, const std::vector<int>& companies) {
    appserver::UserStore users(admin_);
    users.setPassword(login, appserver::hashPassword(password));
    for (int c : companies) users.grant(login, c);
}

void TestServer::revoke(const std::string& login, int company) { appserver::UserStore(admin_).revoke(login, company); }

void TestServer::addCompany(const appserver::Company& company) {
    fs::create_directories(company.storageRoot);
    appserver::CompanyStore(admin_).add(company);
}

void TestServer::addEmployee(int company, int code) {
    admin_
        << "INSERT INTO bi_emple (cod_empr, cod_empl, tipo_iden, identificacion, primer_apellido,"
           " segundo_apellido, primer_nombre, segundo_nombre) VALUES (:a, :b, 1, 12345, 'Peña', 'Ñúñez', 'José', NULL)",
        soci::use(company), soci::use(code);
}

// Adds the row only, no file on disk. The child key comes from the code: 12 gives "C12".
void TestServer::addDocument(int company, int code, int employee, const std::string& filedOn) {
    const std::string child = "C" + std::to_string(code);
    admin_ << "INSERT INTO documents (cod_empr, cod_docu, cod_empl, detalle, node, child, filed_on, tipo_documento,"
              " confidencial, ruta_archivo, extension) VALUES (:a, :b, :c, 'RRHH', 'N', :d, :e, 'HV', 'N', 'x.pdf', 1)",
        soci::use(company), soci::use(code), soci::use(employee), soci::use(child), soci::use(filedOn);
}

}  // namespace apptest
