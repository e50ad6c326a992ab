#include "Database.h"

#include <libpq-fe.h>
#include <malloc.h>
#include <poll.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "DatabaseUnavailable.h"
#include "HttpError.h"

namespace appserver {

namespace {

// Text columns are VARCHAR, never CHAR, so that values stored with blanks
// come back with exactly those blanks on both engines.
const char* const schema[] = {
    "CREATE TABLE IF NOT EXISTS companies ("
    " cod_empr INTEGER NOT NULL PRIMARY KEY,"
    " name VARCHAR(80) NOT NULL,"
    " base_path VARCHAR(260) NOT NULL,"
    " storage_root VARCHAR(1024) NOT NULL)",

    "CREATE TABLE IF NOT EXISTS bi_emple ("
    " cod_empr INTEGER NOT NULL REFERENCES companies (cod_empr),"
    " cod_empl INTEGER NOT NULL,"
    " tipo_iden SMALLINT NOT NULL,"
    " identificacion DOUBLE PRECISION,"
    " primer_apellido VARCHAR(40),"
    " segundo_apellido VARCHAR(40),"
    " primer_nombre VARCHAR(40),"
    " segundo_nombre VARCHAR(40),"
    " PRIMARY KEY (cod_empr, cod_empl))",

    "CREATE TABLE IF NOT EXISTS documents ("
    " cod_empr INTEGER NOT NULL,"
    " cod_docu INTEGER NOT NULL,"
    " cod_empl INTEGER NOT NULL,"
    " detalle VARCHAR(20) NOT NULL,"
    " node VARCHAR(36),"
    " child VARCHAR(36),"
    " filed_on VARCHAR(8) NOT NULL,"
    " tipo_documento VARCHAR(30),"
    " confidencial VARCHAR(1) NOT NULL,"
    " ruta_archivo VARCHAR(308),"
    " extension SMALLINT NOT NULL,"
    " PRIMARY KEY (cod_empr, cod_docu),"
    " FOREIGN KEY (cod_empr, cod_empl) REFERENCES bi_emple (cod_empr, cod_empl))",

    "CREATE INDEX IF NOT EXISTS documents_by_date ON documents (cod_empr, filed_on, cod_docu)",
    // What `document import` looks documents and employees up by.
    "CREATE INDEX IF NOT EXISTS documents_by_file ON documents (cod_empr, node, child)",
    "CREATE INDEX IF NOT EXISTS bi_emple_by_identification ON bi_emple (cod_empr, tipo_iden, identificacion)",

    "CREATE TABLE IF NOT EXISTS users ("
    " login VARCHAR(64) NOT NULL PRIMARY KEY,"
    " password_hash VARCHAR(256) NOT NULL)",

    "CREATE TABLE IF NOT EXISTS user_companies ("
    " login VARCHAR(64) NOT NULL REFERENCES users (login),"
    " cod_empr INTEGER NOT NULL REFERENCES companies (cod_empr),"
    " PRIMARY KEY (login, cod_empr))",

    // Which integration run holds a target folder (TargetFolderLeases);
    // times in milliseconds since 1970 by the clock of the server that wrote them.
    "CREATE TABLE IF NOT EXISTS target_leases ("
    " folder VARCHAR(300) NOT NULL PRIMARY KEY,"
    " run_id VARCHAR(38) NOT NULL,"
    " login VARCHAR(64) NOT NULL,"
    " taken_at BIGINT NOT NULL,"
    " renewed_at BIGINT NOT NULL)",

    // The sign-on throttle's counts (SignOnThrottle), shared by every server
    // on the database: failures per login and per login and address, and
    // each address's password checks in the current minute. Times in
    // milliseconds since 1970 by the clock of the server that wrote them.
    "CREATE TABLE IF NOT EXISTS sign_on_failures ("
    " subject VARCHAR(200) NOT NULL PRIMARY KEY,"
    " failures INTEGER NOT NULL,"
    " last_failure BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS sign_on_failures_by_time ON sign_on_failures (last_failure)",
    "CREATE TABLE IF NOT EXISTS sign_on_checks ("
    " address VARCHAR(100) NOT NULL PRIMARY KEY,"
    " window_start BIGINT NOT NULL,"
    " checks INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS sign_on_checks_by_time ON sign_on_checks (window_start)",
};

// A PostgreSQL connection is usable when libpq has not seen it fail, it is
// outside any transaction, and nothing waits to be read on it: an idle
// connection of ours gets nothing from its server unless the server is
// ending it (a restart or a terminated session sends its notice and closes).
bool postgresUsable(soci::session& sql) {
    PGconn* conn = static_cast<soci::postgresql_session_backend*>(sql.get_backend())->conn_;
    if (!conn || PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) return false;
    pollfd waiting{PQsocket(conn), POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 0;
}

// SQLite's connections have no server to lose: a database file moved away
// and back is read through the same open file.
bool usable(soci::session& sql, const AliasConfig& alias) {
    if (!sql.get_backend()) return false;
    return alias.backend != "postgresql" || postgresUsable(sql);
}

}  // namespace

void openSession(soci::session& sql, const AliasConfig& alias) {
    if (alias.backend == "sqlite3") {
        sql.open(soci::sqlite3, "db=" + alias.connection + " timeout=30");
        sql << "PRAGMA journal_mode=WAL";
        sql << "PRAGMA foreign_keys=ON";
        sql << "PRAGMA synchronous=NORMAL";
    } else if (alias.backend == "postgresql") {
        sql.open(soci::postgresql, alias.connection);
    } else {
        throw std::runtime_error("Motor de base de datos no soportado: " + alias.backend);
    }
}

namespace {

// The table an index statement is on, when `statement` is one.
std::string indexedTable(std::string_view statement) {
    if (statement.rfind("CREATE INDEX", 0) != 0) return {};
    const auto on = statement.find(" ON ") + 4;
    return std::string(statement.substr(on, statement.find(' ', on) - on));
}

// An integrator may serve bi_emple and documents through views of the HR
// suite's own tables; a view takes no index (the tables under it have theirs).
bool isView(soci::session& sql, const std::string& name) {
    int views = 0;
    if (sql.get_backend_name() == "postgresql")
        sql << "SELECT COUNT(*) FROM pg_class WHERE oid = to_regclass(:n) AND relkind IN ('v', 'm')", soci::use(name),
            soci::into(views);
    else
        sql << "SELECT COUNT(*) FROM sqlite_master WHERE type = 'view' AND name = :n", soci::use(name),
            soci::into(views);
    return views > 0;
}

}  // namespace

void migrate(soci::session& sql) {
    soci::transaction tr(sql);
    for (const char* statement : schema) {
        const std::string table = indexedTable(statement);
        if (table.empty() || !isView(sql, table)) sql << statement;
    }
    tr.commit();
}

// One pool of an alias's connections.
struct Database::Pool {
    const AliasConfig& settings;
    soci::connection_pool connections;
    // One per connection, by position; empty while that connection is to be
    // opened anew (or has never been opened).
    std::vector<std::unique_ptr<RightQuery>> rights;
    // Connections kept open while nobody holds them; more are closed when
    // given back.
    std::size_t kept;
    std::mutex mutex;  // guards the counts below
    std::vector<bool> idleOpen;
    std::size_t idleOpenCount = 0, leased = 0;
    std::atomic<std::size_t> waiting{0};  // leases not given yet

