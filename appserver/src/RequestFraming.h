#pragma once
#include <optional>
#include <string>

#include "SessionHost.h"

namespace appserver {

// Why the framing of a request's body cannot be trusted, from its header,
// or nullopt when it can: a Transfer-Encoding is accepted only as a lone,
// final "chunked" of an HTTP/1.1 request without a Content-Length. Anything
// else lets a proxy in front and this server disagree on where the request
// ends, so it is refused and the connection closed.
std::optional<std::string> framingFault(const HttpRequest::header_type& header);

}  // namespace appserver
