// Figures of the application server, run as a real process on loopback:
//  - rows per second of one 100,000-row "SPrvdrInfoBase" answer;
//  - copies per second of 10,000 small documents through
//    "CopyFilesOnTargetPath", one call after another on one connection as
//    the module makes them, beside one `cp` of the same files;
//  - a flood of wrong sign-ons from 32 clients at 32 addresses, with the
//    throttle as configured by default and with it opened wide: the
//    server's peak memory against the bound its configuration sets, and how
//    promptly a signed-on client is answered meanwhile.
//  - a signed-on client's request on a new connection while 5,000 idle
//    connections are held: from one address to a server with 1,024
//    descriptors, and from five addresses to one with the inherited limit.
// Usage: appserver_bench APPSERVER_BINARY [ROWS] [COPIES] [FLOOD_SECONDS]
//        appserver_bench --copy-loop PORT USER PASSWORD FROM TO
//        appserver_bench --idle-connections APPSERVER_BINARY
#include <signal.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include "ChildProcess.h"
#include "TestClient.h"

using namespace apptest;
using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double seconds_ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// A prepared server folder and its running server process.
class BenchServer {
public:
    // postgres: a libpq connection string for the database, or empty for
    // SQLite; configure: a change of the configuration before the seed.
    BenchServer(const std::string& program, const fs::path& dir, int documents, bool files,
                const std::string& postgres = {}, const std::function<void(json&)>& configure = {},
                unsigned descriptors = 0)
        : dir_(dir) {
        const std::string config = (dir / "appserver.json").string();
        fs::create_directories(dir);
        check(runProgram({program, "init", "--config", config}) == 0, "init");
        if (!postgres.empty()) usePostgres(config, postgres);
        if (configure) {
            json j = json::parse(std::ifstream(config));
            configure(j);
            std::ofstream(config) << j.dump(2);
        }
        std::vector<std::string> seed{program, "seed", "--config", config, "--documents", std::to_string(documents)};
        if (!files) seed.push_back("--no-files");
        check(runProgram(seed) == 0, "seed");
        check(runProgram({program, "user", "add", "bench", "--company", "1", "--config", config}, {}, "clave\n") == 0,
              "user add");
        const fs::path portFile = dir / "port";
        // descriptors: the server's limit of open descriptors, as a unit sets it.
        std::vector<std::string> serve{program, "serve",     "--config", config,        "--port",
                                       "0",     "--threads", "4",        "--port-file", portFile.string()};
        if (descriptors) {
            const std::string limit = std::to_string(descriptors);
            serve.insert(serve.begin(), {"/usr/bin/prlimit", "--nofile=" + limit + ":" + limit});
        }
        process_ = std::make_unique<ChildProcess>(serve);
        for (int i = 0; i < 3000 && !port_; ++i) {
            std::ifstream in(portFile);
            if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        check(port_ != 0, "the server did not start");
    }
    ~BenchServer() {
        process_->signal(SIGTERM);
        process_->waitFor(std::chrono::seconds(20));
        process_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    unsigned short port() const { return port_; }
    pid_t pid() const { return process_->pid(); }
    fs::path root() const { return dir_ / "storage" / "empresa1"; }

private:
    static void usePostgres(const std::string& config, const std::string& connection) {
        json j = json::parse(std::ifstream(config));
        j["aliases"]["main"] = {{"backend", "postgresql"}, {"connection", connection}};
        std::ofstream(config) << j.dump(2);
    }

    fs::path dir_;
    std::unique_ptr<ChildProcess> process_;
    unsigned short port_ = 0;
};

// Rows per second of one answer of `rows` rows (median of five), and the
// server's resident memory while it sends an answer of `bigRows` rows,
// sampled every few milliseconds, against its memory just before.
void benchRows(const std::string& program, const fs::path& scratch, const std::string& engine, int rows, int bigRows,
               const std::string& postgres) {
    {
        BenchServer server(program, scratch / ("filas-" + engine), rows, false, postgres);
        TestClient client(server.port());
        const std::string token = client.signOn("bench", "clave", 1);
        client.parseJson = false;
        std::vector<double> times;
        std::size_t bytes = 0;
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            const Reply r = client.infoBase(token, 1, "20240101", "20241231");
            times.push_back(seconds(Clock::now() - start));
            check(r.status == 200, "provider answered " + std::to_string(r.status));
            bytes = r.raw.size();
        }
        client.parseJson = true;
        check(
            client.infoBase(token, 1, "20240101", "20241231").body.at("rows").size() == static_cast<std::size_t>(rows),
            "row count");
        std::sort(times.begin(), times.end());
        std::printf("SPrvdrInfoBase on %s: %d rows, %.1f MB answer, median %.3f s, best %.3f s: %.0f rows/s (median)\n",
                    engine.c_str(), rows, bytes / 1e6, times[2], times[0], rows / times[2]);
    }
    if (bigRows <= 0) return;
    // The seeder inserts row by row, too slowly for a million rows on
    // PostgreSQL: a tenth is seeded and copied nine times in the database.
    const int seeded = postgres.empty() ? bigRows : bigRows / 10;
    BenchServer server(program, scratch / ("grande-" + engine), seeded, false, postgres);
    if (!postgres.empty()) {
        soci::session sql(soci::postgresql, postgres);
        for (int copy = 1; copy < 10; ++copy)
            sql << "INSERT INTO documents (cod_empr, cod_docu, cod_empl, detalle, node, child, filed_on,"
                   " tipo_documento, confidencial, ruta_archivo, extension)"
                   " SELECT cod_empr, cod_docu + :n, cod_empl, detalle, node, child, filed_on, tipo_documento,"
                   " confidencial, ruta_archivo, extension FROM documents WHERE cod_empr = 1 AND cod_docu <= :s",
                soci::use(copy * seeded), soci::use(seeded);
        sql << "ANALYZE";
    }
    TestClient client(server.port());
    const std::string token = client.signOn("bench", "clave", 1);
    client.parseJson = false;
    const long idle = residentKilobytes(server.pid());
    long peak = idle;
    std::atomic<bool> done{false};
    Reply big;
    const auto start = Clock::now();
    std::thread asker([&] {
        big = client.infoBase(token, 1, "20240101", "20241231");
        done = true;
    });
    while (!done) {
        peak = std::max(peak, residentKilobytes(server.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    asker.join();
    const double took = seconds(Clock::now() - start);
    check(big.status == 200, "provider answered " + std::to_string(big.status));
    std::printf(
        "SPrvdrInfoBase on %s: %d rows, %.1f MB answer in %.3f s (%.0f rows/s); server resident memory"
        " %.1f MiB before, %.1f MiB at most during the answer (+%.1f MiB)\n",
        engine.c_str(), bigRows, big.raw.size() / 1e6, took, bigRows / took, idle / 1024.0, peak / 1024.0,
        (peak - idle) / 1024.0);
}

void benchCopies(const std::string& program, const fs::path& scratch, int documents) {
    BenchServer server(program, scratch / "copias", documents, true);
    TestClient client(server.port());
    const std::string token = client.signOn("bench", "clave", 1);
    const json rows = client.infoBase(token, 1, "20240101", "20241231").body.at("rows");
    check(rows.size() == static_cast<std::size_t>(documents), "row count");
    const std::string base = "D:\\Docs\\Empresa1", folder = base + "\\Integracion";
    check(client.generic(token, 1, json::array({"CleanFilesOnTargetPath", folder})).body.at("result") == 0, "clean");

    std::vector<json> requests;
    for (const auto& row : rows) {
        std::string ruta = row[12].get<std::string>();
        ruta.erase(ruta.find_last_not_of(' ') + 1);
        requests.push_back(json::array({"CopyFilesOnTargetPath", folder,
                                        base + "\\" + row[7].get<std::string>() + "\\" + row[8].get<std::string>(),
                                        folder + "\\" + ruta}));
    }
    client.parseJson = false;
    const auto start = Clock::now();
    for (const auto& request : requests) {
        const Reply r = client.generic(token, 1, request);
        check(r.status == 200 && r.raw.find("\"result\":0") != std::string::npos, "copy failed: " + r.raw);
    }
    const double served = seconds(Clock::now() - start);

    // The same files with one cp of the whole store.
    const fs::path target = scratch / "cp-destino";
    fs::remove_all(server.root() / "Integracion");
    const std::string cp = "cp -R '" + server.root().string() + "/.' '" + target.string() + "'";
    const auto cpStart = Clock::now();
    check(std::system(cp.c_str()) == 0, "cp");
    const double copied = seconds(Clock::now() - cpStart);
    fs::remove_all(target);

    std::printf("CopyFilesOnTargetPath: %d documents in %.3f s: %.0f copies/s\n", documents, served,
                documents / served);
    std::printf("cp -R of the same files: %.3f s: %.0f copies/s\n", copied, documents / copied);
    std::printf("ratio server/cp: %.3f\n", copied / served);
}

// The calls of an integration run from a native client on one kept-alive
// connection, against a server someone else started: the cleaning, then one
// "CopyFilesOnTargetPath" per row of the range, as the module composes it.
int copyLoop(unsigned short port, const std::string& login, const std::string& password, const std::string& from,
             const std::string& to) {
    TestClient client(port);
    const std::string token = client.signOn(login, password, 1);
    const json rows = client.infoBase(token, 1, from, to).body.at("rows");
    const json base = client.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1})).body.at("args")[1][2];
    const std::string folder = base.get<std::string>() + "\\Integracion";
    check(client.generic(token, 1, json::array({"CleanFilesOnTargetPath", folder})).body.at("result") == 0, "clean");
    const auto trimmed = [](const json& v) {
        std::string s = v.is_string() ? v.get<std::string>() : "";
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    std::vector<std::string> bodies;
    for (const auto& row : rows)
        bodies.push_back(
            json({{"args",
                   json::array({json::array({"CopyFilesOnTargetPath", folder,
                                             base.get<std::string>() + "\\" + trimmed(row[7]) + "\\" + trimmed(row[8]),
                                             folder + "\\" + trimmed(row[12])}),
                                json{{"vt", "empty"}}})}})
                .dump());
    client.parseJson = false;
    const auto start = Clock::now();
    for (const auto& body : bodies) {
        const Reply r = client.post("methods/Generic", token, 1, body);
        check(r.status == 200 && r.raw.find("\"result\":0") != std::string::npos, "copy failed: " + r.raw);
    }
    const double served = seconds(Clock::now() - start);
    std::printf("rows %zu seconds %.3f ms_per_row %.3f\n", bodies.size(), served,
                bodies.empty() ? 0.0 : served * 1000 / bodies.size());
    return 0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

void benchSignOnFlood(const std::string& program, const fs::path& scratch, bool throttled, int seconds) {
    constexpr int flooders = 32;
    constexpr long checkMiB = 64;  // what one argon2id check of `user add`'s cost takes
    int concurrentChecks = 0;
    BenchServer server(program, scratch / (throttled ? "avalancha" : "avalancha-abierta"), 400, false, {},
                       [&](json& j) {
                           if (!throttled)
                               j["sign_on"]["free_failures"] = j["sign_on"]["lockout_failures"] = 1000000000;
                           concurrentChecks = j["sign_on"]["concurrent_checks"].get<int>();
                       });
    TestClient signedOn(server.port());
    const std::string token = signedOn.signOn("bench", "clave", 1);
    signedOn.parseJson = false;
    for (int i = 0; i < 20; ++i) signedOn.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1}));
    const long idle = residentKilobytes(server.pid());

