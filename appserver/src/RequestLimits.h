#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace appserver {

// What one request may hold. The body and header sizes are enforced while
// reading (HttpServer); the rest while parsing a JSON body, so that nothing
// later (a copy, a dump, a recursive check) meets a value it cannot handle.
struct RequestLimits {
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxJsonDepth = 32;          // nested arrays and objects
    std::size_t maxJsonElements = 10000;    // values, keys included
    std::size_t maxJsonStringBytes = 8192;  // each string or key
};

// The body as JSON (an empty body is an empty object). Beyond a limit, or
// when not JSON, an HttpError 400 with a plain text; the parser's own
// message goes to the detail for the log.
nlohmann::json parseJsonBody(std::string_view body, const RequestLimits& limits);

}  // namespace appserver
