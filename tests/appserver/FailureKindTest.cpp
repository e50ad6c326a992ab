// What a failed copy or cleaning is caused by (element 3 of the reply), the
// Spanish text the client gets and the system's own text that only the log
// line of the request holds, over real HTTP on real folders. The server's
// tests run as root, which ignores permissions: a full disk and a read-only
// one are small file systems mounted for the case, and a folder nobody may
// write into is one marked immutable, which binds root as well. Without
// root, the permission case uses the folder's mode and the mounts are left
// out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

const std::string base = "D:\\Docs\\Empresa1";
const std::string target = base + "\\Integracion";

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

bool root() { return ::geteuid() == 0; }

// A tmpfs of `options` over `at` while it lives, detached at the end.
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& at, const std::string& options) : at_(at) {
        fs::create_directories(at);
        if (::mount("appserver-test", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            throw std::runtime_error("mount " + at.string() + ": " + std::strerror(errno));
    }
    ~SmallFileSystem() { ::umount2(at_.c_str(), MNT_DETACH); }
    void readOnly() {
        if (::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            throw std::runtime_error("remount ro: " + std::string(std::strerror(errno)));
    }

private:
    fs::path at_;
};

// The immutable attribute on a folder while it lives: nothing may be added
// to it or removed from it, whoever asks.
class Immutable {
public:
    explicit Immutable(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        if (fd_ < 0 || !set(true)) throw std::runtime_error("chattr +i " + folder.string());
    }
    ~Immutable() {
        set(false);
        ::close(fd_);
    }

private:
    bool set(bool on) {
        int flags = 0;
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return false;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        return ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    int fd_;
};

class FailureKindTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer({.seedDocuments = 10});
        server->addUser("ana", "clave-ana", {1});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        client = std::make_unique<TestClient>(server->port());
        token = client->signOn("ana", "clave-ana", 1);
        store = server->storageRoot(1);
        writeFile(store / "GRANDE" / "DOC", std::string(64 * 1024, 'g'));
    }
    void TearDown() override {
        fs::remove_all(store / "Integracion");
        fs::remove_all(store / "GRANDE");
    }

    struct Answer {
        int status = 0;
        json reply;
        json logged;  // the request's log line
    };
    Answer call(const json& request) {
        const Reply r = client->generic(token, 1, request);
        EXPECT_EQ(r.status, 200) << r.raw;
        return {r.body.at("result").get<int>(), r.body.at("args").at(1),
                logLine(server->log(), r.header("X-Request-Id"))};
    }

    static TestServer* server;
    std::unique_ptr<TestClient> client;
    std::string token;
    fs::path store;
};

TestServer* FailureKindTest::server = nullptr;

json copy(const std::string& source, const std::string& to) {
    return json::array({"CopyFilesOnTargetPath", target, source, to});
}
json clean() { return json::array({"CleanFilesOnTargetPath", target}); }

TEST_F(FailureKindTest, EveryFailureOfACopyOrACleaningNamesItsKindInSpanishAndTheSystemsTextOnlyInTheLog) {
    const fs::path in = store / "Integracion";
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<std::shared_ptr<void>()> arrange;  // what it gives back lives during the call
        json request;
        int status;
        std::string kind;
        std::string text;    // a part of the client's text
        std::string logged;  // a part of the log line's detail; empty: no detail
    };
    const std::string big = base + "\\GRANDE\\DOC";
    const auto nothing = [] { return std::shared_ptr<void>(); };
    const Case cases[] = {
        {"a missing source", false, nothing, copy(base + "\\NO\\EXISTE", target + "\\a.pdf"), 0, "documento",
         "No existe el documento " + base + "\\NO\\EXISTE", ""},
        {"a source that is a folder", false, nothing, copy(base + "\\GRANDE", target + "\\a.pdf"), 0, "documento",
         "no es un archivo", ""},
        {"a source path refused", false, nothing, copy(base + "\\..\\x", target + "\\a.pdf"), 1, "documento",
         "no permitido", ""},
        {"a target path refused", false, nothing, copy(big, target + "\\..\\a.pdf"), 1, "documento", "no permitido",
         ""},
        {"a parent of the row's target that is a file", false,
         [&] {
             writeFile(in / "archivo", "x");
             return std::shared_ptr<void>();
         },
         copy(big, target + "\\archivo\\a.pdf"), 1, "documento", "una parte de la ruta de destino no es una carpeta",
         "Not a directory"},
        {"the target folder replaced by a file (copy)", false,
         [&] {
             writeFile(in, "x");
             return std::shared_ptr<void>();
         },
         copy(big, target + "\\a.pdf"), 1, "destino", "no es una carpeta", ""},
        {"the target folder replaced by a file (clean)", false,
         [&] {
             writeFile(in, "x");
             return std::shared_ptr<void>();
         },
         clean(), 1, "destino", "no es una carpeta", ""},
        {"a full target disk", true, [&] { return std::make_shared<SmallFileSystem>(in, "size=4k"); },
         copy(big, target + "\\sub\\a.pdf"), 1, "destino", "no queda espacio en el disco de destino",
         "No space left on device"},
        {"a read-only target disk (copy)", true,
         [&] {
             auto mounted = std::make_shared<SmallFileSystem>(in, "size=64k");
             mounted->readOnly();
             return mounted;
         },
         copy(big, target + "\\a.pdf"), 1, "destino", "el disco de destino es de solo lectura",
         "Read-only file system"},
        {"a read-only target disk (clean)", true,
         [&] {
             auto mounted = std::make_shared<SmallFileSystem>(in, "size=64k");
             writeFile(in / "viejo.pdf", "x");
             mounted->readOnly();
             return mounted;
         },
         clean(), 1, "destino", "el disco de destino es de solo lectura", "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root()) {
            std::printf("[   NOTE   ] %s: left out, mounting a file system needs root\n", c.what);
            continue;
        }
        fs::remove_all(in);
        Answer a;
        {
            const auto held = c.arrange();
            a = call(c.request);
        }
        EXPECT_EQ(a.status, c.status) << a.reply.dump();
        ASSERT_EQ(a.reply.size(), 4u) << a.reply.dump();
        EXPECT_EQ(a.reply[3], c.kind);
        const std::string text = a.status == 1 ? a.reply[1].get<std::string>() : a.reply[2].get<std::string>();
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        const std::string detail = a.logged.value("detail", "");
        if (!c.logged.empty()) {
            EXPECT_NE(detail.find(c.logged), std::string::npos) << a.logged.dump();
            EXPECT_EQ(a.reply.dump().find(c.logged), std::string::npos) << a.reply.dump();
        }
        EXPECT_EQ(a.reply.dump().find(store.string()), std::string::npos) << "the server's folders stay in the log";
    }
    fs::remove_all(in);
}

