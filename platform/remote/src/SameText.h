#pragma once
// Names of fields and params compare the way the class library compares
// them: without regard to letter case.
#include <string_view>

namespace remote {

bool SameText(std::wstring_view a, std::wstring_view b);

}  // namespace remote
