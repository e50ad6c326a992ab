#include "ProgressTexts.h"

#include <cmath>

namespace module {

namespace {

constexpr int64_t kMillisecondsPerDay = 86'400'000;

// Milliseconds within the day of a span, as OLE dates decode a time: the
// rounded total, sign dropped, whole days taken off.
int64_t MillisecondsOfDay(double spanDays) {
  const int64_t total =
      std::llround(std::fabs(spanDays) * static_cast<double>(kMillisecondsPerDay));
  return total % kMillisecondsPerDay;
}

std::wstring TwoDigits(int64_t value) { return (value < 10 ? L"0" : L"") + std::to_wstring(value); }

}  // namespace

std::wstring CounterText(int32_t item, int32_t count) {
  return std::to_wstring(item) + L" de " + std::to_wstring(count);
}

std::wstring ItemTimeText(double spanDays) {
  const int64_t ms = MillisecondsOfDay(spanDays);
  return std::to_wstring(ms / 60'000 % 60) + L"m:" + std::to_wstring(ms / 1000 % 60) + L"s:" +
         std::to_wstring(ms % 1000) + L"ms";
}

std::wstring ElapsedTimeText(double spanDays, wchar_t timeSeparator) {
  const int64_t ms = MillisecondsOfDay(spanDays);
  return std::to_wstring(ms / 3'600'000) + L"h" + timeSeparator + TwoDigits(ms / 60'000 % 60) +
         L"m" + timeSeparator + TwoDigits(ms / 1000 % 60) + L"s";
}

std::wstring EmployeeItemText(long double identification, std::wstring_view name) {
  return std::to_wstring(std::llroundl(identification)) + L"   " + std::wstring(name);
}

}  // namespace module
