// The load of several integration runs at once against a server someone
// else started (scale-bench starts instances behind HAProxy): CLIENTS
// clients, each on its own kept-alive connection, first making the run's
// copies (one "CopyFilesOnTargetPath" per row, the rows shared out among the
// clients, ROUNDS times over), then reading the provider's answer of the
// whole year ROUNDS times each; PHASE "copies" or "rows" makes only that
// one, so that the processor time of each can be measured apart. Prints one
// line per phase:
//   copies N seconds S
//   rows N seconds S
// Usage: appserver_scale_bench PORT USER PASSWORD CLIENTS ROUNDS [PHASE]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "TestClient.h"

using apptest::Reply;
using apptest::TestClient;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::string trimmed(const json& v) {
    std::string s = v.is_string() ? v.get<std::string>() : "";
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Runs `work(client index)` on `clients` threads at once; the seconds all
// of them took, and whether every one finished without a failure.
template <typename Work>
double together(int clients, Work work, std::atomic<bool>& failed) {
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            try {
                work(c);
            } catch (const std::exception& e) {
                std::cerr << "appserver_scale_bench: client " << c << ": " << e.what() << '\n';
                failed = true;
            }
        });
    for (auto& t : threads) t.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The run's copies of every row, shared out among the clients, ROUNDS times.
void copyPhase(TestClient& first, unsigned short port, const std::string& token, const json& rows, int clients,
               int rounds, std::atomic<bool>& failed) {
    const std::string base = first.generic(token, 1, json::array({"VeriFyPathOnDataBase", 1})).body.at("args")[1][2];
    const std::string folder = base + "\\Integracion";
    if (first.generic(token, 1, json::array({"CleanFilesOnTargetPath", folder})).body.at("result") != 0)
        throw std::runtime_error("the target folder was not cleaned");
    std::vector<std::string> bodies;
    for (const auto& row : rows)
        bodies.push_back(
            json({{"args", json::array({json::array({"CopyFilesOnTargetPath", folder,
                                                     base + "\\" + trimmed(row[7]) + "\\" + trimmed(row[8]),
                                                     folder + "\\" + trimmed(row[12])}),
                                        json{{"vt", "empty"}}})}})
                .dump());
    const double copying = together(
        clients,
        [&](int c) {
            TestClient client(port);
            client.parseJson = false;
            for (int round = 0; round < rounds; ++round)
                for (std::size_t i = c; i < bodies.size(); i += clients) {
                    const Reply r = client.post("methods/Generic", token, 1, bodies[i]);
                    if (r.status != 200 || r.raw.find("\"result\":0") == std::string::npos)
                        throw std::runtime_error("copy answered " + std::to_string(r.status) + ": " + r.raw);
                }
        },
        failed);
    std::printf("copies %zu seconds %.3f\n", bodies.size() * rounds, copying);
}

// The provider's answer of the whole year, ROUNDS times by each client.
void readPhase(unsigned short port, const std::string& token, std::size_t rowCount, int clients, int rounds,
               std::atomic<bool>& failed) {
    const double reading = together(
        clients,
        [&](int) {
            TestClient client(port);
            client.parseJson = false;
            for (int round = 0; round < rounds; ++round) {
                const Reply r = client.infoBase(token, 1, "20240101", "20241231");
                if (r.status != 200) throw std::runtime_error("provider answered " + std::to_string(r.status));
            }
        },
        failed);
    std::printf("rows %zu seconds %.3f\n", rowCount * rounds * clients, reading);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::cerr << "usage: appserver_scale_bench PORT USER PASSWORD CLIENTS ROUNDS [copies|rows]\n";
        return 2;
    }
    const std::string phase = argc == 7 ? argv[6] : "";
    const auto port = static_cast<unsigned short>(std::stoi(argv[1]));
    const std::string login = argv[2], password = argv[3];
    const int clients = std::stoi(argv[4]), rounds = std::stoi(argv[5]);
    try {
        TestClient first(port);
        // A token is good at every instance that shares the signing key.
        const std::string token = first.signOn(login, password, 1);
        const json rows = first.infoBase(token, 1, "20240101", "20241231").body.at("rows");
        std::atomic<bool> failed{false};
        if (phase != "rows") copyPhase(first, port, token, rows, clients, rounds, failed);
        if (phase != "copies") readPhase(port, token, rows.size(), clients, rounds, failed);
        std::fflush(stdout);
        return failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::cerr << "appserver_scale_bench: " << e.what() << '\n';
        return 1;
    }
}
