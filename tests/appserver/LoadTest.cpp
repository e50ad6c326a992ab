// Many clients at once on loopback for a bounded time: no request may fail
// and the server's memory must stay flat.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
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

// The same binary serves for the setup commands and for the server under load.
const std::string program = APPSERVER_BINARY;

TEST(LoadTest, ManyConcurrentClientsNoFailureFlatMemory) {
    // The random suffix keeps runs at the same time on one machine out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("appserver-load-" + std::to_string(std::random_device{}()));
    const std::string config = (dir / "appserver.json").string();
    fs::create_directories(dir);
    // The setup steps build on each other through the one configuration file, so a failing step
    // ends the test before the server starts.
    ASSERT_EQ(runProgram({program, "init", "--config", config}), 0);
    ASSERT_EQ(runProgram({program, "seed", "--config", config}), 0);
    ASSERT_EQ(runProgram({program, "user", "add", "carga", "--company", "1", "--config", config}, {}, "clave\n"), 0);
    const fs::path portFile = dir / "port";
    // Port 0 lets the system pick a free port, and the server reports the one it got through the
    // port file.
    ChildProcess server(
        {program, "serve", "--config", config, "--port", "0", "--threads", "8", "--port-file", portFile.string()});
    unsigned short port = 0;
    // Waits up to about 20 seconds (2000 tries of 10 ms). While the file is missing or still empty
    // the read fails and `port` stays 0, which keeps the loop going.
    for (int i = 0; i < 2000 && !port; ++i) {
        std::ifstream in(portFile);
        if (!(in >> port)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(port, 0);

    const std::string token = TestClient(port).signOn("carga", "clave", 1);
    // Fetched once before the threads start. They only read it afterwards, so it needs no lock,
    // and the check below also keeps `% rows.size()` from dividing by zero.
    json rows = TestClient(port).infoBase(token, 1, "20240101", "20241231").body.at("rows");
    ASSERT_EQ(rows.size(), 400u);

    constexpr int clients = 24;
    const auto runFor = std::chrono::seconds(6);
    std::atomic<long> requests{0}, failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // `c` is copied because the loop goes on changing it; the rest is taken by reference,
        // which holds since the threads are joined before those variables end.
        threads.emplace_back([&, c] {
            TestClient client(port);
            const std::string base = "D:\\Docs\\Empresa1";
            for (long i = 0; !done; ++i) {
                // Clients start 17 rows apart, the last at 23 * 17 = 391, so all 24 begin on
                // different rows. Client 2 in its round 5 takes row 39.
                const json& row = rows[(c * 17 + i) % rows.size()];
                std::string ruta = row[12].get<std::string>();
                // Drops the padding at the end of the path; a text of blanks only becomes empty,
                // because npos + 1 is 0.
                ruta.erase(ruta.find_last_not_of(' ') + 1);
                bool ok = false;
                // A missing key or a wrong type in the answer throws. Counted as a failure here,
                // since an exception leaving the thread would terminate the whole test program.
                try {
                    switch (i % 3) {
                        case 0: {
                            const Reply r = client.infoBase(token, 1, "20240101", "20241231");
                            ok = r.status == 200 && r.body.at("rows").size() == 400;
                            break;
                        }
                        case 1: {
                            const Reply r = client.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1}));
                            ok = r.status == 200 && r.body.at("args").at(1).at(1) == true;
                            break;
                        }
                        default: {
                            const Reply r = client.generic(
                                token, 1,
                                json::array({"CopyFilesOnTargetPath", base + "\\Integracion",
                                             base + "\\" + row[7].get<std::string>() + "\\" + row[8].get<std::string>(),
                                             base + "\\Integracion\\" + ruta}));
                            ok = r.status == 200 && r.body.at("result") == 0 && r.body.at("args").at(1).at(1) == true;
                        }
                    }
                } catch (const std::exception&) {
                    ok = false;
                }
                ++requests;
                if (!ok) ++failures;
            }
        });
    }
    // Whole seconds divide as integers: 6 / 4 gives 1, so the first reading comes after one second
    // and the second one five seconds later.
    std::this_thread::sleep_for(runFor / 4);
    const long warm = residentKilobytes(server.pid());
    std::this_thread::sleep_for(runFor - runFor / 4);
    // Read before `done` is set, so both readings see the server under the same load.
    const long end = residentKilobytes(server.pid());
    done = true;
    for (auto& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0) << "of " << requests.load();
    EXPECT_GT(requests.load(), clients * 3);
    // Allows a quarter more plus 16 MiB: from 40,000 kB after warm-up, up to 66,384 kB at the end.
    EXPECT_LE(end, warm + warm / 4 + 16 * 1024) << "RSS kB after warm-up " << warm << ", at the end " << end;
    RecordProperty("requests", std::to_string(requests.load()));
    std::cout << requests.load() << " requests; RSS " << warm << " kB -> " << end << " kB\n";

    // The folder is removed only after the wait, since the running server works with the files in
    // it.
    server.signal(SIGTERM);
    EXPECT_TRUE(server.waitFor(std::chrono::seconds(20)).has_value());
    fs::remove_all(dir);
}

}  // namespace
