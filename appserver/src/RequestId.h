#pragma once
#include <string>

namespace appserver {

// A fresh random id for one request (12 hex digits). The client gets it
// with every answer; the log line of the request carries the same, so a
// user's report leads to the detail.
std::string newRequestId();

}  // namespace appserver