    std::size_t inUse() {
        std::lock_guard lock(mutex);
        return leased;
    }

    Pool(const AliasConfig& settings, std::size_t size, std::size_t kept)
        : settings(settings), connections(size), rights(size), kept(kept), idleOpen(size) {}

    void taken(std::size_t position) {
        std::lock_guard lock(mutex);
        ++leased;
        if (idleOpen[position]) {
            idleOpen[position] = false;
            --idleOpenCount;
        }
    }
    // When the last connection of a pool that closes some comes back, the
    // memory their answers took is handed back to the system: a burst of
    // streams would otherwise leave the process at its peak.
    void giveBack(std::size_t position) noexcept {
        bool trim = false;
        {
            std::lock_guard lock(mutex);
            --leased;
            const bool open = rights[position] != nullptr;
            if (open && idleOpenCount < kept) {
                idleOpen[position] = true;
                ++idleOpenCount;
            } else if (open) {
                rights[position].reset();
                connections.at(position).close();
            }
            trim = leased == 0 && kept < rights.size();
        }
        connections.give_back(position);
        if (trim) malloc_trim(0);
    }

    // Makes the connection at `position` ready for a lease: opened anew,
    // with its statements, unless it is still usable.
    void ready(std::size_t position) {
        soci::session& sql = connections.at(position);
        if (rights[position] && usable(sql, settings)) return;
        rights[position].reset();  // its statement goes before the connection it was prepared on
        sql.close();
        try {
            openSession(sql, settings);
        } catch (const soci::soci_error& e) {
            sql.close();
            throw DatabaseUnavailable("no se pudo abrir la conexión: " + e.get_error_message());
        }
        rights[position] = std::make_unique<RightQuery>(sql);
    }
};

struct Database::Alias {
    AliasConfig settings;
    std::unique_ptr<Pool> requests, streams;
};

Database::Database(const AppConfig& config, std::size_t poolSize, DatabasePoolSettings settings) : settings_(settings) {
    for (const auto& [name, aliasSettings] : config.aliases) {
        auto entry = std::make_unique<Alias>();
        entry->settings = aliasSettings;
        entry->requests = std::make_unique<Pool>(entry->settings, poolSize, poolSize);
        entry->streams = std::make_unique<Pool>(entry->settings, std::max<std::size_t>(1, settings.streamConnections),
                                                settings.keptStreamConnections);
        Pool& requests = *entry->requests;
        for (std::size_t i = 0; i < poolSize; ++i) openSession(requests.connections.at(i), entry->settings);
        migrate(requests.connections.at(0));
        for (std::size_t i = 0; i < poolSize; ++i)
            requests.rights[i] = std::make_unique<RightQuery>(requests.connections.at(i));
        aliases_.emplace(name, std::move(entry));
    }
}

Database::~Database() = default;

bool Database::hasAlias(const std::string& alias) const { return aliases_.count(alias) != 0; }

Database::Alias& Database::alias(const std::string& name) {
    auto it = aliases_.find(name);
    if (it == aliases_.end()) throw std::out_of_range("Alias de conexión desconocido: " + name);
    return *it->second;
}

const AliasConfig& Database::settings(const std::string& alias) { return this->alias(alias).settings; }

std::vector<PoolUsage> Database::usage() {
    std::vector<PoolUsage> all;
    for (const auto& [name, entry] : aliases_)
        all.push_back({name, entry->requests->inUse() + entry->streams->inUse(),
                       entry->requests->waiting.load() + entry->streams->waiting.load()});
    return all;
}

namespace {

std::size_t leaseWithin(soci::connection_pool& pool, std::atomic<std::size_t>& waiting, std::chrono::milliseconds wait,
                        Database::Use use) {
    std::size_t position = 0;
    waiting.fetch_add(1);
    const bool leased = pool.try_lease(position, static_cast<int>(wait.count()));
    waiting.fetch_sub(1);
    if (!leased)
        throw HttpError(503, "Servidor ocupado; intente de nuevo en unos segundos",
                        use == Database::Use::stream ? "sin conexión libre para respuestas por partes"
                                                     : "sin conexión libre en el grupo");
    return position;
}

}  // namespace

Database::Lease::Lease(Database& database, const std::string& alias, Use use)
    : pool_(use == Use::stream ? *database.alias(alias).streams : *database.alias(alias).requests),
      position_(leaseWithin(pool_.connections, pool_.waiting, database.settings_.leaseWait, use)) {
    pool_.taken(position_);
    try {
        pool_.ready(position_);
    } catch (...) {
        pool_.giveBack(position_);  // no destructor runs for a constructor that throws
        throw;
    }
}

Database::Lease::~Lease() { pool_.giveBack(position_); }

soci::session& Database::Lease::sql() { return pool_.connections.at(position_); }

RightQuery& Database::Lease::rights() { return *pool_.rights[position_]; }

}  // namespace appserver
