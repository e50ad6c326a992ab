#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <spdlog/logger.h>
#include <string>

namespace appserver {

struct LogEntry {
    std::string user;
    std::optional<int> company;
    std::string route;  // the route, or "Generic:" and the command
    int status = 0;
    std::chrono::steady_clock::duration duration{};
};

// One JSON line per request. Values are escaped here so no user text can
// break a line; passwords never reach an entry.
class RequestLog {
public:
    explicit RequestLog(spdlog::sink_ptr sink);
    static RequestLog toStdout();

    void write(const LogEntry& entry) const;
    void note(const std::string& text) const;  // a plain event: start, stop

private:
    std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace appserver
