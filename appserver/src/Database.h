#pragma once
#include <soci/soci.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppConfig.h"
#include "RightQuery.h"

namespace appserver {

// Opens one connection of an alias: SQLite with a busy time-out, write-ahead
// journal and foreign keys on; PostgreSQL from its libpq connection string.
void openSession(soci::session& sql, const AliasConfig& alias);

// Creates the tables and indexes when they are missing. The same statements
// run on both engines.
void migrate(soci::session& sql);

// The connection pools of every configured alias, opened and migrated at
// start. A route leases a session with a `Lease`, which ends with that
// object. A connection is checked when it is leased and opened anew when its
// server has ended it (a restart, a terminated session) or an error left it
// broken; when it cannot be opened the lease throws DatabaseUnavailable.
class Database {
    struct Alias;

public:
    Database(const AppConfig& config, std::size_t poolSize);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool hasAlias(const std::string& alias) const;
    // Where the alias connects, for readers that open a connection of their own.
    const AliasConfig& settings(const std::string& alias);

    class Lease {
    public:
        Lease(Database& database, const std::string& alias);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        soci::session& sql();
        RightQuery& rights();

    private:
        Alias& alias_;
        std::size_t position_;
    };

private:
    Alias& alias(const std::string& name);

    std::map<std::string, std::unique_ptr<Alias>> aliases_;
};

}  // namespace appserver
