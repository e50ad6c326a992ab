#pragma once
// A late-bound call's request and answer as JSON on the wire: {"args":
// [...]} with the arguments in declaration order, and {"result": R,
// "args": [...]}.
#include <oaidl.h>

#include <string>
#include <vector>

#include "remote/MethodAnswer.h"

namespace remote {

std::string MethodRequestBody(const std::vector<const VARIANT*>& args);

// The answer's result and, with argCount > 0, exactly that many values given
// back; ERemoteError naming the method for an answer that has not.
MethodAnswer ReadMethodAnswer(const std::wstring& method, std::string answer, size_t argCount);

}  // namespace remote
