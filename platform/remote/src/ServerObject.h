#pragma once
// The application server's object for late-bound calls. Every name is a
// method of the server: GetIDsOfNames hands out an id per name, Invoke posts
// methods/{Name} with the arguments, writes the answer's by-reference values
// back and returns its result. Errors become DISP_E_EXCEPTION with the text in
// EXCEPINFO, the one place where exceptions turn into HRESULTs; a call
// abandoned while it waited has the scode E_ABORT there. The call dispatches
// the thread's window messages while it waits (RemoteChannel::Wait::Pumping).
#include <oaidl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "remote/UniqueVariant.h"

namespace remote {

class RemoteChannel;

class ServerObject final : public IDispatch {
public:
  explicit ServerObject(std::weak_ptr<RemoteChannel> channel);
  ServerObject(const ServerObject&) = delete;
  ServerObject& operator=(const ServerObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                   UINT* argErr) override;

private:
  ~ServerObject() = default;
  UniqueVariant Call(const std::wstring& method, DISPPARAMS& params);

  // COM lets any thread add or release a reference.
  std::atomic<ULONG> refs_{1};
  std::weak_ptr<RemoteChannel> channel_;
  std::vector<std::wstring> names_;  // DISPID n is names_[n - 1]
};

}  // namespace remote