    std::atomic<bool> done{false};
    std::atomic<long> refused{0}, waited{0}, busy{0}, other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < flooders; ++i)
        threads.emplace_back([&, i] {
            TestClient client(server.port());
            client.sourceAddress = "127.0.1." + std::to_string(10 + i);
            client.parseJson = false;
            // Half guess at the real user, half at logins that do not exist.
            const std::string login = i % 2 ? "bench" : "intruso" + std::to_string(i);
            for (long n = 0; !done; ++n) {
                int status = 0;
                try {
                    status = client.signOnReply(login, "mala-" + std::to_string(n), 1).status;
                } catch (const std::exception&) {
                }
                (status == 401 ? refused : status == 429 ? waited : status == 503 ? busy : other)++;
            }
        });
    std::vector<double> latencies;
    long peak = idle;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const Reply r = signedOn.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1}));
        latencies.push_back(seconds_ms(Clock::now() - start));
        check(r.status == 200, "the signed-on client got " + std::to_string(r.status));
        peak = std::max(peak, residentKilobytes(server.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
    for (auto& t : threads) t.join();
    const long last = residentKilobytes(server.pid());
    constexpr long slackMiB = 16;  // buffers, queues and the check threads' stacks
    const long bound = idle + (concurrentChecks * checkMiB + slackMiB) * 1024;
    const long attempts = refused + waited + busy + other;
    std::printf(
        "sign-on flood (%s): %d clients, %d s, %ld attempts (%.0f/s): %ld wrong (401), %ld throttled (429), "
        "%ld busy (503), %ld other\n",
        throttled ? "throttle as configured" : "throttle opened wide", flooders, seconds, attempts,
        attempts / double(seconds), refused.load(), waited.load(), busy.load(), other.load());
    std::printf(
        "  memory: idle %.1f MB, peak %.1f MB, at the end %.1f MB; bound idle + %d checks x %ld MiB + %ld MiB"
        " = %.1f MB: %s\n",
        idle / 1024.0, peak / 1024.0, last / 1024.0, concurrentChecks, checkMiB, slackMiB, bound / 1024.0,
        peak <= bound ? "within" : "OVER");
    std::printf("  signed-on client: %zu calls, median %.2f ms, p99 %.2f ms, max %.2f ms\n", latencies.size(),
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0));
}

}  // namespace

