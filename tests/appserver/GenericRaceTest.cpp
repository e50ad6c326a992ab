// The commands of `Generic` while someone with write access inside the
// storage root swaps folders and files under them, over real HTTP: a thread
// swaps names for links to a folder outside the root (or a document for a
// FIFO) as fast as it can while clients clean and copy for a few seconds.
// Nothing outside the root may change, nothing from outside may reach
// "Integracion", and every call must be answered, so that no worker is held.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

const std::string base = "D:\\Docs\\Empresa1";
const std::string target = base + "\\Integracion";
constexpr auto raceTime = std::chrono::seconds(3);
constexpr int callers = 4;  // as many as the server's workers

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every entry below a folder with its content ("" for what is not a
// regular file), never following links.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const auto status = e.symlink_status();
        out[fs::relative(e.path(), folder).string()] = fs::is_regular_file(status) ? readFile(e.path()) : "";
    }
    return out;
}

// Runs `swap` over and over on a thread of its own while it lives.
class Swapper {
public:
    explicit Swapper(std::function<void()> swap) {
        std::promise<void> done;
        finished_ = done.get_future();
        thread_ = std::thread([this, swap = std::move(swap), done = std::move(done)]() mutable {
            while (!stop_) {
                try {
                    swap();
                    ++swaps_;
                } catch (const std::exception&) {
                    // The server removed what this swap was about: the next one goes on.
                }
            }
            done.set_value();
        });
    }
    ~Swapper() { stop(); }
    long stop() {
        stop_ = true;
        if (thread_.joinable()) joinBounded(thread_, finished_);
        return swaps_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::future<void> finished_;
    std::thread thread_;
};

// Puts a link to `to` at `at` for a moment, the real folder set aside, then
// the folder back.
void swapForALink(const fs::path& at, const fs::path& to) {
    const fs::path aside = at.string() + ".aparte";
    std::error_code ec;
    fs::rename(at, aside, ec);
    if (ec) return;
    fs::create_directory_symlink(to, at, ec);
    std::this_thread::yield();
    fs::remove(at, ec);  // the link, or a folder the server made meanwhile (left when not empty)
    fs::rename(aside, at, ec);
    if (ec && !fs::is_symlink(fs::symlink_status(at, ec))) {
        // The server made a new folder meanwhile and wrote into it: it goes.
        fs::remove_all(at, ec);
        fs::rename(aside, at, ec);
    }
}

class GenericRaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ServerSetup setup;
        setup.seedDocuments = 10;
        setup.threads = callers;
        server = new TestServer(setup);
        server->addUser("ana", "clave-ana", {1});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        root = server->storageRoot(1);
        outside = server->dir() / "fuera";
        for (const char* name : {"DOC", "a.pdf", "sub/b.pdf", "sub/c.pdf"})
            writeFile(outside / name, std::string("de fuera: ") + name);
        outsideBefore = contents(outside);
    }
    void TearDown() override {
        fs::remove_all(root / "Integracion");
        fs::remove_all(outside);
    }

    // Each of `callers` clients runs `request` over and over for the race's
    // time; every answer must come (a held worker would hold its client).
    void callWhileRacing(const std::function<json(int caller, int round)>& request) {
        std::vector<std::future<void>> running;
        const auto end = std::chrono::steady_clock::now() + raceTime;
        for (int caller = 0; caller < callers; ++caller)
            running.push_back(std::async(std::launch::async, [&, caller] {
                TestClient client(server->port());
                const std::string token = client.signOn("ana", "clave-ana", 1);
                for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
                    const Reply r = client.generic(token, 1, request(caller, round));
                    ASSERT_EQ(r.status, 200) << r.raw;
                    ++calls;
                }
            }));
        for (auto& r : running) r.get();
    }

    // Afterwards every worker still answers: fresh connections, more than
    // the workers, each served.
    void expectEveryWorkerAnswers() {
        for (int i = 0; i < 2 * callers; ++i) {
            TestClient client(server->port());
            const std::string token = client.signOn("ana", "clave-ana", 1);
            const Reply r = client.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1}));
            EXPECT_EQ(r.status, 200);
        }
    }

    void expectOutsideUntouched() { EXPECT_EQ(contents(outside), outsideBefore); }

    static TestServer* server;
    fs::path root, outside;
    std::map<std::string, std::string> outsideBefore;
    std::atomic<long> calls{0};
};

