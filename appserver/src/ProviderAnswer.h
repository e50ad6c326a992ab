#pragma once
#include <functional>
#include <memory>
#include <string>

#include "AnswerStream.h"
#include "HttpServer.h"

namespace appserver {

// A provider's answer {"fields": [...], "rows": [...]} written while its rows
// are fetched: the field list first, then the rows a batch at a time, then
// the closing brackets. Fields come before rows, so a client can load each
// row as it arrives.
class ProviderAnswer : public AnswerStream {
public:
    // Where a batch writes its rows: `row()` gives the text to append one
    // row to, after the separator from the row before it.
    class Rows {
    public:
        std::string& row() {
            if (any_) out_->push_back(',');
            any_ = true;
            return *out_;
        }

    private:
        friend class ProviderAnswer;
        std::string* out_ = nullptr;
        bool any_ = false;
    };
    // Writes the next batch of rows; false once no row is left.
    using NextBatch = std::function<bool(Rows&)>;

    // head: the answer up to and including `"rows":[`.
    ProviderAnswer(std::string head, NextBatch nextBatch);
    bool next(std::string& out) override;

private:
    enum class Part { head, rows };
    std::string head_;
    NextBatch nextBatch_;
    Rows rows_;
    Part part_ = Part::head;
};

// A 200 answer of JSON sent in chunks as the stream writes it (HTTP/1.0:
// until the connection closes).
HttpResponse streamedJsonResponse(const HttpRequest& request, std::unique_ptr<AnswerStream> stream);

}  // namespace appserver
