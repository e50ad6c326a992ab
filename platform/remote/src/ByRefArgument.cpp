/*
 * Writes values back through by-reference arguments in two steps. PrepareByRef does all that can
 * be refused and returns a value of the argument's own type; StoreByRef then frees what the
 * argument held and moves the new value in. StoreByRef relies on that preparation and checks
 * neither pointer nor type again.
 */
#include "ByRefArgument.h"

#include <string>

#include "core/Exception.h"

namespace remote {

namespace {

// Only the reference flag is dropped; VT_ARRAY stays, so arrays can be told apart.
VARTYPE BaseType(const VARIANT& argument) { return V_VT(&argument) & ~VT_BYREF; }

[[noreturn]] void CannotStore(VARTYPE target) {
  throw core::EOleError(
      L"El valor devuelto por el servidor no se puede guardar en un argumento de tipo " +
      std::to_wstring(target));
}

}  // namespace

bool IsByRef(const VARIANT& argument) { return (V_VT(&argument) & VT_BYREF) != 0; }

UniqueVariant PrepareByRef(const VARIANT& argument, UniqueVariant value) {
  VARTYPE target = BaseType(argument);
  // A null reference is refused here because StoreByRef writes through it.
  if (!V_BYREF(&argument)) CannotStore(target);
  if (target == VT_VARIANT) return value;
  if (target & VT_ARRAY) {
    // Arrays are not converted: the element type must match exactly.
    if (value.Type() != target) CannotStore(target);
    return value;
  }
  // Keep these types in step with the switch in StoreByRef, whose default discards the value.
  switch (target) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_BSTR:
    case VT_ERROR: break;
    default: CannotStore(target);
  }
  UniqueVariant converted;
  // Text "12" for a VT_I4 argument becomes the number 12.
  if (FAILED(VariantChangeType(converted.Put(), &value.Get(), 0, target))) CannotStore(target);
  return converted;
}

void StoreByRef(VARIANT& argument, UniqueVariant prepared) noexcept {
  // From here v owns the contents with no destructor behind it, so each branch must hand them over
  // or clear them.
  VARIANT v = prepared.Detach();
  VARTYPE target = BaseType(argument);
  if (target == VT_VARIANT) {
    // The old contents are freed first, as the assignment overwrites them without releasing
    // anything.
    VariantClear(V_VARIANTREF(&argument));
    *V_VARIANTREF(&argument) = v;
    return;
  }
  if (target & VT_ARRAY) {
    if (*V_ARRAYREF(&argument)) SafeArrayDestroy(*V_ARRAYREF(&argument));
    *V_ARRAYREF(&argument) = V_ARRAY(&v);
    return;
  }
  switch (target) {
    case VT_I1: *V_I1REF(&argument) = V_I1(&v); break;
    case VT_UI1: *V_UI1REF(&argument) = V_UI1(&v); break;
    case VT_I2: *V_I2REF(&argument) = V_I2(&v); break;
    case VT_UI2: *V_UI2REF(&argument) = V_UI2(&v); break;
    case VT_I4: *V_I4REF(&argument) = V_I4(&v); break;
    case VT_UI4: *V_UI4REF(&argument) = V_UI4(&v); break;
    case VT_INT: *V_INTREF(&argument) = V_INT(&v); break;
    case VT_UINT: *V_UINTREF(&argument) = V_UINT(&v); break;
    case VT_I8: *V_I8REF(&argument) = V_I8(&v); break;
    case VT_UI8: *V_UI8REF(&argument) = V_UI8(&v); break;
    case VT_R4: *V_R4REF(&argument) = V_R4(&v); break;
    case VT_R8: *V_R8REF(&argument) = V_R8(&v); break;
    case VT_CY: *V_CYREF(&argument) = V_CY(&v); break;
    case VT_DATE: *V_DATEREF(&argument) = V_DATE(&v); break;
    case VT_BOOL: *V_BOOLREF(&argument) = V_BOOL(&v); break;
    case VT_ERROR: *V_ERRORREF(&argument) = V_ERROR(&v); break;
    case VT_BSTR:
      // The caller's old string is freed, and the argument becomes owner of the new one.
      SysFreeString(*V_BSTRREF(&argument));
      *V_BSTRREF(&argument) = V_BSTR(&v);
      break;
    default: VariantClear(&v); break;
  }
}

}  // namespace remote
