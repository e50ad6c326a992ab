#pragma once
#include <soci/soci.h>

#include <stdexcept>
#include <string>

namespace appserver {

// The database of an alias cannot be reached now: its server is down or
// restarting, or it ended the connection. A route that meets it answers 503
// with Retry-After, so that the client tries again; what() is the detail for
// the log.
class DatabaseUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when a database error says that the connection itself was lost.
bool connectionLost(const soci::soci_error& e);

}  // namespace appserver