TestServer* GenericRaceTest::server = nullptr;

TEST_F(GenericRaceTest, CleaningWhileIntegracionOrAFolderInItIsSwappedForALinkRemovesNothingOutside) {
    const fs::path in = root / "Integracion";
    fs::create_directories(in);
    long round = 0;
    Swapper swapper([&] {
        // Something to clean each time, in the real folders only.
        if (fs::is_directory(fs::symlink_status(in))) {
            writeFile(in / "a.pdf", "a");
            writeFile(in / "sub" / "b.pdf", "b");
        }
        swapForALink(++round % 2 ? in : in / "sub", outside);
    });
    callWhileRacing([](int, int) { return json::array({"CleanFilesOnTargetPath", target}); });
    const long swaps = swapper.stop();
    std::printf("[   NOTE   ] %ld cleanings during %ld swaps\n", calls.load(), swaps);
    EXPECT_GT(swaps, 0);
    expectOutsideUntouched();
    expectEveryWorkerAnswers();
}

TEST_F(GenericRaceTest, CopyingWhileTheSourcesFolderIsSwappedForALinkBringsNothingFromOutside) {
    const fs::path folder = root / "FUENTE";
    writeFile(folder / "DOC", "el documento");
    Swapper swapper([&] { swapForALink(folder, outside); });
    callWhileRacing([](int caller, int round) {
        return json::array({"CopyFilesOnTargetPath", target, base + "\\FUENTE\\DOC",
                            target + "\\c" + std::to_string(caller) + "\\" + std::to_string(round % 20) + ".pdf"});
    });
    const long swaps = swapper.stop();
    const auto copied = contents(root / "Integracion");
    std::printf("[   NOTE   ] %ld copies during %ld swaps, %zu entries in Integracion\n", calls.load(), swaps,
                copied.size());
    EXPECT_GT(swaps, 0);
    for (const auto& [name, text] : copied) {
        if (fs::is_regular_file(fs::symlink_status(root / "Integracion" / name)))
            EXPECT_EQ(text, "el documento") << name;
        else EXPECT_TRUE(fs::is_directory(fs::symlink_status(root / "Integracion" / name))) << name;
    }
    expectOutsideUntouched();
    expectEveryWorkerAnswers();
    fs::remove_all(folder);
}

TEST_F(GenericRaceTest, CopyingWhileTheSourceIsSwappedForAFifoHoldsNoWorker) {
    const fs::path doc = root / "TUBO" / "DOC";
    const fs::path aside = root / "TUBO" / "DOC.aparte";
    writeFile(doc, "el documento");
    Swapper swapper([&] {
        std::error_code ec;
        fs::rename(doc, aside, ec);
        if (ec) return;
        ::mkfifo(doc.c_str(), 0600);
        std::this_thread::yield();
        fs::remove(doc, ec);
        fs::rename(aside, doc, ec);
    });
    callWhileRacing([&](int caller, int round) {
        return json::array({"CopyFilesOnTargetPath", target, base + "\\TUBO\\DOC",
                            target + "\\f" + std::to_string(caller) + "\\" + std::to_string(round % 20) + ".pdf"});
    });
    const long swaps = swapper.stop();
    std::printf("[   NOTE   ] %ld copies during %ld swaps\n", calls.load(), swaps);
    EXPECT_GT(swaps, 0);
    for (const auto& [name, text] : contents(root / "Integracion")) {
        const auto status = fs::symlink_status(root / "Integracion" / name);
        EXPECT_TRUE(fs::is_directory(status) || (fs::is_regular_file(status) && text == "el documento")) << name;
    }
    expectOutsideUntouched();
    expectEveryWorkerAnswers();
    fs::remove_all(root / "TUBO");
}

}  // namespace
