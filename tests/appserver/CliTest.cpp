// The program as the lead's scripts use it: init, user add, company add,
// seed and serve with a port file, stopped by SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "ChildProcess.h"
#include "TestClient.h"

using namespace apptest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const std::string program = APPSERVER_BINARY;

// A folder with a random name, removed with its contents at the end. Declare it before any
// ChildProcess that works in it, so that the process is ended first and the folder removed after.
class ScratchFolder {
public:
    ScratchFolder() : path_(fs::temp_directory_path() / ("appserver-cli-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Waits (bounded) for the server to write its port file.
unsigned short waitForPort(const fs::path& file, ChildProcess& server) {
    // Each round waits at least 10 ms inside waitFor, so 2000 rounds give the server some 20
    // seconds. The same call notices a server that has already exited.
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(file);
        unsigned short port = 0;
        // A file that is missing or still empty fails the extraction, and a zero does not count as
        // a port; both lead to another round.
        if (in >> port && port) return port;
        if (server.waitFor(std::chrono::milliseconds(10))) throw std::runtime_error("the server ended at start");
    }
    throw std::runtime_error("no port file");
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The steps share one configuration and build on each other: companies must exist before users are
// given them, and the server starts on what the earlier commands stored.
TEST(CliTest, InitUserAddSeedAndServeAsTheRecipeSays) {
    ScratchFolder dir;
    const std::string config = (dir.path() / "appserver.json").string();
    ASSERT_EQ(runProgram({program, "init", "--config", config}), 0);
    struct stat st {};
    ASSERT_EQ(stat((dir.path() / "signing.key").c_str(), &st), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(runProgram({program, "init", "--config", config}), 0);  // again: nothing lost
    ASSERT_EQ(runProgram({program, "seed", "--config", config}), 0);
    // The password comes from standard input. The sign-on below leaves out the newline, so the
    // line ending must not become part of it.
    ASSERT_EQ(runProgram({program, "user", "add", "ana", "--company", "1", "--config", config}, {}, "secreto ñ\n"), 0);
    // Here the password comes from the environment, and a repeated --company grants both
    // companies.
    ASSERT_EQ(runProgram({program, "user", "add", "bea", "--company", "1", "--company", "2", "--config", config},
                         {{"APPSERVER_PASSWORD", "otra-clave"}}),
              0);
    // A company that was not added and an empty password line must both be refused.
    EXPECT_NE(runProgram({program, "user", "add", "cris", "--company", "99", "--config", config}, {}, "x\n"), 0);
    EXPECT_NE(runProgram({program, "user", "add", "dani", "--company", "1", "--config", config}, {}, "\n"), 0);
    ASSERT_EQ(runProgram({program, "company", "add", "12", "--base-path", "D:\\Doce\\", "--storage-root",
                          (dir.path() / "doce").string(), "--config", config}),
              0);
    ASSERT_EQ(runProgram({program, "user", "add", "eli", "--company", "12", "--config", config}, {}, "clave\n"), 0);

    const fs::path portFile = dir.path() / "port";
    const fs::path logFile = dir.path() / "serve.log";
    // Port 0 lets the system choose a free port, which the test then learns from the port file.
    // Standard output goes to the log read at the end.
    ChildProcess server({program, "serve", "--config", config, "--listen", "127.0.0.1", "--port", "0", "--port-file",
                         portFile.string()},
                        {}, "", logFile.string());
    const unsigned short port = waitForPort(portFile, server);

    TestClient client(port);
    EXPECT_EQ(client.request("GET", "/health", "").status, 200);
    const std::string ana = client.signOn("ana", "secreto ñ", 1);
    const Reply verify = client.generic(ana, 1, json::array({"VeriFyPathOnDataBase", 1}));
    EXPECT_EQ(verify.body.at("args").at(1), json::array({"VeriFyPathOnDataBase", true, "D:\\Docs\\Empresa1"}));
    const Reply rows = client.infoBase(ana, 1, "20240101", "20241231");
    EXPECT_EQ(rows.body.at("rows").size(), 400u);
    const std::string bea = client.signOn("bea", "otra-clave", 2);
    EXPECT_EQ(client.generic(bea, 2, json::array({"VeriFyPathOnDataBase", 2})).body.at("args").at(1).at(2),
              "\\\\docs\\rrhh\\empresa2");
    const std::string eli = client.signOn("eli", "clave", 12);
    EXPECT_EQ(client.generic(eli, 12, json::array({"VeriFyPathOnDataBase", 12})).body.at("args").at(1).at(2),
              "D:\\Doce\\");

    // Rights withdrawn while the server runs hold at once.
    ASSERT_EQ(runProgram({program, "user", "revoke", "ana", "--company", "1", "--config", config}), 0);
    // The token was issued before the revocation, so a 403 shows that holding it is not enough.
    EXPECT_EQ(client.generic(ana, 1, json::array({"VeriFyPathOnDataBase", 1})).status, 403);

    server.signal(SIGTERM);
    const auto status = server.waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value());
    // A server that SIGTERM killed outright would give 143 (128 + 15); 0 means it handled the
    // signal and exited by itself.
    EXPECT_EQ(*status, 0);
    TestClient late(port);
    EXPECT_ANY_THROW(late.request("GET", "/health", ""));

    // Read after the server has ended, so the log is complete.
    const std::string log = readAll(logFile);
    EXPECT_NE(log.find("\"route\":\"Generic:VeriFyPathOnDataBase\""), std::string::npos);
    EXPECT_NE(log.find("\"status\":403"), std::string::npos);
    // Only the ASCII part of the password is searched for, so the result does not depend on how
    // the log would write the ñ.
    EXPECT_EQ(log.find("secreto"), std::string::npos);
    EXPECT_EQ(log.find("otra-clave"), std::string::npos);
    // Every line that ends in a newline must be JSON by itself. With exceptions turned off, parse
    // marks bad text as discarded instead of throwing.
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_FALSE(json::parse(log.substr(start, end - start), nullptr, false).is_discarded());
}

TEST(CliTest, ServeFailsClearlyWithoutAConfiguration) {
    ScratchFolder dir;
    // The folder is new, so the named file cannot exist. Exactly 1 is expected, which also rules
    // out a death by signal, reported as 128 or more.
    EXPECT_EQ(runProgram({program, "serve", "--config", (dir.path() / "falta.json").string(), "--port", "0"}), 1);
}

}  // namespace
