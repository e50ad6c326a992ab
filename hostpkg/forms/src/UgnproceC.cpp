/*
 * Gives C callers the globals and the current parameter list, copying text into their buffers. A
 * read returns the full text length, or -1 on failure, so a null buffer can be passed first to
 * learn the size, without the terminator.
 */
#include "hostforms/UgnproceC.h"

#include <cwchar>
#include <string>

#include "hostforms/Ugnproce.h"

namespace {

int CopyOut(const std::wstring& text, wchar_t* buffer, int bufferChars) {
  if (buffer && bufferChars > 0) {
    // "ABCDE" with a buffer of 4 copies "ABC" and returns 5: a result of bufferChars or more means
    // truncation.
    size_t n = std::min(text.size(), static_cast<size_t>(bufferChars - 1));
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
  }
  return static_cast<int>(text.size());
}

}  // namespace

extern "C" int __stdcall UgnproceGetGlobal(const wchar_t* name, wchar_t* buffer, int bufferChars) {
  try {
    std::wstring value;
    if (!name || !ReadGlobal(name, value)) return -1;
    return CopyOut(value, buffer, bufferChars);
  } catch (...) {
    return -1;
  }
}

extern "C" int __stdcall UgnproceParamCount(void) {
  return gSlParams ? static_cast<int>(gSlParams->size()) : 0;
}

extern "C" int __stdcall UgnproceGetParam(int index, wchar_t* buffer, int bufferChars) {
  if (!gSlParams || index < 0 || index >= static_cast<int>(gSlParams->size())) return -1;
  return CopyOut((*gSlParams)[static_cast<size_t>(index)], buffer, bufferChars);
}

extern "C" void __stdcall UgnproceSetCompany(const wchar_t* code) {
  try {
    // Null clears the company.
    gStCodiEmpr = code ? code : L"";
  } catch (...) {
  }
}
