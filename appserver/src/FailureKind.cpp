/*
 * Gives the reply's word for each kind of failure, and "servidor" for a value outside the enum.
 */
#include "FailureKind.h"

namespace appserver {

std::string kindText(FailureKind kind) {
    switch (kind) {
        case FailureKind::none: return "";
        case FailureKind::document: return "documento";
        case FailureKind::target: return "destino";
        case FailureKind::server: return "servidor";
    }
    return "servidor";
}

}  // namespace appserver
