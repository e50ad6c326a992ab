#pragma once
// A server object for late-bound calls that records every "Generic" request
// and answers as the test tells it: a status and a reply array, a reply of
// any shape, or a failure of the call itself. It stands in for the
// connection's server object where the real server could not produce the
// answer under test (an odd status, a short or malformed reply, a call given
// up).
#include <oaidl.h>
#include <oleauto.h>

#include <deque>
#include <string>
#include <variant>
#include <vector>

namespace testsupport {

using Value = std::variant<std::monostate, std::wstring, int32_t, bool, double>;

struct Answer {
  Value status = int32_t{0};
  std::vector<Value> reply;  // the reply array's elements
  bool replyIsArray = true;  // false: the reply is reply[0] alone, not an array
  HRESULT failure = S_OK;    // a failing call, with this text
  std::wstring failureText;
  bool abandon = false;  // the call is given up as the connection does once its caller stops
};

class ScriptedDispatch : public IDispatch {
public:
  std::deque<Answer> answers;
  std::vector<std::vector<Value>> requests;  // each request's elements as received
  std::vector<VARTYPE> requestTypes;         // element types of the last request

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT* argErr) override;

private:
  ULONG refs_ = 1;
};

}  // namespace testsupport
