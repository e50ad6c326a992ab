/*
 * Lets late-bound COM callers run methods on the application server. A caller first turns a name
 * into an id through GetIDsOfNames, which keeps the name in names_, and then passes that id to
 * Invoke, which checks the request and hands the stored name to Call. Call sends it through the
 * channel and reads the answer. What Call throws is caught in Invoke, since no exception may cross
 * a COM boundary.
 */
#include "ServerObject.h"

#include <new>
#include <string>
#include <utility>

#include "ByRefArgument.h"
#include "MethodJson.h"
#include "RemoteChannel.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "remote/UniqueBstr.h"

namespace remote {

namespace {

// Arguments arrive last first; the server wants them in declaration order.
VARIANT& Argument(DISPPARAMS& params, UINT i) { return params.rgvarg[params.cArgs - 1 - i]; }

std::string RequestBody(DISPPARAMS& params) {
  std::vector<const VARIANT*> args;
  // With three arguments the first one pushed is rgvarg[2] and the last is rgvarg[0].
  for (UINT i = 0; i < params.cArgs; ++i) args.push_back(&Argument(params, i));
  return MethodRequestBody(args);
}

void FillException(EXCEPINFO* info, const std::wstring& text, HRESULT code) {
  if (!info) return;
  *info = EXCEPINFO{};
  info->scode = code;
  // The scode is already set, so running out of memory here costs the caller only the texts.
  // Detach passes the strings to the caller, who frees them by COM's rules.
  try {
    info->bstrSource = UniqueBstr(L"AppServer").Detach();
    info->bstrDescription = UniqueBstr(text).Detach();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

ServerObject::ServerObject(std::weak_ptr<RemoteChannel> channel) : channel_(std::move(channel)) {}

HRESULT ServerObject::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ServerObject::AddRef() { return ++refs_; }

ULONG ServerObject::Release() {
  // The count is taken from the decrement itself: once this reference is gone another thread may
  // delete the object, so refs_ must not be read again.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT ServerObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;  // no type library: the server's methods are known only by name
  return S_OK;
}

HRESULT ServerObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT ServerObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids || count == 0) return E_INVALIDARG;
  try {
    std::wstring name = names[0];
    // 0 stands for "not found yet", which is why ids start at 1. The comparison heeds case, so
    // "Save" and "save" get two ids. Names are only appended, so an id stays valid as long as the
    // object lives.
    DISPID id = 0;
    for (size_t i = 0; i < names_.size() && !id; ++i)
      if (names_[i] == name) id = static_cast<DISPID>(i + 1);
    if (!id) {
      names_.push_back(std::move(name));
      id = static_cast<DISPID>(names_.size());
    }
    ids[0] = id;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The server's methods take positional arguments only.
  for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // Names after the first are argument names. With a count of 3, ids[0] is still filled in, but
  // the result reports the other two as unknown.
  return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT ServerObject::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (id < 1 || static_cast<size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
  if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
  if (!params) return E_INVALIDARG;
  if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
  if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
  try {
    UniqueVariant answer = Call(names_[id - 1], *params);
    // The caller's slot is an out-argument that need not be initialised:
    // written over, never cleared.
    if (result) *result = answer.Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const core::ECallAbandoned& e) {
    FillException(excepInfo, e.Message(), E_ABORT);  // CallByName raises it again as such
    return DISP_E_EXCEPTION;
  } catch (...) {
    FillException(excepInfo, core::CurrentMessage(L"Error desconocido al llamar al servidor"),
                  E_FAIL);
    return DISP_E_EXCEPTION;
  }
}

UniqueVariant ServerObject::Call(const std::wstring& method, DISPPARAMS& params) {
  // The local shared_ptr keeps the channel alive through the call, even if its owner lets go of it
  // while window messages are dispatched.
  std::shared_ptr<RemoteChannel> channel = channel_.lock();
  if (!channel)
    throw core::ERemoteError(L"La conexión con el servidor de aplicaciones ya no existe");
  std::string answer = channel->Call(L"methods/" + method, RequestBody(params), nullptr,
                                     RemoteChannel::Wait::Pumping);

  // One by-reference argument is enough to ask for the answer's values, which are then indexed by
  // position: if only the second of three is by reference, given[1] is used.
  bool anyByRef = false;
  for (UINT i = 0; i < params.cArgs; ++i) anyByRef = anyByRef || IsByRef(Argument(params, i));
  MethodAnswer read = ReadMethodAnswer(method, std::move(answer), anyByRef ? params.cArgs : 0);
  if (!anyByRef) return std::move(read.result);
  std::vector<UniqueVariant>& given = read.args;
  // Every value is converted first; only then is anything written back.
  std::vector<UniqueVariant> prepared(params.cArgs);
  // If the third value fails to convert, the exception leaves the caller's first two variables as
  // they were.
  for (UINT i = 0; i < params.cArgs; ++i)
    if (IsByRef(Argument(params, i)))
      prepared[i] = PrepareByRef(Argument(params, i), std::move(given[i]));
  for (UINT i = 0; i < params.cArgs; ++i)
    if (IsByRef(Argument(params, i))) StoreByRef(Argument(params, i), std::move(prepared[i]));
  return std::move(read.result);
}

}  // namespace remote
