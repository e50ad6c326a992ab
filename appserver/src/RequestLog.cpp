/*
 * Builds each log line by hand as one JSON object and passes it to a spdlog logger whose pattern
 * adds nothing of its own and which flushes at info level. Text values go through
 * appendJsonString; keys and whole numbers are appended directly.
 */
#include "RequestLog.h"

#include <spdlog/sinks/stdout_sinks.h>

#include "JsonText.h"

namespace appserver {

namespace {

std::string nowText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t s = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buffer[40];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    // Milliseconds go where strftime stopped, padded to three digits: 7 ms gives ".007Z". The Z
    // holds because gmtime_r filled tm in UTC.
    std::snprintf(buffer + n, sizeof buffer - n, ".%03dZ", static_cast<int>(ms));
    return buffer;
}

}  // namespace

RequestLog::RequestLog(spdlog::sink_ptr sink) : logger_(std::make_shared<spdlog::logger>("requests", std::move(sink))) {
    logger_->set_pattern("%v");
    logger_->flush_on(spdlog::level::info);
}

RequestLog RequestLog::toStdout() { return RequestLog(std::make_shared<spdlog::sinks::stdout_sink_mt>()); }

void RequestLog::write(const LogEntry& e) const {
    std::string line = "{\"time\":";
    appendJsonString(line, nowText());
    line += ",\"id\":";
    appendJsonString(line, e.id);
    line += ",\"peer\":";
    appendJsonString(line, e.peer);
    line += ",\"user\":";
    appendJsonString(line, e.user);
    line += ",\"company\":";
    // No company is written as null, so this key is present in each request's line, while detail
    // is left out when empty.
    line += e.company ? std::to_string(*e.company) : "null";
    line += ",\"route\":";
    appendJsonString(line, e.route);
    line += ",\"status\":" + std::to_string(e.status);
    line += ",\"duration_ms\":";
    appendJsonNumber(line, std::chrono::duration<double, std::milli>(e.duration).count());
    if (!e.detail.empty()) {
        line += ",\"detail\":";
        appendJsonString(line, e.detail);
    }
    line += "}";
    // The line is an argument, not the format: its own braces would otherwise be read as
    // placeholders.
    logger_->info("{}", line);
}

void RequestLog::note(const std::string& text) const {
    std::string line = "{\"time\":";
    appendJsonString(line, nowText());
    line += ",\"event\":";
    appendJsonString(line, text);
    line += "}";
    logger_->info("{}", line);
}

}  // namespace appserver
