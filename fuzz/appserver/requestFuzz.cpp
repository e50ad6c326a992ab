// The whole request handling from the bytes a client sends: the HTTP parser
// with the server's limits and its framing rules, then the router with its
// routes, sign-on, tokens, providers and Generic commands, over a real
// database and real files. Every answer and log line must keep its promises
// (FuzzServer).
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzServer.h"
#include "RequestFraming.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::FuzzServer server;
    http::request_parser<http::string_body> parser;
    parser.body_limit(1024 * 1024);
    parser.header_limit(16 * 1024);
    boost::beast::error_code ec;
    // The headers first, as the server reads them: their framing is checked
    // and, for a chunked body, kept to drop the trailer's fields.
    const std::size_t header = parser.put(boost::asio::buffer(data, size), ec);
    if (ec || !parser.is_header_done()) return 0;  // the server answers these 400 before any handler
    if (appserver::framingFault(parser.get().base())) return 0;
    std::optional<appserver::HttpRequest::header_type> kept;
    if (parser.chunked()) kept.emplace(parser.get().base());
    parser.eager(true);
    if (!parser.is_done()) parser.put(boost::asio::buffer(data + header, size - header), ec);
    if (ec || !parser.is_done()) return 0;
    appserver::HttpRequest request = parser.release();
    if (kept) request.base() = std::move(*kept);
    server.serve(request);
    return 0;
}
