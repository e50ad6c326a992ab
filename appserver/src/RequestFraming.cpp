/*
 * Decides from the header alone whether a request's body has one unmistakable end. framingFault
 * passes a request without Transfer-Encoding at once; otherwise it checks the version and
 * Content-Length, then compares the full list from codings with a lone "chunked".
 */
#include "RequestFraming.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace appserver {
namespace http = boost::beast::http;

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Every coding of every Transfer-Encoding field, in order, lowercase, with
// its parameters; empty elements of a list count as none.
std::vector<std::string> codings(const HttpRequest::header_type& header) {
    std::vector<std::string> all;
    for (auto [it, end] = header.equal_range(http::field::transfer_encoding); it != end; ++it) {
        std::string_view rest = it->value();
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view element = trimmed(rest.substr(0, comma));
            if (!element.empty()) all.push_back(lower(element));
            // Without the test, npos + 1 would wrap to 0 and the loop would never end.
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    return all;
}

}  // namespace

std::optional<std::string> framingFault(const HttpRequest::header_type& header) {
    if (header.count(http::field::transfer_encoding) == 0) return std::nullopt;
    if (header.version() < 11) return "Transfer-Encoding en una solicitud HTTP/1.0";
    if (header.count(http::field::content_length) != 0) return "Transfer-Encoding junto con Content-Length";
    const std::vector<std::string> all = codings(header);
    // "Chunked" passes once lowered; "gzip, chunked", a repeated "chunked", one with parameters
    // and an empty list do not.
    if (all != std::vector<std::string>{"chunked"})
        return "Transfer-Encoding distinto de \"chunked\": " + std::string(header[http::field::transfer_encoding]);
    return std::nullopt;
}

}  // namespace appserver
