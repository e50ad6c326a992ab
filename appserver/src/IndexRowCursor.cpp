#include "IndexRowCursor.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "DatabaseUnavailable.h"

namespace appserver {

// The SQLite interface, as the pooled connections' driver declares it.
using namespace sqlite_api;

namespace {

// PostgreSQL: rows per round trip.
constexpr std::size_t batchRows = 4096;
// Rows handed from the reading thread to the writing one at a time, and
// how many such batches may wait: a piece of the answer fits the socket's
// buffer, and the memory held stays the same whatever the answer's size.
constexpr std::size_t handedRows = 256;
constexpr std::size_t waitingBatches = 4;

const char* const indexQuery =
    "SELECT d.detalle, e.tipo_iden, e.identificacion, e.primer_apellido, e.segundo_apellido,"
    " e.primer_nombre, e.segundo_nombre, d.node, d.child, d.filed_on, d.tipo_documento,"
    " d.confidencial, d.ruta_archivo, d.extension"
    " FROM documents d JOIN bi_emple e ON e.cod_empr = d.cod_empr AND e.cod_empl = d.cod_empl"
    " WHERE d.cod_empr = :c AND d.filed_on >= :f AND d.filed_on <= :t"
    " ORDER BY d.filed_on, d.cod_docu";

}  // namespace

// Where the rows come from: each call reads the next one into `row`; false
// once none is left. Used by one thread at a time; it owns its connection's
// lease, so whatever ends it gives the connection back.
class IndexRowCursor::Source {
public:
    virtual ~Source() = default;
    virtual bool read(IndexRow& row) = 0;
};

namespace {

using Lease = std::unique_ptr<Database::Lease>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// SQLite: the pooled connection's own handle, stepped row by row (there is
// no round trip to save) and read in place. The statement's read
// transaction ends with the statement.
class SqliteRows : public IndexRowCursor::Source {
public:
    SqliteRows(Lease lease, int company, const std::string& from, const std::string& to)
        : lease_(std::move(lease)),
          db_(static_cast<soci::sqlite3_session_backend*>(lease_->sql().get_backend())->conn_) {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db_, indexQuery, -1, &st, nullptr);
        st_.reset(st);
        if (rc != SQLITE_OK) fail("preparar la consulta");
        sqlite3_bind_int(st_.get(), 1, company);
        sqlite3_bind_text(st_.get(), 2, from.c_str(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st_.get(), 3, to.c_str(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
        step();  // the query's start fails here, before the answer begins
    }

    bool read(IndexRow& row) override {
        if (!hasRow_) return false;
        read(row, 0);
        step();
        return true;
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw soci::soci_error(std::string("No se pudo ") + what + ": " + (db_ ? sqlite3_errmsg(db_) : "sin memoria"));
    }
    void step() {
        const int rc = sqlite3_step(st_.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("leer las filas");
        hasRow_ = rc == SQLITE_ROW;
    }
    // A null value reads as no text at all (an empty one as "").
    const char* text(int column) const { return reinterpret_cast<const char*>(sqlite3_column_text(st_.get(), column)); }
    std::size_t bytes(int column) const { return static_cast<std::size_t>(sqlite3_column_bytes(st_.get(), column)); }
    void text(int column, std::string& out) const {
        const char* p = text(column);
        if (p) out.assign(p, bytes(column));
        else out.clear();
    }
    void text(int column, std::optional<std::string>& out) const {
        const char* p = text(column);
        if (!p) return out.reset();
        if (!out) out.emplace();
        out->assign(p, bytes(column));
    }
    void read(IndexRow& row, int) const {
        sqlite3_stmt* st = st_.get();
        text(0, row.detalle);
        row.tipoIdentificacion = sqlite3_column_int(st, 1);
        if (sqlite3_column_type(st, 2) == SQLITE_NULL) row.identificacion.reset();
        else row.identificacion = sqlite3_column_double(st, 2);
        text(3, row.primerApellido);
        text(4, row.segundoApellido);
        text(5, row.primerNombre);
        text(6, row.segundoNombre);
        text(7, row.node);
        text(8, row.child);
        text(9, row.filedOn);
        text(10, row.tipoDocumento);
        text(11, row.confidencial);
        text(12, row.rutaArchivo);
        row.extension = sqlite3_column_int(st, 13);
    }

    Lease lease_;  // first: it goes last, after the statement prepared on it
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> st_;
    bool hasRow_ = false;
};

// The index query with libpq's numbered parameters in place of the names.
std::string numberedQuery() {
    std::string q = indexQuery;
    for (auto [name, number] : {std::pair{":c", "$1"}, {":f", "$2"}, {":t", "$3"}}) q.replace(q.find(name), 2, number);
    return q;
}

struct ClearResult {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// The read-only transaction of a pooled PostgreSQL connection, ended
// however the reading ends: a batch still asked for is taken and dropped,
// and the transaction (with its cursor, or aborted by a failure) is rolled
// back, so the connection goes back to the pool idle. One that cannot be
// brought back is opened anew at its next lease.
class ReadTransaction {
public:
    explicit ReadTransaction(PGconn* conn) : conn_(conn) {}
    ~ReadTransaction() {
        while (PGresult* pending = PQgetResult(conn_)) PQclear(pending);
        if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PQclear(PQexec(conn_, "ROLLBACK"));
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    PGconn* conn_;
};

// PostgreSQL: a cursor declared in a read-only transaction and read through
// libpq a batch per round trip. The next batch is asked for before the
// current one is handed on, so the database works while the answer is
// being made.
class PostgresRows : public IndexRowCursor::Source {
public:
    PostgresRows(Lease lease, int company, const std::string& from, const std::string& to)
        : lease_(std::move(lease)),
          conn_(static_cast<soci::postgresql_session_backend*>(lease_->sql().get_backend())->conn_),
          transaction_(conn_) {
        command("BEGIN READ ONLY");
        const std::string companyText = std::to_string(company);
        const char* values[] = {companyText.c_str(), from.c_str(), to.c_str()};
        const std::string declare = "DECLARE index_rows NO SCROLL CURSOR FOR " + numberedQuery();
        check(Result(PQexecParams(conn_, declare.c_str(), 3, nullptr, values, nullptr, nullptr, 0)), PGRES_COMMAND_OK,
              "abrir el cursor de las filas");
        askNext();
        takeNext();  // the query's start fails here, before the answer begins
    }

    bool read(IndexRow& row) override {
        if (!current_) return false;
        if (at_ == 0 && PQntuples(current_.get()) == static_cast<int>(batchRows)) askNext();
        read(row, at_);
        if (++at_ == PQntuples(current_.get())) {
            current_.reset();
            at_ = 0;
            if (asked_) takeNext();
        }
        return true;
    }

private:
    // A connection that failed, or that its server ended, is a database out of reach.
    [[noreturn]] void fail(const char* what) const {
        const std::string text = std::string("No se pudo ") + what + ": " + PQerrorMessage(conn_);
        if (PQstatus(conn_) != CONNECTION_OK) throw DatabaseUnavailable(text);
        throw soci::soci_error(text);
    }
    void check(Result result, ExecStatusType wanted, const char* what) const {
        if (PQresultStatus(result.get()) != wanted) fail(what);
    }
    void command(const char* sql) const { check(Result(PQexec(conn_, sql)), PGRES_COMMAND_OK, "iniciar la lectura"); }
    void askNext() {
        const std::string fetch = "FETCH FORWARD " + std::to_string(batchRows) + " FROM index_rows";
        if (!PQsendQuery(conn_, fetch.c_str())) fail("pedir las filas");
        asked_ = true;
    }
    void takeNext() {
        asked_ = false;
        Result result(PQgetResult(conn_));
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) fail("leer las filas");
        if (PQntuples(result.get()) != 0) current_ = std::move(result);
    }

    std::string_view value(int r, int c) const {
        return {PQgetvalue(current_.get(), r, c), static_cast<std::size_t>(PQgetlength(current_.get(), r, c))};
    }
    bool null(int r, int c) const { return PQgetisnull(current_.get(), r, c); }
    void text(int r, int c, std::string& out) const { out.assign(value(r, c)); }
    void text(int r, int c, std::optional<std::string>& out) const {
        if (null(r, c)) return out.reset();
        if (!out) out.emplace();
        out->assign(value(r, c));
    }
    template <class Number>
    Number number(int r, int c) const {
        Number n{};
        const std::string_view v = value(r, c);
        std::from_chars(v.data(), v.data() + v.size(), n);
        return n;
    }
    void read(IndexRow& row, int r) const {
        text(r, 0, row.detalle);
        row.tipoIdentificacion = number<int>(r, 1);
        if (null(r, 2)) row.identificacion.reset();
        else row.identificacion = number<double>(r, 2);
        text(r, 3, row.primerApellido);
        text(r, 4, row.segundoApellido);
        text(r, 5, row.primerNombre);
        text(r, 6, row.segundoNombre);
        text(r, 7, row.node);
        text(r, 8, row.child);
        text(r, 9, row.filedOn);
        text(r, 10, row.tipoDocumento);
        text(r, 11, row.confidencial);
        text(r, 12, row.rutaArchivo);
        row.extension = number<int>(r, 13);
    }

    Lease lease_;  // first: it goes last, after the transaction is ended
    PGconn* conn_;
    ReadTransaction transaction_;
    Result current_;
    int at_ = 0;
    bool asked_ = false;
};

}  // namespace

struct IndexRowCursor::State {
    struct Batch {
        std::vector<IndexRow> rows;
        std::size_t count = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> full;
    std::vector<Batch> spare;  // given back by the writer, whose texts keep their room
    // Until the rows end or the answer is abandoned. While `reading`, the
    // job reading a batch uses it without the lock, and only it lets it go.
    std::unique_ptr<Source> source;
    bool reading = false, ended = false, stopped = false;
    std::exception_ptr error;
};

namespace {

using State = IndexRowCursor::State;

// Ends a source on the work pool, where its last round trip may wait; on
// the calling thread only when the pool takes no more jobs.
void release(std::unique_ptr<IndexRowCursor::Source> source, WorkPool& work) {
    if (!source) return;
    auto held = std::make_shared<std::unique_ptr<IndexRowCursor::Source>>(std::move(source));
    if (!work.submit([held] { held->reset(); })) held->reset();
}

// One batch read into the state, as a job of the work pool: it queues the
// next one while fewer than a few batches wait, and lets the source go as
// soon as the rows end (giving its connection back before the answer is
// all sent) or the answer has been abandoned.
void readBatch(const std::shared_ptr<State>& state, WorkPool& work) {
    std::unique_ptr<IndexRowCursor::Source> done;
    State::Batch batch;
    {
        std::lock_guard lock(state->mutex);
        if (state->stopped) {
            state->reading = false;
            done = std::move(state->source);
        } else if (!state->spare.empty()) {
            batch = std::move(state->spare.back());
            state->spare.pop_back();
        }
    }
    if (done) return;
    if (batch.rows.size() < handedRows) batch.rows.resize(handedRows);
    batch.count = 0;
    std::exception_ptr error;
    try {
        while (batch.count < handedRows && state->source->read(batch.rows[batch.count])) ++batch.count;
    } catch (...) {
        error = std::current_exception();
    }
    bool again = false;
    {
        std::lock_guard lock(state->mutex);
        const bool last = error || batch.count < handedRows;
        if (batch.count) state->full.push_back(std::move(batch));
        if (last) {
            state->ended = true;
            state->error = error;
        }
        if (last || state->stopped) done = std::move(state->source);
        else again = state->full.size() < waitingBatches;
        state->reading = again;
    }
    state->changed.notify_all();
    if (again && !work.submit([state, &work] { readBatch(state, work); })) {
        std::lock_guard lock(state->mutex);
        state->reading = false;  // the writer asks again when it takes a batch
        if (state->stopped) done = std::move(state->source);
    }
}

}  // namespace

IndexRowCursor::IndexRowCursor(Database& database, const std::string& alias, WorkPool& work, int company,
                               const std::string& from, const std::string& to)
    : work_(work) {
    auto lease = std::make_unique<Database::Lease>(database, alias, Database::Use::stream);
    const std::string& backend = database.settings(alias).backend;
    std::unique_ptr<Source> source;
    if (backend == "sqlite3") source = std::make_unique<SqliteRows>(std::move(lease), company, from, to);
    else if (backend == "postgresql") source = std::make_unique<PostgresRows>(std::move(lease), company, from, to);
    else throw std::runtime_error("Motor de base de datos no soportado: " + backend);
    state_ = std::make_shared<State>();
    state_->source = std::move(source);
    state_->reading = true;
    readBatch(state_, work_);  // the answer begins with its first rows at hand
}

IndexRowCursor::~IndexRowCursor() {
    std::unique_ptr<Source> done;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        if (!state_->reading) done = std::move(state_->source);
    }
    release(std::move(done), work_);
}

// On the connection's thread, as the answer is written: it waits only when
// the database is slower than the client takes the rows.
bool IndexRowCursor::next(const std::function<void(const IndexRow&)>& onRow) {
    State::Batch batch;
    bool ask = false;
    {
        std::unique_lock lock(state_->mutex);
        while (state_->full.empty()) {
            if (state_->ended) {
                if (state_->error) std::rethrow_exception(state_->error);
                return false;
            }
            if (!state_->reading) {
                state_->reading = true;
                lock.unlock();
                if (!work_.submit([state = state_, &work = work_] { readBatch(state, work); }))
                    readBatch(state_, work_);  // the pool takes no more jobs: read here
                lock.lock();
                continue;
            }
            state_->changed.wait(lock);
        }
        batch = std::move(state_->full.front());
        state_->full.pop_front();
        ask = !state_->reading && !state_->ended && state_->source;
        if (ask) state_->reading = true;
    }
    if (ask && !work_.submit([state = state_, &work = work_] { readBatch(state, work); })) {
        std::lock_guard lock(state_->mutex);
        state_->reading = false;  // asked again at the next call
    }
    for (std::size_t i = 0; i < batch.count; ++i) onRow(batch.rows[i]);
    std::lock_guard lock(state_->mutex);
    state_->spare.push_back(std::move(batch));
    return true;
}

}  // namespace appserver
