#pragma once
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "AppConfig.h"
#include "AppServer.h"

namespace apptest {

// One server process's worth of serving over a configuration, on 127.0.0.1
// and a port of its own, with its log kept in memory. It serves on a thread
// from construction and stops at destruction. Several on one database are
// what several server machines sharing it would be.
class ServerInstance {
public:
    explicit ServerInstance(const appserver::AppConfig& config);
    ~ServerInstance();
    ServerInstance(const ServerInstance&) = delete;
    ServerInstance& operator=(const ServerInstance&) = delete;

    unsigned short port() const { return server_->port(); }
    std::string log() const { return log_->str(); }
    // Stops the server and waits for it (also done by the destructor).
    void stop();

private:
    std::shared_ptr<std::ostringstream> log_;
    std::unique_ptr<appserver::AppServer> server_;
    std::thread thread_;
    std::future<void> stopped_;  // ready once `run` has returned
};

}  // namespace apptest
