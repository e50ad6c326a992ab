#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
// than a batch. A thread of the cursor's own reads while the answer's
// thread writes the rows read before, a few batches apart at most.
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
    struct Batch {
        std::vector<IndexRow> rows;
        std::size_t count = 0;
    };
    void readAll();
    Batch spareBatch();

    std::unique_ptr<Source> source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> full_;
    std::vector<Batch> spare_;
    bool ended_ = false, stop_ = false;
    std::exception_ptr error_;
    std::thread reader_;  // last: started once everything it uses exists
};

}  // namespace appserver
