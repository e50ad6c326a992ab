/*
 * Tells a lost connection from other database errors by SOCI's error category.
 */
#include "DatabaseUnavailable.h"

namespace appserver {

bool connectionLost(const soci::soci_error& e) { return e.get_error_category() == soci::soci_error::connection_error; }

}  // namespace appserver
