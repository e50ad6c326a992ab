#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace appserver {

// One alias's database connections, both its pools together.
struct PoolUsage {
    std::string alias;
    std::size_t inUse = 0;
    std::size_t waiting = 0;
};

// The gauges read from their owners when the metrics are asked for.
struct MetricsSnapshot {
    std::size_t checksRunning = 0;
    std::size_t checksWaiting = 0;
    std::vector<PoolUsage> pools;
    std::optional<long long> leasesHeld;  // none when the database could not tell
};

// What an operator watches of one server, kept as the requests are
// answered and written in the Prometheus text format (version 0.0.4).
// Routes are names the server gives, never a client's text, so the number
// of series stays bounded.
class Metrics {
public:
    static const std::vector<double>& bucketBounds();  // seconds, ascending

    void record(const std::string& route, int status, std::chrono::steady_clock::duration duration);
    void connectionOpened() { open_.fetch_add(1, std::memory_order_relaxed); }
    void connectionClosed() { open_.fetch_sub(1, std::memory_order_relaxed); }
    void setDraining(bool draining) { draining_.store(draining); }
    bool draining() const { return draining_.load(); }

    std::string render(const MetricsSnapshot& snapshot) const;

private:
    struct Histogram {
        std::vector<std::uint64_t> counts;  // per bound, not cumulative
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex mutex_;  // guards the two maps
    std::map<std::pair<std::string, int>, std::uint64_t> requests_;
    std::map<std::string, Histogram> durations_;
    std::atomic<long> open_{0};
    std::atomic<bool> draining_{false};
};

// A label value as the text format writes it between its quotes.
std::string escapeLabelValue(std::string_view value);

}  // namespace appserver
