// Eighty clients that ask for the index rows and never read the answer,
// against a real server process on loopback: how promptly a signed-on
// client is served meanwhile, and the server's descriptors and resident
// memory before, at most during, and once the write time-out has ended the
// stalled answers. On SQLite, and on PostgreSQL when BENCH_PG names one.
// Usage: appserver_stream_bench APPSERVER_BINARY [ROWS] [STALLED]
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "ChildProcess.h"
#include "TestClient.h"

using namespace apptest;
using nlohmann::json;
namespace fs = std::filesystem;
namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// Used twice: written into the server's configuration and, with 3 s added, as the length of the
// polling loop, here 8 s. Changing it moves both together.
constexpr int writeTimeoutSeconds = 5;

// Throws rather than exits, so a failed step unwinds to main, which prints the message and removes
// the scratch folder.
void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// Takes the number after the label: from "VmRSS:   51200 kB", substr(6) drops the label and stol
// skips the blanks and stops at the unit, giving 51200. A process that has gone, or a status
// without that line, gives 0.
long residentKilobytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Each entry of the fd folder is one open descriptor. Unlike residentKilobytes, this throws when
// the folder cannot be opened, so a server that dies ends the benchmark.
long descriptors(pid_t pid) {
    const fs::path dir = "/proc/" + std::to_string(pid) + "/fd";
    return static_cast<long>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A server process over a fresh folder, seeded with `rows` rows (no files).
class Server {
public:
    // The order matters: init writes the configuration, the edits below change it, and only then
    // do seed, user add and serve read it, so that all three work on the same database.
    Server(const std::string& program, const fs::path& dir, int rows, const std::string& postgres) : dir_(dir) {
        const std::string config = (dir / "appserver.json").string();
        fs::create_directories(dir);
        check(runProgram({program, "init", "--config", config}) == 0, "init");
        json j = json::parse(std::ifstream(config));
        j["limits"]["write_timeout_seconds"] = writeTimeoutSeconds;
        if (!postgres.empty()) j["aliases"]["main"] = {{"backend", "postgresql"}, {"connection", postgres}};
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the next program opens it.
        std::ofstream(config) << j.dump(2);
        check(runProgram({program, "seed", "--config", config, "--documents", std::to_string(rows), "--no-files"}) == 0,
              "seed");
        check(runProgram({program, "user", "add", "bench", "--company", "1", "--config", config}, {}, "clave\n") == 0,
              "user add");
        const fs::path portFile = dir / "port";
        // Port 0 leaves the choice of a free port to the system; the number comes back through the
        // port file.
        process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            program, "serve", "--config", config, "--port", "0", "--threads", "4", "--port-file", portFile.string()});
        // Tries for about 30 s (3000 times 10 ms). A file that is missing or still empty leaves
        // port_ at 0, which keeps the loop going.
        for (int i = 0; i < 3000 && !port_; ++i) {
            std::ifstream in(portFile);
            if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // When this throws, ~Server does not run: only the members already built are destroyed,
        // and the folder is left to main's clean-up.
        check(port_ != 0, "the server did not start");
    }
    // The process is ended before its folder is removed, since it works on files there. The
    // error_code form keeps a failed removal from throwing out of a destructor.
    ~Server() {
        process_->signal(SIGTERM);
        process_->waitFor(std::chrono::seconds(20));
        process_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    unsigned short port() const { return port_; }
    pid_t pid() const { return process_->pid(); }

private:
    fs::path dir_;
    std::unique_ptr<ChildProcess> process_;
    unsigned short port_ = 0;
};

// Sends the request for every row and never reads.
class StalledReader {
public:
    StalledReader(unsigned short port, const std::string& token) : socket_(ioc_) {
        socket_.open(net::ip::tcp::v4());
        // Set before connecting, because the window offered in the handshake follows from it. With
        // so little room on this side, the server's writes soon have nowhere to go.
        socket_.set_option(net::socket_base::receive_buffer_size(4096));
        socket_.connect({net::ip::make_address("127.0.0.1"), port});
        const std::string body = json{{"params", params(1, "20240101", "20241231")}}.dump();
        // Returns once the whole request has been handed to the system; the answer then piles up
        // unread for as long as this object lives, and its destruction closes the socket.
        net::write(socket_, net::buffer("POST /VGnGpiob.VGnGpiobDmr/providers/SPrvdrInfoBase HTTP/1.1\r\n"
                                        "Host: 127.0.0.1\r\nAuthorization: Bearer " +
                                        token +
                                        "\r\nX-Server-Guid: {8810C981-1999-45B2-906A-0D762E45F9D7}\r\n"
                                        "X-Company: 1\r\nContent-Type: application/json\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body));
    }

private:
    // Declared before socket_, which is built on it and must be destroyed first.
    net::io_context ioc_;
    net::ip::tcp::socket socket_;
};

// One run on one engine: take the baseline, hold the stalled readers open while a second client is
// timed, let them go, and wait for the descriptors to fall back before printing.
void bench(const std::string& program, const fs::path& scratch, const std::string& engine, int rows, int stalledCount,
           const std::string& postgres) {
    Server server(program, scratch / engine, rows, postgres);
    TestClient client(server.port());
    const std::string token = client.signOn("bench", "clave", 1);
    client.parseJson = false;
    // Asked before the baseline is taken, so that what the server opens or keeps for a first
    // answer of this kind is not put down to the stalled readers.
    check(client.infoBase(token, 1, "20240101", "20241231").status == 200, "a first answer");
    const long fdBefore = descriptors(server.pid()), memBefore = residentKilobytes(server.pid());
    long fdPeak = fdBefore, memPeak = memBefore;
    std::vector<double> latencies;
    int served = 0, asked = 0;
    const auto start = Clock::now();
    {
        // The enclosing block sets the readers' lifetime: they stay connected through the polling
        // loop and are closed at its end, before the final descriptor count.
        std::vector<std::unique_ptr<StalledReader>> stalled;
        for (int i = 0; i < stalledCount; ++i) stalled.push_back(std::make_unique<StalledReader>(server.port(), token));
        // The other client, every 50 ms until past the write time-out.
        while (Clock::now() - start < std::chrono::seconds(writeTimeoutSeconds + 3)) {
            const auto t = Clock::now();
            const Reply r = client.provider(token, 1, "SPrvdrGnInfoEmpty", params(1, "20240101", "20241231"));
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            ++asked;
            served += r.status == 200;
            // Sampled once after each answer, so the peaks are the highest values seen at those
            // moments; a shorter spike between two samples does not show.
            fdPeak = std::max(fdPeak, descriptors(server.pid()));
            memPeak = std::max(memPeak, residentKilobytes(server.pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The stalled clients gone, the server's side closes by its time-outs.
    long fdAfter = descriptors(server.pid());
    // Waits at most 40 s (400 times 100 ms) and stops early once the count is back to the
    // baseline. If it never gets there, the last count is printed as it is.
    for (int i = 0; i < 400 && fdAfter > fdBefore; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fdAfter = descriptors(server.pid());
    }
    const long memAfter = residentKilobytes(server.pid());
    // Sorting puts the median in the middle and the maximum at the back. For an even count the
    // upper middle one is taken: of 150 latencies, index 75.
    std::sort(latencies.begin(), latencies.end());
    std::printf(
        "%d stalled readers on %s (%d rows each, write time-out %d s): other client %d/%d served, latency median"
        " %.1f ms, max %.1f ms; descriptors %ld before, %ld at most, %ld after; resident memory %.1f MiB before,"
        " %.1f MiB at most, %.1f MiB after\n",
        stalledCount, engine.c_str(), rows, writeTimeoutSeconds, served, asked, latencies[latencies.size() / 2],
        latencies.back(), fdBefore, fdPeak, fdAfter, memBefore / 1024.0, memPeak / 1024.0, memAfter / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s APPSERVER_BINARY [ROWS] [STALLED]\n", argv[0]);
        return 2;
    }
    const int rows = argc > 2 ? std::stoi(argv[2]) : 20000;
    const int stalled = argc > 3 ? std::stoi(argv[3]) : 80;
    // The random suffix keeps runs at the same time out of each other's folders; each engine then
    // gets a subfolder of its own.
    const fs::path scratch =
        fs::temp_directory_path() / ("appserver-stream-bench-" + std::to_string(std::random_device{}()));
    try {
        bench(argv[1], scratch, "sqlite", rows, stalled, {});
        if (const char* pg = std::getenv("BENCH_PG")) bench(argv[1], scratch, "postgresql", rows, stalled, pg);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "appserver_stream_bench: %s\n", e.what());
        std::error_code ec;
        fs::remove_all(scratch, ec);
        return 1;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
