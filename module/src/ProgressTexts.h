#pragma once
// Texts of the progress window: the item counter, the time of one item, the
// time elapsed since the run began and the line of an employee. Pure logic,
// so it also builds natively for sanitizers and fuzzing.
#include <cstdint>
#include <string>
#include <string_view>

namespace module {

// Shown on the time labels by a full reset, before the first item ends.
inline constexpr wchar_t kItemTimeResetText[] = L"00m:00s:00ms";
inline constexpr wchar_t kElapsedTimeResetText[] = L"0h:00m:00s";

// "n de m", both in plain decimal.
std::wstring CounterText(int32_t item, int32_t count);

// A span of time in days (a difference of two OLE dates) as minutes, seconds
// and milliseconds within its hour, without leading zeros: "0m:7s:45ms".
// The span is rounded to whole milliseconds; whole days and hours are dropped.
std::wstring ItemTimeText(double spanDays);

// A span in days as hours within its day, then minutes and whole seconds of
// two digits, the given time separator between them: "1h:05m:09s".
std::wstring ElapsedTimeText(double spanDays, wchar_t timeSeparator);

// The identification rounded to a whole number (halves away from zero),
// three blanks, then the name.
std::wstring EmployeeItemText(long double identification, std::wstring_view name);

}  // namespace module
