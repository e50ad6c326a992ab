/*
 * Joins the local date, in whole days, with the time as a fraction.
 */
#include <windows.h>

#include "core/DateTime.h"

namespace core {

DateTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDate(st.wYear, st.wMonth, st.wDay) +
         EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

}  // namespace core
