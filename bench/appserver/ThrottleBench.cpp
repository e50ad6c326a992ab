// What the sign-on throttle's counts in the database cost per sign-on: the
// statements a right and a wrong sign-on add, on SQLite (a file, as the
// server opens it) and on PostgreSQL when BENCH_PG names one, over a table
// already holding many failure records.
//   appserver_throttle_bench [SIGN_ONS]
#include <soci/soci.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "Database.h"
#include "SignOnThrottle.h"

namespace {

using appserver::SignOnThrottle;
using Clock = std::chrono::steady_clock;

double microsEach(Clock::duration d, int n) { return std::chrono::duration<double, std::micro>(d).count() / n; }

// Times both kinds of sign-on on one session, one after the other, so the figures are the cost
// without competing clients.
void measure(const std::string& engine, const appserver::AliasConfig& alias, int signOns) {
    soci::session sql;
    appserver::openSession(sql, alias);
    appserver::migrate(sql);
    // A database named by BENCH_PG keeps its rows between runs, so both tables are emptied first.
    // Whatever they held is lost.
    sql << "DELETE FROM sign_on_failures";
    sql << "DELETE FROM sign_on_checks";
    SignOnThrottle throttle({});
    const auto now = SignOnThrottle::Clock::now();
    // Each login is new, while the addresses repeat every 250, so each address ends up with 40 of
    // the 10000 failures.
    for (int i = 0; i < 10000; ++i)  // others' failures already counted
        throttle.failed(sql, "previo" + std::to_string(i), "10.1." + std::to_string(i % 250) + ".1", now);
    const auto t0 = Clock::now();
    for (int i = 0; i < signOns; ++i) {
        // With the default 2000 sign-ons, each of the 50 logins comes 40 times and each of the 200
        // addresses 10 times.
        const std::string login = "bueno" + std::to_string(i % 50), address = "10.2.0." + std::to_string(i % 200);
        if (throttle.admit(sql, login, address, SignOnThrottle::Clock::now()).allowed)
            throttle.succeeded(sql, login, address);
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < signOns; ++i) {
        // The login is new each time, so failures gather by address only: 10 for each with the
        // default count.
        const std::string login = "malo" + std::to_string(i), address = "10.3.0." + std::to_string(i % 200);
        // One instant serves all three calls, so they judge the same moment.
        const auto at = SignOnThrottle::Clock::now();
        if (throttle.admit(sql, login, address, at).allowed) {
            throttle.failed(sql, login, address, at);
            throttle.describe(sql, login, address, at);
        }
    }
    const auto t2 = Clock::now();
    // The averages divide by the sign-ons asked for, including those that admit refused and that
    // therefore ran fewer statements.
    std::cout << engine << ": right sign-on " << microsEach(t1 - t0, signOns) << " us of throttle, wrong sign-on "
              << microsEach(t2 - t1, signOns) << " us (over 10000 records, " << signOns << " each)\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int signOns = argc > 1 ? std::atoi(argv[1]) : 2000;
    // The process id keeps runs at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("throttle-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    try {
        measure("sqlite", {"sqlite3", (dir / "bench.db").string()}, signOns);
        if (const char* pg = std::getenv("BENCH_PG")) measure("postgresql", {"postgresql", pg}, signOns);
    } catch (const std::exception& e) {
        std::cerr << "appserver_throttle_bench: " << e.what() << "\n";
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::filesystem::remove_all(dir);
}
