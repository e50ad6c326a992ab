#pragma once
// ISO 8601 texts of OLE dates, the form dates take on the wire.
#include <optional>
#include <string>
#include <string_view>

#include "core/DateTime.h"

namespace remote {

// "2024-03-05", "2024-03-05T14:30:07" or with ".mmm" and a trailing "Z"; the
// time zone is not converted. Nullopt for anything else.
std::optional<core::DateTime> ParseIsoDateTime(std::string_view text);
// "2024-03-05T14:30:07", with ".mmm" when there are milliseconds.
std::string FormatIsoDateTime(core::DateTime value);

}  // namespace remote
