/*
 * Writes a provider's JSON answer piece by piece: the head on the first call of next, then a batch
 * per call, with the closing brackets after the last one.
 */
#include "ProviderAnswer.h"

namespace appserver {
namespace http = boost::beast::http;

ProviderAnswer::ProviderAnswer(std::string head, NextBatch nextBatch)
    : head_(std::move(head)), nextBatch_(std::move(nextBatch)) {}

bool ProviderAnswer::next(std::string& out) {
    if (part_ == Part::head) {
        out += head_;
        part_ = Part::rows;
        return true;
    }
    rows_.out_ = &out;
    // The separator flag in rows_ outlives the call, so a batch's first row still gets its comma.
    if (nextBatch_(rows_)) return true;
    out += "]}";
    return false;
}

HttpResponse streamedJsonResponse(const HttpRequest& request, std::unique_ptr<AnswerStream> stream) {
    HttpResponse res{http::status::ok, request.version()};
    res.set(http::field::content_type, "application/json; charset=utf-8");
    res.body().stream(std::move(stream));
    if (request.version() >= 11) res.chunked(true);
    else res.keep_alive(false);
    return res;
}

}  // namespace appserver
