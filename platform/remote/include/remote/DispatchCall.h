#pragma once
// Late-bound calls on an IDispatch from C++ code: the method is found by name
// and called with its arguments, each passed by reference so that the callee
// may write them back. A failure raises EOleError: for DISP_E_EXCEPTION its
// text is the callee's description, otherwise the system's text of the code.
// A DISP_E_EXCEPTION whose scode is E_ABORT (a server call abandoned while
// it waited) raises core::ECallAbandoned instead.
#include <oaidl.h>

#include <initializer_list>
#include <string_view>

#include "remote/Export.h"
#include "remote/UniqueVariant.h"

namespace remote {

REMOTE_API UniqueVariant CallByName(IDispatch& object, std::wstring_view method,
                                    std::initializer_list<VARIANT*> byRefArgs);

}  // namespace remote