// Root ignores a folder's mode; the immutable attribute binds it as well
// (on a file system of the test's own, so that a failed run leaves nothing
// that resists removal).
TEST_F(FailureKindTest, AFolderNobodyMayWriteIntoIsTheTargetsFault) {
    const fs::path in = store / "Integracion";
    std::shared_ptr<void> mounted, locked;
    std::string systemText;
    if (root()) {
        mounted = std::make_shared<SmallFileSystem>(in, "size=64k");
        writeFile(in / "viejo.pdf", "x");
        locked = std::make_shared<Immutable>(in);
        systemText = "Operation not permitted";
    } else {
        writeFile(in / "viejo.pdf", "x");
        fs::permissions(in, fs::perms::owner_read | fs::perms::owner_exec);
        systemText = "Permission denied";
    }
    const Answer copied = call(copy(base + "\\GRANDE\\DOC", target + "\\nuevo.pdf"));
    const Answer cleaned = call(clean());
    locked.reset();
    fs::permissions(in, fs::perms::owner_all);
    for (const Answer& a : {copied, cleaned}) {
        EXPECT_EQ(a.status, 1) << a.reply.dump();
        EXPECT_EQ(a.reply.at(3), "destino");
        EXPECT_NE(a.reply[1].get<std::string>().find("no hay permiso para escribir en la carpeta de destino"),
                  std::string::npos)
            << a.reply.dump();
        EXPECT_EQ(a.reply.dump().find(systemText), std::string::npos);
        EXPECT_NE(a.logged.value("detail", "").find(systemText), std::string::npos) << a.logged.dump();
    }
    EXPECT_TRUE(fs::exists(in / "viejo.pdf"));
    EXPECT_FALSE(fs::exists(in / "nuevo.pdf"));
}

TEST_F(FailureKindTest, WhatIsDoneCarriesAnEmptyKind) {
    const Answer cleaned = call(clean());
    EXPECT_EQ(cleaned.status, 0);
    EXPECT_EQ(cleaned.reply, json::array({"CleanFilesOnTargetPath", true, cleaned.reply[2], ""}));
    const Answer copied = call(copy(base + "\\GRANDE\\DOC", target + "\\a\\b.pdf"));
    EXPECT_EQ(copied.reply,
              json::array({"CopyFilesOnTargetPath", true, "Documento copiado en " + target + "\\a\\b.pdf", ""}));
    EXPECT_EQ(copied.logged.value("detail", ""), "");
}

}  // namespace
