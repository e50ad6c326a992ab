#pragma once
#include <stdexcept>

namespace appserver {

// A configuration the server refuses to start with because running on it
// would be unsafe (TLS asked for by half would serve passwords in clear).
// The command line ends with status 2 for it, apart from other failures;
// what() is the Spanish text for the administrator.
class SettingRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace appserver
