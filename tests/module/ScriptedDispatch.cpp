/*
 * Converts between the tests' Value variants and COM VARIANTs, and plays back scripted answers to
 * late-bound calls. A caller resolves the one known name to id 1; Invoke then records the
 * request's elements, takes the front answer off the queue and throws, reports an exception, or
 * fills the reply argument and the status result. The request is recorded before the queue is
 * looked at, so a call that finds no answer left still counts in requests.
 */
#include "ScriptedDispatch.h"

#include "core/Exception.h"

namespace testsupport {

namespace {

// Initialises v without releasing what it held, so an owner must clear it first; a monostate
// leaves it VT_EMPTY.
void Put(VARIANT& v, const Value& value) {
  VariantInit(&v);
  if (auto* s = std::get_if<std::wstring>(&value)) {
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(s->c_str());
  } else if (auto* i = std::get_if<int32_t>(&value)) {
    V_VT(&v) = VT_I4;
    V_I4(&v) = *i;
  } else if (auto* b = std::get_if<bool>(&value)) {
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = *b ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (auto* d = std::get_if<double>(&value)) {
    V_VT(&v) = VT_R8;
    V_R8(&v) = *d;
  }
}

Value Get(const VARIANT& v) {
  switch (V_VT(&v)) {
    // The length comes from the BSTR itself, so embedded null characters survive.
    case VT_BSTR: return std::wstring(V_BSTR(&v), SysStringLen(V_BSTR(&v)));
    case VT_I4: return V_I4(&v);
    case VT_BOOL: return V_BOOL(&v) != VARIANT_FALSE;
    case VT_R8: return V_R8(&v);
    default: return std::monostate{};
  }
}

// Follows a variable passed by reference, so that Invoke writes the reply into the caller's own
// VARIANT.
VARIANT& Target(VARIANTARG& arg) {
  return V_VT(&arg) == (VT_BYREF | VT_VARIANT) ? *V_VARIANTREF(&arg) : arg;
}

}  // namespace

HRESULT ScriptedDispatch::QueryInterface(REFIID riid, void** out) {
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG ScriptedDispatch::Release() {
  // Owned by the test; the count only has to stay balanced.
  return --refs_;
}

HRESULT ScriptedDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (count != 1 || std::wstring(names[0]) != L"Generic") return DISP_E_UNKNOWNNAME;
  ids[0] = 1;
  return S_OK;
}

HRESULT ScriptedDispatch::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO* info, UINT*) {
  if (id != 1 || !params || params->cArgs != 2 || params->cNamedArgs != 0)
    return DISP_E_BADPARAMCOUNT;
  // Arguments arrive last first.
  VARIANT& request = Target(params->rgvarg[1]);
  VARIANT& reply = Target(params->rgvarg[0]);
  std::vector<Value> elements;
  requestTypes.clear();
  if (V_VT(&request) == (VT_ARRAY | VT_VARIANT)) {
    SAFEARRAY* a = V_ARRAY(&request);
    // With hi below lo the loop runs zero times if the bounds cannot be read.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    for (LONG i = lo; i <= hi; ++i) {
      VARIANT e;
      VariantInit(&e);
      SafeArrayGetElement(a, &i, &e);
      requestTypes.push_back(V_VT(&e));
      elements.push_back(Get(e));
      VariantClear(&e);
    }
  }
  requests.push_back(elements);
  if (answers.empty()) return E_UNEXPECTED;
  Answer a = answers.front();
  answers.pop_front();
  if (a.abandon) throw core::ECallAbandoned(L"La llamada al servidor se abandonó");
  if (FAILED(a.failure)) {
    if (info) {
      *info = EXCEPINFO{};
      info->bstrDescription = SysAllocString(a.failureText.c_str());
      info->scode = a.failure;
    }
    return DISP_E_EXCEPTION;
  }
  VariantClear(&reply);
  if (a.replyIsArray) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(a.reply.size()), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    for (LONG i = 0; i < static_cast<LONG>(a.reply.size()); ++i) {
      VARIANT e;
      Put(e, a.reply[static_cast<size_t>(i)]);
      // SafeArrayPutElement stores a copy, so the local element is cleared on each pass.
      SafeArrayPutElement(array, &i, &e);
      VariantClear(&e);
    }
    // The reply takes over the array; whoever clears the reply frees it.
    V_VT(&reply) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&reply) = array;
  } else if (!a.reply.empty()) {
    Put(reply, a.reply[0]);
  }
  if (result) Put(*result, a.status);
  return S_OK;
}

}  // namespace testsupport
