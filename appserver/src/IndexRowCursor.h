#pragma once
#include <functional>
#include <memory>
#include <string>

#include "AppConfig.h"
#include "DocumentStore.h"

namespace appserver {

// The index rows of a company and a range of dates (yyyymmdd, both
// included), by filing date and then by document, read a batch at a time on
// a connection of the cursor's own, kept while an answer is sent: a pooled
// connection held that long could leave a request on the same server thread
// waiting for the pool behind the very answer it blocks. Both engines are
// read through their own interfaces, without copies between layers:
// SQLite row by row, PostgreSQL through a server-side cursor a batch per
// round trip, so that neither its client library nor the server holds more
// than a batch.
class IndexRowCursor {
public:
    IndexRowCursor(const AliasConfig& alias, int company, const std::string& from, const std::string& to);
    ~IndexRowCursor();
    IndexRowCursor(const IndexRowCursor&) = delete;
    IndexRowCursor& operator=(const IndexRowCursor&) = delete;

    // Calls onRow for every row of the next batch; false once no row is left.
    bool next(const std::function<void(const IndexRow&)>& onRow);

    class Source;

private:
    std::unique_ptr<Source> source_;
};

}  // namespace appserver
