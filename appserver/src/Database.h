#pragma once
#include <soci/soci.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppConfig.h"
#include "Metrics.h"
#include "RightQuery.h"

namespace appserver {

// Opens one connection of an alias: SQLite with a busy time-out, write-ahead
// journal and foreign keys on; PostgreSQL from its libpq connection string.
void openSession(soci::session& sql, const AliasConfig& alias);

// Creates the tables and indexes when they are missing. The same statements
// run on both engines.
void migrate(soci::session& sql);

struct DatabasePoolSettings {
    // Connections of each alias kept for streamed answers, apart from the
    // requests' own: a slow reader holds one for its answer's life, and
    // readers that never read cannot take the connections every other
    // request checks its caller on.
    std::size_t streamConnections = 16;
    // Of those, how many stay open once given back; the rest close, so a
    // burst of streams leaves neither its descriptors nor its caches.
    std::size_t keptStreamConnections = 2;
    // How long a lease waits for a free connection before the request is
    // answered 503 "Servidor ocupado".
    std::chrono::milliseconds leaseWait{2000};
};

// The connection pools of every configured alias, opened and migrated at
// start. A route leases a session with a `Lease`, which ends with that
// object. A connection is checked when it is leased and opened anew when its
// server has ended it (a restart, a terminated session) or an error left it
// broken; when it cannot be opened the lease throws DatabaseUnavailable, and
// when none is free within the settings' wait, an HttpError 503. The
// streamed answers' connections are opened at their first lease.
class Database {
    struct Alias;
    struct Pool;

public:
    enum class Use { request, stream };

    Database(const AppConfig& config, std::size_t poolSize, DatabasePoolSettings settings = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool hasAlias(const std::string& alias) const;
    // Where the alias connects, for readers that open a connection of their own.
    const AliasConfig& settings(const std::string& alias);
    // Each alias's connections leased and leases waiting, both pools together.
    std::vector<PoolUsage> usage();

    class Lease {
    public:
        Lease(Database& database, const std::string& alias, Use use = Use::request);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        soci::session& sql();
        RightQuery& rights();

    private:
        Pool& pool_;
        std::size_t position_;
    };

private:
    Alias& alias(const std::string& name);

    DatabasePoolSettings settings_;
    std::map<std::string, std::unique_ptr<Alias>> aliases_;
};

}  // namespace appserver
