#include "HttpError.h"

namespace appserver {

HttpError::HttpError(int status, const std::string& text) : std::runtime_error(text), status_(status) {}

void badRequest(const std::string& text) { throw HttpError(400, text); }
void unauthorized(const std::string& text) { throw HttpError(401, text); }
void forbidden(const std::string& text) { throw HttpError(403, text); }
void notFound(const std::string& text) { throw HttpError(404, text); }

}  // namespace appserver
