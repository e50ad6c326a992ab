#include "IndexRowCursor.h"

#include <libpq-fe.h>
#include <soci/soci.h>
#include <sqlite3.h>

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "DatabaseUnavailable.h"

namespace appserver {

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
// once none is left. Used by one thread at a time.
class IndexRowCursor::Source {
public:
    virtual ~Source() = default;
    virtual bool read(IndexRow& row) = 0;
};

namespace {

// SQLite: a read-only connection used by one thread at a time, stepped row
// by row (there is no round trip to save) and read in place.
class SqliteRows : public IndexRowCursor::Source {
public:
    SqliteRows(const std::string& file, int company, const std::string& from, const std::string& to) {
        try {
            start(file, company, from, to);
        } catch (...) {
            close();  // no destructor runs for a constructor that throws
            throw;
        }
    }
    ~SqliteRows() override { close(); }

    bool read(IndexRow& row) override {
        if (!hasRow_) return false;
        read(row, 0);
        step();
        return true;
    }

private:
    // A database file that cannot be opened (moved away, say) is out of reach for now.
    void start(const std::string& file, int company, const std::string& from, const std::string& to) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw DatabaseUnavailable(std::string("No se pudo abrir la base de datos: ") +
                                      (db_ ? sqlite3_errmsg(db_) : "sin memoria"));
        sqlite3_busy_timeout(db_, 30000);
        if (sqlite3_prepare_v2(db_, indexQuery, -1, &st_, nullptr) != SQLITE_OK) fail("preparar la consulta");
        sqlite3_bind_int(st_, 1, company);
        sqlite3_bind_text(st_, 2, from.c_str(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st_, 3, to.c_str(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
        step();  // the query's start fails here, before the answer begins
    }
    void close() {
        sqlite3_finalize(std::exchange(st_, nullptr));
        sqlite3_close(std::exchange(db_, nullptr));
    }
    [[noreturn]] void fail(const char* what) const {
        throw soci::soci_error(std::string("No se pudo ") + what + ": " + (db_ ? sqlite3_errmsg(db_) : "sin memoria"));
    }
    void step() {
        const int rc = sqlite3_step(st_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("leer las filas");
        hasRow_ = rc == SQLITE_ROW;
    }
    // A null value reads as no text at all (an empty one as "").
    const char* text(int column) const { return reinterpret_cast<const char*>(sqlite3_column_text(st_, column)); }
    std::size_t bytes(int column) const { return static_cast<std::size_t>(sqlite3_column_bytes(st_, column)); }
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
        text(0, row.detalle);
        row.tipoIdentificacion = sqlite3_column_int(st_, 1);
        if (sqlite3_column_type(st_, 2) == SQLITE_NULL) row.identificacion.reset();
        else row.identificacion = sqlite3_column_double(st_, 2);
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
        row.extension = sqlite3_column_int(st_, 13);
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    bool hasRow_ = false;
};

// The index query with libpq's numbered parameters in place of the names.
std::string numberedQuery() {
    std::string q = indexQuery;
    for (auto [name, number] : {std::pair{":c", "$1"}, {":f", "$2"}, {":t", "$3"}}) q.replace(q.find(name), 2, number);
    return q;
}

// PostgreSQL: a cursor declared in a read-only transaction and read through
// libpq a batch per round trip. The next batch is asked for before the
// current one is written out, so the database works while the answer is
// being made.
class PostgresRows : public IndexRowCursor::Source {
public:
    PostgresRows(const std::string& connection, int company, const std::string& from, const std::string& to)
        : conn_(PQconnectdb(connection.c_str())) {
        try {
            start(company, from, to);
        } catch (...) {
            PQfinish(conn_);  // no destructor runs for a constructor that throws
            throw;
        }
    }
    ~PostgresRows() override {
        PQclear(current_);
        PQfinish(conn_);  // the server ends the transaction and its cursor
    }

    bool read(IndexRow& row) override {
        if (!current_) return false;
        if (at_ == 0 && PQntuples(current_) == static_cast<int>(batchRows)) askNext();
        read(row, at_);
        if (++at_ == PQntuples(current_)) {
            PQclear(current_);
            current_ = nullptr;
            at_ = 0;
            if (asked_) takeNext();
        }
        return true;
    }

private:
    void start(int company, const std::string& from, const std::string& to) {
        if (PQstatus(conn_) != CONNECTION_OK) fail("conectar con la base de datos");
        command("BEGIN READ ONLY");
        const std::string companyText = std::to_string(company);
        const char* values[] = {companyText.c_str(), from.c_str(), to.c_str()};
        const std::string declare = "DECLARE index_rows NO SCROLL CURSOR FOR " + numberedQuery();
        check(PQexecParams(conn_, declare.c_str(), 3, nullptr, values, nullptr, nullptr, 0), PGRES_COMMAND_OK,
              "abrir el cursor de las filas");
        askNext();
        takeNext();  // the query's start fails here, before the answer begins
    }
    // A connection that failed, or that its server ended, is a database out of reach.
    [[noreturn]] void fail(const char* what) const {
        const std::string text = std::string("No se pudo ") + what + ": " + PQerrorMessage(conn_);
        if (PQstatus(conn_) != CONNECTION_OK) throw DatabaseUnavailable(text);
        throw soci::soci_error(text);
    }
    void check(PGresult* result, ExecStatusType wanted, const char* what) const {
        const bool ok = PQresultStatus(result) == wanted;
        PQclear(result);
        if (!ok) fail(what);
    }
    void command(const char* sql) const { check(PQexec(conn_, sql), PGRES_COMMAND_OK, "iniciar la lectura"); }
    void askNext() {
        const std::string fetch = "FETCH FORWARD " + std::to_string(batchRows) + " FROM index_rows";
        if (!PQsendQuery(conn_, fetch.c_str())) fail("pedir las filas");
        asked_ = true;
    }
    void takeNext() {
        asked_ = false;
        PGresult* result = PQgetResult(conn_);
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            PQclear(result);
            fail("leer las filas");
        }
        if (PQntuples(result) == 0) PQclear(result);
        else current_ = result;
    }

    std::string_view value(int r, int c) const {
        return {PQgetvalue(current_, r, c), static_cast<std::size_t>(PQgetlength(current_, r, c))};
    }
    bool null(int r, int c) const { return PQgetisnull(current_, r, c); }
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

    PGconn* conn_;
    PGresult* current_ = nullptr;
    int at_ = 0;
    bool asked_ = false;
};

}  // namespace

IndexRowCursor::IndexRowCursor(const AliasConfig& alias, int company, const std::string& from, const std::string& to) {
    if (alias.backend == "sqlite3") source_ = std::make_unique<SqliteRows>(alias.connection, company, from, to);
    else if (alias.backend == "postgresql")
        source_ = std::make_unique<PostgresRows>(alias.connection, company, from, to);
    else throw std::runtime_error("Motor de base de datos no soportado: " + alias.backend);
    reader_ = std::thread([this] { readAll(); });
}

IndexRowCursor::~IndexRowCursor() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

// The reading thread: fills batches while fewer than a few wait, until the
// rows end, an error comes or the answer is abandoned.
void IndexRowCursor::readAll() {
    try {
        for (;;) {
            Batch batch = spareBatch();
            if (batch.rows.size() < handedRows) batch.rows.resize(handedRows);
            batch.count = 0;
            while (batch.count < handedRows && source_->read(batch.rows[batch.count])) ++batch.count;
            const bool last = batch.count < handedRows;
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || full_.size() < waitingBatches; });
            if (stop_) return;
            if (batch.count) full_.push_back(std::move(batch));
            if (last) ended_ = true;
            changed_.notify_all();
            if (last) return;
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception();
        ended_ = true;
        changed_.notify_all();
    }
}

// A batch given back by the writing side, whose texts keep their room.
IndexRowCursor::Batch IndexRowCursor::spareBatch() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    Batch batch = std::move(spare_.back());
    spare_.pop_back();
    return batch;
}

bool IndexRowCursor::next(const std::function<void(const IndexRow&)>& onRow) {
    Batch batch;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !full_.empty() || ended_; });
        if (full_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return false;
        }
        batch = std::move(full_.front());
        full_.pop_front();
    }
    changed_.notify_all();
    for (std::size_t i = 0; i < batch.count; ++i) onRow(batch.rows[i]);
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(batch));
    return true;
}

}  // namespace appserver
