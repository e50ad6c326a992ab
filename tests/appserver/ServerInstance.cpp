/*
 * Runs an AppServer on a thread of its own, whose last act is to fulfil the promise behind
 * `stopped_`; `stop()` asks the server to end, then passes thread and future to `joinBounded`, and
 * does nothing once the thread is joined.
 */
#include "ServerInstance.h"

#include <spdlog/sinks/ostream_sink.h>

#include "TestServer.h"

namespace apptest {

ServerInstance::ServerInstance(const appserver::AppConfig& config) : log_(std::make_shared<std::ostringstream>()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*log_);
    server_ = std::make_unique<appserver::AppServer>(config, appserver::RequestLog(sink));
    std::promise<void> done;
    stopped_ = done.get_future();
    thread_ = std::thread([this, done = std::move(done)]() mutable {
        server_->run();
        done.set_value();
    });
}

ServerInstance::~ServerInstance() { stop(); }

void ServerInstance::stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    joinBounded(thread_, stopped_);
}

}  // namespace apptest
