#pragma once
// Flat interface to the sign-on globals for hosts written in any language.
// Texts are copied as NUL-terminated UTF-16 into the caller's buffer.
//
// Each call returns the length of the whole text in characters, without the
// terminating NUL; when that is not less than bufferChars, the buffer holds
// as much as fits, NUL-terminated (bufferChars > 0). A return of -1 means an
// unknown name or an index outside gSlParams.
#include <wchar.h>

#include "hostforms/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

// name: the global's name, e.g. L"gStCodiEmpr"; gHandleTareas comes as decimal text.
HOSTFORMS_API int __stdcall UgnproceGetGlobal(const wchar_t* name, wchar_t* buffer,
                                              int bufferChars);
// Number of entries of gSlParams (0 when no list was made).
HOSTFORMS_API int __stdcall UgnproceParamCount(void);
HOSTFORMS_API int __stdcall UgnproceGetParam(int index, wchar_t* buffer, int bufferChars);
// Sets gStCodiEmpr, the company the host signed on to.
HOSTFORMS_API void __stdcall UgnproceSetCompany(const wchar_t* code);

#ifdef __cplusplus
}
#endif
