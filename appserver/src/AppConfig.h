#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "PasswordCheckPool.h"
#include "RequestLimits.h"
#include "SignOnThrottle.h"

namespace appserver {

// One database a client can name by its alias (header X-Alias).
struct AliasConfig {
    std::string backend;     // "sqlite3" or "postgresql"
    std::string connection;  // sqlite3: the database file; postgresql: a libpq connection string
};

// The server's configuration file (JSON). Relative paths in it are read
// against the folder of the file, so a configuration and its database can
// be moved together.
struct AppConfig {
    std::filesystem::path file;
    std::string listen = "127.0.0.1";
    unsigned short port = 8211;
    unsigned threads = 0;  // 0: one per processor
    std::string serverName = "VGnGpiob.VGnGpiobDmr";
    std::string serverGuid = "{8810C981-1999-45B2-906A-0D762E45F9D7}";
    std::filesystem::path signingKeyFile;
    std::chrono::seconds tokenLifetime{8 * 3600};
    std::filesystem::path storage;  // where `seed` puts the companies' storage roots
    std::string defaultAlias = "main";
    std::map<std::string, AliasConfig> aliases;
    std::size_t maxBodyBytes = 1024 * 1024;
    std::chrono::seconds readTimeout{30};
    std::chrono::seconds writeTimeout{30};
    // Open connections in all and per client address; 0: sized from the
    // descriptor limit (a quarter of the whole per address).
    std::size_t maxConnections = 0;
    std::size_t maxConnectionsPerAddress = 0;
    // Each alias's connections for streamed answers, of which so many stay
    // open unused, and how long a request waits for one before a 503.
    std::size_t streamConnections = 16;
    std::size_t keptStreamConnections = 2;
    std::chrono::milliseconds connectionWait{2000};
    // The work pool where whatever waits runs (0 threads: twice the
    // processors, at least 8) and the jobs that may wait for it.
    unsigned workThreads = 0;
    std::size_t workQueue = 4096;
    RequestLimits requestLimits;
    CheckPoolSettings passwordChecks;
    ThrottleSettings signOnThrottle;
    std::filesystem::path tlsCertificate;
    std::filesystem::path tlsPrivateKey;
    // How long a run's lease on its target folder lasts unused before
    // another run may take the folder ("lease_idle_minutes", fractions allowed).
    std::chrono::milliseconds leaseIdle{std::chrono::minutes(5)};
    // Behind a balancer: the peers whose connections begin with a PROXY
    // protocol header ("proxy_protocol_from"), who may read /metrics
    // ("metrics_from"), both addresses or CIDR blocks, and how long a
    // signal to stop leaves the server draining ("drain_seconds").
    std::vector<std::string> proxyProtocolFrom;
    std::vector<std::string> metricsFrom{"127.0.0.1", "::1"};
    std::chrono::seconds drain{5};

    bool tlsEnabled() const { return !tlsCertificate.empty() && !tlsPrivateKey.empty(); }
    // Only one of the TLS files named would start the server on plain HTTP
    // while its administrator meant HTTPS: throws SettingRefused, naming
    // the file and the setting missing. `serve` checks before it opens anything.
    void requireWholeTls() const;
    const AliasConfig& alias(const std::string& name) const;  // throws when unknown

    // The configuration `init` writes when none exists: one SQLite alias
    // "main" beside the file, the signing key and the storage beside it too.
    static AppConfig defaults(const std::filesystem::path& file);
    static AppConfig load(const std::filesystem::path& file);
    void save() const;
};

}  // namespace appserver
