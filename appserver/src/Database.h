#pragma once
#include <map>
#include <memory>
#include <soci/soci.h>
#include <string>

#include "AppConfig.h"

namespace appserver {

// Opens one connection of an alias: SQLite with a busy time-out, write-ahead
// journal and foreign keys on; PostgreSQL from its libpq connection string.
void openSession(soci::session& sql, const AliasConfig& alias);

// Creates the tables and indexes when they are missing. The same statements
// run on both engines.
void migrate(soci::session& sql);

// The connection pools of every configured alias, opened and migrated at
// start. A route leases a session with `soci::session sql(db.pool(alias))`;
// the lease ends with the session object.
class Database {
public:
    Database(const AppConfig& config, std::size_t poolSize);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool hasAlias(const std::string& alias) const;
    soci::connection_pool& pool(const std::string& alias);

private:
    std::map<std::string, std::unique_ptr<soci::connection_pool>> pools_;
};

}  // namespace appserver
