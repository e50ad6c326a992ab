#pragma once
// Standard base64 with padding, for the Basic credentials of the sign-on.
#include <string>
#include <string_view>

namespace remote {

std::string Base64(std::string_view bytes);

}  // namespace remote
