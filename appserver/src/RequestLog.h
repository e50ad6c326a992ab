#pragma once
#include <spdlog/logger.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace appserver {

struct LogEntry {
    std::string id;    // the request id the client got
    std::string peer;  // the client's address
    std::string user;
    std::optional<int> company;
    std::string route;  // the route, or "Generic:" and the command
    int status = 0;
    std::chrono::steady_clock::duration duration{};
    std::string detail;  // what went wrong, in full: never sent to the client
};

// One JSON line per request. Values are escaped here, and bytes that are
// not UTF-8 replaced, so no client's text can break a line; passwords never
// reach an entry.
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
