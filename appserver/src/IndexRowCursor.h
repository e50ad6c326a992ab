#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Database.h"
#include "DocumentStore.h"
#include "WorkPool.h"

namespace appserver {

// The index rows of a company and a range of dates (yyyymmdd, both
// included), by filing date and then by document, read a batch at a time on
// a connection leased from the alias's pool for streamed answers, kept while
// the rows are read and given back once the last one is (or the answer is
// abandoned). Both engines are read through their own interfaces, without
// copies between layers: SQLite row by row, PostgreSQL through a server-side
// cursor a batch per round trip, so that neither its client library nor the
// server holds more than a batch.
//
// The constructor leases the connection and starts the query (so it runs
// where waiting is allowed, on the work pool); the batches are then read by
// jobs on the work pool, a few ahead of the answer's writer, which only
// takes what they have read. Ending the cursor never waits: whatever is
// left to close goes to the work pool.
class IndexRowCursor {
public:
    IndexRowCursor(Database& database, const std::string& alias, WorkPool& work, int company, const std::string& from,
                   const std::string& to);
    ~IndexRowCursor();
    IndexRowCursor(const IndexRowCursor&) = delete;
    IndexRowCursor& operator=(const IndexRowCursor&) = delete;

    // Calls onRow for every row of the next batch; false once no row is left.
    bool next(const std::function<void(const IndexRow&)>& onRow);

    class Source;
    struct State;

private:
    std::shared_ptr<State> state_;
    WorkPool& work_;
};

}  // namespace appserver
