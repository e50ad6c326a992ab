// The whole request handling from the bytes a client sends: the HTTP parser
// with the server's limits, then the router with its routes, sign-on,
// tokens, providers and Generic commands, over a real database and real
// files. Every answer and log line must keep its promises (FuzzServer).
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>

#include "FuzzServer.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::FuzzServer server;
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.body_limit(1024 * 1024);
    parser.header_limit(16 * 1024);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(data, size), ec);
    if (ec || !parser.is_done()) return 0;  // the server answers these 400 before any handler
    server.serve(parser.get());
    return 0;
}
