// The administration an integrator does with the program: settings changed
// in place, the lists, the help and its exit statuses, and the password
// typed on a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "AppConfig.h"
#include "ChildProcess.h"
#include "Database.h"
#include "PasswordHash.h"
#include "TestServer.h"
#include "UserStore.h"

using namespace apptest;
using nlohmann::json;

namespace {

// The program under test; the build supplies its path as a macro.
const std::string program = APPSERVER_BINARY;

// Gives each test a directory of its own and a configuration freshly written by the program's init
// command, so that what one test changes is not seen by the next.
class AdminTest : public ::testing::Test {
protected:
    // The random suffix keeps test processes running at the same time out of each other's
    // directories.
    AdminTest() : dir_(fs::temp_directory_path() / ("appserver-admin-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(dir_);
        config_ = (dir_ / "appserver.json").string();
        if (runProgram({program, "init", "--config", config_}) != 0) throw std::runtime_error("init failed");
    }
    ~AdminTest() override {
        // With an error_code a failed removal is ignored; the other overload could throw out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Adds the program in front and the configuration at the end, so callers give only the words
    // between: {"user", "list"} runs as the program, user, list, --config and the file's path.
    ProgramOutput run(std::vector<std::string> args, const std::string& stdinText = "") {
        args.insert(args.begin(), program);
        args.insert(args.end(), {"--config", config_});
        return runCaptured(args, {}, stdinText);
    }
    // Parses the file anew on each call, so a comparison sees what the program has just left on
    // disk.
    json configJson() const {
        std::ifstream in(config_);
        return json::parse(in);
    }

    fs::path dir_;
    std::string config_;
};

// Each change touches its key only, keeps the file's mode, and says to
// restart; a bad value changes nothing at all.
TEST_F(AdminTest, ConfigSetChangesOneValueOrRefusesAndChangesNothing) {
    makeCertificate(dir_);
    // The second pair provides a key that is well formed but belongs to another certificate, which
    // one of the refusals below needs.
    fs::create_directories(dir_ / "other");
    makeCertificate(dir_ / "other");
    ::chmod(config_.c_str(), 0640);
    const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
    // The cases run in order on one file and build on each other: the final --off removes the tls
    // block that an earlier case wrote. A refused value ends with status 2, a wrong set of options
    // with 64.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
        std::function<void(json&)> change;  // what the file gains; none for a refusal
    } cases[] = {
        {{"config", "set", "listen", "0.0.0.0"},
         0,
         "Dirección de escucha: 0.0.0.0",
         [](json& j) { j["listen"] = "0.0.0.0"; }},
        {{"config", "set", "listen", "::"}, 0, "Dirección de escucha: ::", [](json& j) { j["listen"] = "::"; }},
        {{"config", "set", "listen", "192.168.1.300"}, 2, "no es una dirección IPv4 ni IPv6", nullptr},
        {{"config", "set", "listen", "servidor"}, 2, "no es una dirección IPv4 ni IPv6", nullptr},
        {{"config", "set", "port", "8443"}, 0, "Puerto: 8443", [](json& j) { j["port"] = 8443; }},
        {{"config", "set", "port", "0"}, 2, "no es un número de 1 a 65535", nullptr},
        {{"config", "set", "port", "65536"}, 2, "no es un número de 1 a 65535", nullptr},
        {{"config", "set", "port", "80a"}, 2, "no es un número de 1 a 65535", nullptr},
        {{"config", "set", "tls", "--certificate", cert, "--key", key},
         0,
         "HTTPS activado",
         [&](json& j) {
             j["tls"] = {{"certificate", cert}, {"private_key", key}};
         }},
        {{"config", "set", "tls", "--certificate", cert, "--key", (dir_ / "other/key.pem").string()},
         2,
         "no corresponde al certificado",
         nullptr},
        {{"config", "set", "tls", "--certificate", key, "--key", key}, 2, "no es un certificado PEM válido", nullptr},
        {{"config", "set", "tls", "--certificate", cert, "--key", cert}, 2, "no es una clave privada PEM", nullptr},
        {{"config", "set", "tls", "--certificate", (dir_ / "falta.pem").string(), "--key", key},
         2,
         "No se puede leer el certificado",
         nullptr},
        {{"config", "set", "tls", "--certificate", cert}, 64, "--certificate necesita --key", nullptr},
        {{"config", "set", "tls", "--off"}, 0, "HTTPS desactivado", [](json& j) { j.erase("tls"); }},
    };
    // Starts as init left the file and takes on each accepted change. Comparing whole documents
    // also catches a change to some other key, or a refusal that had already written something.
    json expected = configJson();
    for (const auto& c : cases) {
        const ProgramOutput r = run(c.args);
        const std::string what = c.args[2] + " " + c.args[3];
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        // The two streams are joined because successes and refusals share this check and need not
        // speak on the same one.
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << what << "\n" << r.out << r.err;
        if (c.change) {
            c.change(expected);
            EXPECT_NE(r.out.find("Reinicie el servicio: systemctl restart darevura-appserver"), std::string::npos);
        }
        EXPECT_EQ(configJson(), expected) << what;
    }
    // Checked after all the changes, since a program that replaces the file with a new one could
    // lose the 0640 set above.
    struct stat st {};
    ASSERT_EQ(::stat(config_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Equal JSON is not enough: the program's own loader must still accept the result.
    EXPECT_NO_THROW(appserver::AppConfig::load(config_));
}

TEST_F(AdminTest, ListsCompaniesAndUsersWithoutHashes) {
    ASSERT_EQ(run({"seed", "--no-files", "--documents", "5"}).status, 0);
    ASSERT_EQ(run({"user", "add", "ana", "--company", "1", "--company", "2"}, "secreto\n").status, 0);
    ASSERT_EQ(run({"user", "add", "bea", "--company", "2"}, "otra\n").status, 0);
    // Leaves bea stored but without a company, which is the "sin empresas" line expected below.
    ASSERT_EQ(run({"user", "revoke", "bea", "--company", "2"}).status, 0);
    const ProgramOutput companies = run({"company", "list"});
    EXPECT_EQ(companies.status, 0);
    // rfind with position 0 tests only the start of the text, so company 1 must be on the first
    // line, with no heading before it.
    EXPECT_EQ(companies.out.rfind("1\t", 0), 0u) << companies.out;
    EXPECT_NE(companies.out.find("\n2\t"), std::string::npos) << companies.out;
    EXPECT_NE(companies.out.find("2 empresas\n"), std::string::npos) << companies.out;
    const ProgramOutput users = run({"user", "list"});
    EXPECT_EQ(users.status, 0);
    EXPECT_EQ(users.out, "ana\tempresas 1, 2\nbea\tsin empresas\n2 usuarios\n");
    EXPECT_EQ(users.out.find("argon2"), std::string::npos);
}

// Help in Spanish, the parser's own words too, and a status of 64 for any
// misuse; every command says what it did on success.
TEST_F(AdminTest, SpeaksSpanishAndExitsWithTheDocumentedStatuses) {
    const struct {
        std::vector<std::string> args;
        int status;
        // never holds the parser's English wording, so a text left untranslated fails the case
        // even when the Spanish one is there too.
        std::vector<const char*> says, never;
    } cases[] = {
        {{"--help"},
         0,
         {"Uso: appserver", "Opciones:", "Órdenes:", "Estado de salida:", "64"},
         {"Usage", "Options", "Subcommands"}},
        {{"config", "set", "tls", "--help"},
         0,
         {"Uso: appserver config set tls", "--certificate TEXTO", "Excluye"},
         {"TEXT ", "Excludes", "Needs"}},
        {{"document", "import", "--help"},
         0,
         {"FILE TEXTO OBLIGATORIO", "--company ENTERO"},
         {"REQUIRED", "Positionals"}},
        {{"--version"}, 0, {"appserver "}, {}},
        {{"frobnicate"}, 64, {"Orden u opción desconocida: frobnicate"}, {"not expected", "required"}},
        {{"user", "list", "--bogus"}, 64, {"No se esperaba: --bogus"}, {"not expected"}},
        {{"user", "add", "ana"}, 64, {"Falta --company"}, {"is required"}},
        {{"company", "add", "x", "--base-path", "D:\\", "--storage-root", "r"},
         64,
         {"Valor no válido para code"},
         {"Could not convert"}},
        {{}, 64, {"Falta la orden"}, {"A subcommand"}},
        {{"company", "list", "--config", "/nonexistent/appserver.json"},
         1,
         {"No se puede leer la configuración", "no existe"},
         {"No such file"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), program);
        // Goes past run(), whose added --config would spoil the case with no arguments and the one
        // that names a configuration of its own.
        const ProgramOutput r = runCaptured(args);
        const std::string what = c.args.empty() ? "(nothing)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.out << r.err;
        for (const char* s : c.says)
            EXPECT_NE((r.out + r.err).find(s), std::string::npos) << what << ": " << s << "\n" << r.out << r.err;
        for (const char* s : c.never) EXPECT_EQ((r.out + r.err).find(s), std::string::npos) << what << ": " << s;
    }
    const ProgramOutput version = runCaptured({program, "--version"});
    EXPECT_TRUE(version.out.rfind("appserver ", 0) == 0 && version.out.find('.') != std::string::npos) << version.out;
    // A success line for each command that changes something.
    EXPECT_NE(run({"company", "add", "9", "--base-path", "D:\\N", "--storage-root", (dir_ / "n").string()})
                  .out.find("Empresa 9"),
              std::string::npos);
    // The order matters from here on: company 9 has to exist before eva is given it, and eva
    // before her password is changed and she is removed. The password comes from standard input.
    EXPECT_NE(run({"user", "add", "eva", "--company", "9"}, "x\n").out.find("Usuario eva guardado"), std::string::npos);
    EXPECT_NE(run({"user", "passwd", "eva"}, "y\n").out.find("Contraseña de eva cambiada"), std::string::npos);
    EXPECT_NE(run({"user", "remove", "eva"}).out.find("Usuario eva eliminado"), std::string::npos);
}

// The program on a pseudo-terminal of the test's, as an administrator at a
// console would run it; ended (by its id) if it outlives the test's bounds.
class TerminalProgram {
public:
    explicit TerminalProgram(const std::vector<std::string>& args) {
        // The child gets the terminal's other end as its standard streams and controlling
        // terminal; the test keeps master_, where it reads the screen and types the keys.
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        // Only the child runs this block. It drops APPSERVER_PASSWORD so that a value in the
        // tests' environment does not reach the program, and _exit keeps it from returning into
        // the test if execv fails.
        if (pid_ == 0) {
            ::unsetenv("APPSERVER_PASSWORD");
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~TerminalProgram() {
        // A child already collected is left alone, because the system may have given its id to
        // another process. One still running is killed and waited for, so no zombie remains.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
    }

    // Reads until `text` shows (or the program ends, or 20 s pass).
    bool waitFor(const std::string& text) {
        // The search covers the gathered transcript from seen_ on, so a prompt split over two
        // reads is found, while one matched earlier does not count again.
        while (transcript_.find(text, seen_) == std::string::npos) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return false;
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            // Once the program has closed its end, Linux answers a read of the master with an
            // error instead of an end of file; both mean there is no more to come.
            if (n <= 0) return false;
            transcript_.append(buffer, static_cast<std::size_t>(n));
        }
        seen_ = transcript_.find(text, seen_) + text.size();
        return true;
    }
    // Control characters act as keys: \x03 is Ctrl-C and \x13 is Ctrl-S. The write's result is
    // dropped on purpose; lost input shows up as a wait or check that fails.
    void type(const std::string& line) { (void)!::write(master_, line.data(), line.size()); }
    // Waits (up to 20 s) until the program is in a write to its terminal,
    // which the terminal holds back (after a Ctrl-S).
    bool waitUntilHeldInAWrite() const {
        const std::string proc = "/proc/" + std::to_string(pid_);
        // 2000 rounds of 10 ms make the 20 s. The file is opened anew in each round because it
        // describes the process at the moment of reading.
        for (int i = 0; i < 2000; ++i) {
            std::ifstream syscall(proc + "/syscall");
            std::string number, fd;
            // A process that is not blocked shows only the word "running", so reading the second
            // field fails and the loop goes on.
            if (syscall >> number >> fd && number == "1") {  // write(2) on x86-64, its descriptor
                std::error_code ec;
                const std::string to =
                    fs::read_symlink(proc + "/fd/" + std::to_string(std::stoul(fd, nullptr, 16)), ec);
                // A write to a file or a pipe does not count, so the descriptor, given in
                // hexadecimal, is followed to what it has open.
                if (to.rfind("/dev/pts/", 0) == 0 || to == "/dev/tty") return true;
            }
            ::usleep(10000);
        }
        return false;
    }
    int status() {
        // Searches for a text the program is not expected to print, so the loop ends when the
        // output does or falls silent for 20 s. Reading on keeps the program from blocking on a
        // full terminal and completes the transcript.
        while (waitFor("\x01never\x01")) {
        }
        int status = 0;
        for (int i = 0; i < 2000 && !reaped_; ++i) {
            // Polls instead of blocking, so a program that closed its terminal but keeps running
            // cannot hang the test.
            reaped_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!reaped_) ::usleep(10000);
        }
        return reaped_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;  // -1: killed, or still running
    }
    const std::string& transcript() const { return transcript_; }
    // The terminal's echo, as the program left it.
    bool echoes() const {
        // The master stays open after the program ends, and on Linux it reports the settings of
        // the terminal it belongs to.
        termios t{};
        return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO);
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string transcript_;
    // Offset in transcript_ just behind the last text found.
    std::size_t seen_ = 0;
};

TEST_F(AdminTest, AsksTwiceWithoutEchoOnATerminal) {
    ASSERT_EQ(run({"company", "add", "3", "--base-path", "D:\\T", "--storage-root", (dir_ / "t").string()}).status, 0);
    // The first case creates tere and the others change her password. The refused and the
    // interrupted change come before the last success, so the final check can tell which password
    // was kept.
    const struct {
        std::vector<std::string> command;
        const char *first, *second;  // no second: the first is not ended by Enter
        int status;
        const char* says;
    } cases[] = {
        {{"user", "add", "tere", "--company", "3"}, "Clave-uno", "Clave-uno", 0, "Usuario tere guardado"},
        {{"user", "passwd", "tere"}, "Clave-dos", "Clave-otra", 1, "Las contraseñas no coinciden"},
        {{"user", "passwd", "tere"}, "Clave-cuatro\x03", nullptr, 1, "Contraseña interrumpida"},  // Ctrl-C
        {{"user", "passwd", "tere"}, "Clave-tres", "Clave-tres", 0, "Contraseña de tere cambiada"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {program};
        args.insert(args.end(), c.command.begin(), c.command.end());
        args.insert(args.end(), {"--config", config_});
        TerminalProgram p(args);
        // Typing waits for the prompt: keys sent while echo is still on would appear in the
        // transcript and fail the check for "Clave-" below.
        ASSERT_TRUE(p.waitFor("Contraseña: ")) << p.transcript();
        if (c.second) {
            p.type(std::string(c.first) + "\n");
            ASSERT_TRUE(p.waitFor("Repita la contraseña: ")) << p.transcript();
            p.type(std::string(c.second) + "\n");
        } else {
            // Sent without a newline, so it is the Ctrl-C at the end of the text that has to end
            // the prompt.
            p.type(c.first);
        }
        EXPECT_EQ(p.status(), c.status) << p.transcript();
        // Echo must be back after a success, a mismatch and an interruption alike, or the
        // administrator's shell would be left typing blind.
        EXPECT_TRUE(p.echoes()) << c.first;
        EXPECT_NE(p.transcript().find(c.says), std::string::npos) << p.transcript();
        // The typed passwords share this prefix, so one search finds an echo of any of them.
        EXPECT_EQ(p.transcript().find("Clave-"), std::string::npos) << "echoed: " << p.transcript();
    }
    // Ctrl-C while the first prompt is still on its way to the screen (output
    // held by Ctrl-S) ends the prompt as well: it is not lost before the
    // program waits for a key.
    {
        TerminalProgram p({program, "user", "passwd", "tere", "--config", config_});
        p.type("\x13");
        // Without this wait the Ctrl-C could arrive before the program has begun to prompt, and
        // the case would test something else.
        ASSERT_TRUE(p.waitUntilHeldInAWrite());
        p.type("\x03");
        EXPECT_EQ(p.status(), 1) << p.transcript();
        EXPECT_TRUE(p.echoes());
        EXPECT_NE(p.transcript().find("Contraseña interrumpida"), std::string::npos) << p.transcript();
    }
    // The password stored is the one typed twice, not the mismatched one.
    ASSERT_GE(sodium_init(), 0);
    // Reads the stored hash straight from the database, so the check does not rely on what the
    // program printed.
    soci::session sql;
    appserver::openSession(sql, appserver::AppConfig::load(config_).alias(""));
    const auto hash = appserver::UserStore(sql).passwordHash("tere");
    ASSERT_TRUE(hash.has_value());
    // A hash is salted and cannot be compared with a fresh one, so the password is verified
    // against it. "Clave-uno" was replaced, and "Clave-dos" and "Clave-cuatro" must not have been
    // stored.
    EXPECT_TRUE(appserver::verifyPassword(*hash, "Clave-tres"));
}

}  // namespace
