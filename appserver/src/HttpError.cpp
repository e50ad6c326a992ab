/*
 * Builds the exception that ends a request with a chosen HTTP status, keeping the public text as
 * `what()` and the detail apart; the helpers fix the status at 400, 401, 403 or 404.
 */
#include "HttpError.h"

namespace appserver {

HttpError::HttpError(int status, const std::string& text, std::string detail)
    : std::runtime_error(text), status_(status), detail_(std::move(detail)) {}

void badRequest(const std::string& text, const std::string& detail) { throw HttpError(400, text, detail); }
void unauthorized(const std::string& text, const std::string& detail) { throw HttpError(401, text, detail); }
void forbidden(const std::string& text) { throw HttpError(403, text); }
void notFound(const std::string& text) { throw HttpError(404, text); }

}  // namespace appserver
