/*
 * Calls a method of an automation object by name: looks up its id, passes the arguments by
 * reference, so that the callee can write into the caller's variants, and returns the result.
 * Failures become exceptions, with E_ABORT reported inside EXCEPINFO raised as ECallAbandoned.
 */
#include "remote/DispatchCall.h"

#include <string>
#include <vector>

#include "core/Exception.h"
#include "remote/OleCheck.h"
#include "remote/UniqueBstr.h"

namespace remote {

namespace {

// Frees what a failed Invoke put into EXCEPINFO and gives its text.
std::wstring TakeDescription(EXCEPINFO& info) {
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  UniqueBstr source = UniqueBstr::Attach(info.bstrSource);
  UniqueBstr description = UniqueBstr::Attach(info.bstrDescription);
  UniqueBstr help = UniqueBstr::Attach(info.bstrHelpFile);
  if (!description.View().empty()) return std::wstring(description.View());
  HRESULT code = info.scode ? info.scode : static_cast<HRESULT>(info.wCode);
  return SystemMessage(static_cast<DWORD>(code));
}

}  // namespace

UniqueVariant CallByName(IDispatch& object, std::wstring_view method,
                         std::initializer_list<VARIANT*> byRefArgs) {
  std::wstring name(method);
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  ThrowIfFailed(object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id),
                L"GetIDsOfNames " + name);

  // Each argument goes as VT_BYREF | VT_VARIANT, last one first.
  std::vector<VARIANT> args(byRefArgs.size());
  size_t i = args.size();
  for (VARIANT* arg : byRefArgs) {
    // For arguments a, b, c the array becomes c, b, a, the order IDispatch::Invoke expects.
    VariantInit(&args[--i]);
    V_VT(&args[i]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&args[i]) = arg;
  }
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  UniqueVariant result;
  EXCEPINFO info{};
  UINT argErr = 0;
  HRESULT hr =
      object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                    &params, result.Put(), &info, &argErr);
  if (hr == DISP_E_EXCEPTION) {
    // Some servers fill in the details only on request, so this must precede the look at scode.
    // The pointer is then cleared to keep TakeDescription from asking a second time.
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    info.pfnDeferredFillIn = nullptr;
    const bool abandoned = info.scode == E_ABORT;
    // Taken even for an abandoned call, since this also frees the strings.
    std::wstring text = TakeDescription(info);
    if (abandoned) throw core::ECallAbandoned();
    throw core::EOleError(text);
  }
  ThrowIfFailed(hr, name);
  return result;
}

}  // namespace remote
