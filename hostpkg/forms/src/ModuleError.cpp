#include "hostforms/ModuleError.h"

#include <oleauto.h>
#include <winternl.h>

#include <string>

void RaiseModuleError(std::wstring_view message) {
  RaiseModuleErrorBstr(SysAllocStringLen(message.data(), static_cast<UINT>(message.size())));
}

void RaiseModuleErrorBstr(BSTR text) {
  ULONG_PTR args[2] = {reinterpret_cast<ULONG_PTR>(text), text ? SysStringLen(text) : 0};
  RaiseException(kModuleErrorCode, EXCEPTION_NONCONTINUABLE, 2, args);
  // A non-continuable exception never comes back here.
  for (;;) ExitProcess(3);
}

namespace {

// A structured-exception frame of our own, registered on the thread's
// exception list for the length of one call. The record must come first:
// the system hands the handler the address of the record as the frame.
struct GuardFrame {
  EXCEPTION_REGISTRATION_RECORD record;
  void* resume[5];  // __builtin_setjmp buffer
  BSTR message;
};

EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* rec, void* frame, CONTEXT*, void*) {
  if (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  if (rec->ExceptionCode != kModuleErrorCode || rec->NumberParameters < 1)
    return ExceptionContinueSearch;
  auto* guard = static_cast<GuardFrame*>(frame);
  guard->message = reinterpret_cast<BSTR>(rec->ExceptionInformation[0]);
  // Let every frame registered after ours clean up, then resume in the guard.
  RtlUnwind(frame, nullptr, rec, nullptr);
  __builtin_longjmp(guard->resume, 1);
}

// NtCurrentTeb reads the thread's block at offset 0 of the fs segment, which
// GCC takes for a read through a null pointer once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
__attribute__((noinline)) NT_TIB* ThreadInfo() { return reinterpret_cast<NT_TIB*>(NtCurrentTeb()); }
#pragma GCC diagnostic pop

}  // namespace

__attribute__((noinline)) bool CallCatchingModuleError(void (*call)(void*), void* context,
                                                       std::wstring& message) {
  GuardFrame guard{};
  NT_TIB* tib = ThreadInfo();
  guard.record.Next = tib->ExceptionList;
  guard.record.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(GuardHandler);
  bool raised = false;
  if (__builtin_setjmp(guard.resume) == 0) {
    tib->ExceptionList = &guard.record;
    call(context);
  } else {
    raised = true;
  }
  tib = ThreadInfo();
  tib->ExceptionList = guard.record.Next;
  if (raised) {
    message.assign(guard.message ? guard.message : L"",
                   guard.message ? SysStringLen(guard.message) : 0);
    SysFreeString(guard.message);
  }
  return !raised;
}
