#include "GenericCall.h"

#include <oleauto.h>

#include "core/Exception.h"
#include "remote/Connection.h"
#include "remote/DispatchCall.h"
#include "remote/PendingCall.h"

namespace module {

namespace {

remote::UniqueVariant RequestArray(const std::vector<RequestElement>& request) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(request.size()), 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  if (!array) throw core::EOleError(L"No hay memoria para la petición al servidor");
  remote::UniqueVariant v;
  V_VT(&v.Get()) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&v.Get()) = array;  // owned by v from here on
  for (LONG i = 0; i < static_cast<LONG>(request.size()); ++i) {
    remote::UniqueVariant element;
    if (auto* text = std::get_if<std::wstring>(&request[static_cast<size_t>(i)])) {
      V_VT(&element.Get()) = VT_BSTR;
      V_BSTR(&element.Get()) = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    } else {
      V_VT(&element.Get()) = VT_I4;
      V_I4(&element.Get()) = std::get<int32_t>(request[static_cast<size_t>(i)]);
    }
    HRESULT hr = SafeArrayPutElement(array, &i, &element.Get());
    if (FAILED(hr)) throw core::EOleError(L"No se pudo armar la petición al servidor");
  }
  return v;
}

// A reply or a by-reference value may arrive wrapped in a reference.
const VARIANT& Deref(const VARIANT& v) {
  if ((V_VT(&v) == (VT_BYREF | VT_VARIANT)) && V_VARIANTREF(&v)) return *V_VARIANTREF(&v);
  return v;
}

// The call's result converted to a 32-bit integer.
int32_t StatusOf(remote::UniqueVariant& result) {
  remote::UniqueVariant status;
  if (FAILED(VariantChangeType(status.Put(), &result.Get(), 0, VT_I4)))
    throw core::EOleError(L"El estado que devolvió el servidor no es un número entero");
  return V_I4(&status.Get());
}

}  // namespace

SAFEARRAY* GenericReply::Array() const {
  const VARIANT& reply = Deref(reply_.Get());
  if ((V_VT(&reply) & ~VT_BYREF) != (VT_ARRAY | VT_VARIANT))
    throw core::EOleError(L"La respuesta del servidor no es un arreglo");
  SAFEARRAY* array = (V_VT(&reply) & VT_BYREF) ? *V_ARRAYREF(&reply) : V_ARRAY(&reply);
  if (!array || SafeArrayGetDim(array) != 1)
    throw core::EOleError(L"La respuesta del servidor no es un arreglo de una dimensión");
  return array;
}

remote::UniqueVariant GenericReply::Element(long index, VARTYPE as, const wchar_t* what) const {
  SAFEARRAY* array = Array();
  LONG at = index;
  remote::UniqueVariant element;
  if (FAILED(SafeArrayGetElement(array, &at, element.Put())))
    throw core::EOleError(L"La respuesta del servidor no tiene el elemento " +
                          std::to_wstring(index));
  remote::UniqueVariant converted;
  if (FAILED(VariantChangeType(converted.Put(), &element.Get(), 0, as)))
    throw core::EOleError(L"El elemento " + std::to_wstring(index) +
                          L" de la respuesta del servidor no se puede leer como " + what);
  return converted;
}

std::wstring GenericReply::Text(long index) const {
  remote::UniqueVariant v = Element(index, VT_BSTR, L"texto");
  BSTR b = V_BSTR(&v.Get());
  return b ? std::wstring(b, SysStringLen(b)) : std::wstring();
}

bool GenericReply::Flag(long index) const {
  remote::UniqueVariant v = Element(index, VT_BOOL, L"valor lógico");
  return V_BOOL(&v.Get()) != VARIANT_FALSE;
}

std::optional<std::wstring> GenericReply::TextIfPresent(long index) const {
  LONG lower = 0, upper = -1;
  SAFEARRAY* array = Array();
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)) || index < lower || index > upper)
    return std::nullopt;
  return Text(index);
}

GenericReply CallGeneric(IDispatch& server, const std::vector<RequestElement>& request) {
  remote::UniqueVariant args = RequestArray(request);
  remote::UniqueVariant reply;  // empty when sent
  remote::UniqueVariant result =
      remote::CallByName(server, L"Generic", {&args.Get(), &reply.Get()});
  return GenericReply(StatusOf(result), std::move(reply));
}
PendingGeneric::PendingGeneric(remote::Connection& connection,
                               const std::vector<RequestElement>& request) {
  remote::UniqueVariant args = RequestArray(request);
  remote::UniqueVariant reply;  // empty when sent
  call_ = connection.StartMethod(L"Generic", {&args.Get(), &reply.Get()});
}

PendingGeneric::~PendingGeneric() = default;

const GenericReply& PendingGeneric::Wait(const std::function<bool()>& giveUp) {
  if (!reply_ && !failure_) {
    try {
      remote::MethodAnswer answer = call_->Await(giveUp);
      reply_.emplace(StatusOf(answer.result), std::move(answer.args.at(1)));
    } catch (const core::ECallAbandoned&) {
      failure_ = std::current_exception();
    } catch (const std::exception&) {
      // As the late-bound call reports it.
      failure_ = std::make_exception_ptr(
          core::EOleError(core::CurrentMessage(L"Error desconocido al llamar al servidor")));
    }
    call_.reset();
  }
  if (failure_) std::rethrow_exception(failure_);
  return *reply_;
}

bool PendingGeneric::Sent() const { return reply_ || failure_ || (call_ && call_->Sent()); }

GenericReply PendingGeneric::Take() {
  Wait();
  return std::move(*reply_);
}

}  // namespace module
