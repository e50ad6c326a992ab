#pragma once
#include <string>

namespace appserver {

// What a failed copy or clean is caused by, sent as element 3 of its reply
// so that the module knows whether the run may go on: a document's own
// failure concerns that row only, the target's and the server's last until
// someone puts them right.
enum class FailureKind { none, document, target, server };

// The text the reply carries: "", "documento", "destino", "servidor".
std::string kindText(FailureKind kind);

}  // namespace appserver