// Opens `count` connections from `addresses` loopback addresses in turn
// and leaves them idle; gives those the server took within ten seconds.
std::vector<std::unique_ptr<tcp::socket>> holdIdle(net::io_context& ioc, unsigned short port, int count,
                                                   int addresses) {
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    std::vector<char> connected(count, 0);
    const tcp::endpoint server(net::ip::make_address("127.0.0.1"), port);
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<tcp::socket>(ioc);
        socket->open(tcp::v4());
        socket->bind(tcp::endpoint(net::ip::make_address("127.0.0." + std::to_string(2 + i % addresses)), 0));
        socket->async_connect(server, [&connected, i](boost::system::error_code ec) { connected[i] = !ec; });
        sockets.push_back(std::move(socket));
    }
    ioc.run_for(std::chrono::seconds(10));
    ioc.restart();
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int i = 0; i < count; ++i)
        if (connected[i]) held.push_back(std::move(sockets[i]));
    return held;
}

// With `idle` connections held idle from `addresses` addresses, how soon a
// signed-on client's request on a new connection is answered (five of them,
// one after another), by a server limited to `descriptors` open descriptors.
void benchIdleConnections(const std::string& program, const fs::path& scratch, int idle, int addresses,
                          unsigned descriptors) {
    // This process holds the connections: its own limit is raised to the hard one.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < static_cast<rlim_t>(idle) * 2 + 1000) {
        std::printf("%d idle connections: skipped, the descriptor limit (ulimit -Hn) is %lu\n", idle,
                    static_cast<unsigned long>(limit.rlim_cur));
        return;
    }
    BenchServer server(program, scratch / "ociosas", 400, false, {}, {}, descriptors);
    std::string token;
    {
        TestClient client(server.port());
        token = client.signOn("bench", "clave", 1);
    }
    net::io_context ioc;
    const auto held = holdIdle(ioc, server.port(), idle, addresses);
    // The server first takes (or turns away) the burst waiting in its queue.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> times;
    int answered = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        try {
            TestClient client(server.port());
            answered += client.infoBase(token, 1, "20240101", "20240131").status == 200;
        } catch (const std::exception&) {
        }
        times.push_back(seconds_ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "%d idle connections asked from %d address(es), %zu held, server limited to %s descriptors: a signed-on "
        "client's request on a new connection answered %d of 5, median %.1f ms, worst %.1f ms\n",
        idle, addresses, held.size(), descriptors ? std::to_string(descriptors).c_str() : "the inherited", answered,
        times[2], times.back());
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--idle-connections") {
        const fs::path scratch =
            fs::temp_directory_path() / ("appserver-bench-" + std::to_string(std::random_device{}()));
        try {
            benchIdleConnections(argv[2], scratch, 5000, 1, 1024);
            benchIdleConnections(argv[2], scratch, 5000, 5, 0);
        } catch (const std::exception& e) {
            std::cerr << "appserver_bench: " << e.what() << '\n';
            fs::remove_all(scratch);
            return 1;
        }
        fs::remove_all(scratch);
        return 0;
    }
    if (argc == 7 && std::string(argv[1]) == "--copy-loop") {
        try {
            return copyLoop(static_cast<unsigned short>(std::stoi(argv[2])), argv[3], argv[4], argv[5], argv[6]);
        } catch (const std::exception& e) {
            std::cerr << "appserver_bench: " << e.what() << '\n';
            return 1;
        }
    }
    if (argc < 2) {
        std::cerr << "uso: appserver_bench APPSERVER [FILAS] [COPIAS]\n";
        return 2;
    }
    const std::string program = argv[1];
    const int rows = argc > 2 ? std::stoi(argv[2]) : 100000;
    const int copies = argc > 3 ? std::stoi(argv[3]) : 10000;
    const int flood = argc > 4 ? std::stoi(argv[4]) : 10;
    const fs::path scratch = fs::temp_directory_path() / ("appserver-bench-" + std::to_string(std::random_device{}()));
    const char* postgres = std::getenv("BENCH_PG");  // a libpq connection string: PostgreSQL too
    const int bigRows = std::getenv("BIG_ROWS") ? std::stoi(std::getenv("BIG_ROWS")) : 1000000;
    try {
        benchRows(program, scratch, "SQLite", rows, bigRows, {});
        if (postgres && *postgres) benchRows(program, scratch, "PostgreSQL", rows, bigRows, postgres);
        benchCopies(program, scratch, copies);
        benchSignOnFlood(program, scratch, true, flood);
        benchSignOnFlood(program, scratch, false, flood);
        benchIdleConnections(program, scratch, 5000, 1, 1024);
        benchIdleConnections(program, scratch, 5000, 5, 0);
    } catch (const std::exception& e) {
        std::cerr << "appserver_bench: " << e.what() << '\n';
        fs::remove_all(scratch);
        return 1;
    }
    fs::remove_all(scratch);
    return 0;
}
