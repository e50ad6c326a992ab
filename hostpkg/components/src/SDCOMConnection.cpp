/*
 * Lets two environment variables, in whole seconds, override the inherited session timeouts, which
 * are in milliseconds; a variable that is unset or unusable leaves its inherited value.
 */
#include "hostcomponents/SDCOMConnection.h"

#include <windows.h>

#include <optional>
#include <string>

namespace {

// The variable's whole number of seconds within [least, 3600], or nothing
// when it is unset or holds anything else.
std::optional<int> SecondsFrom(const wchar_t* variable, int least) {
  wchar_t text[32];
  DWORD length = GetEnvironmentVariableW(variable, text, 32);
  // A value too long for the buffer returns the size it needs, so 32 or more means text holds
  // nothing usable.
  if (length == 0 || length >= 32) return std::nullopt;
  std::wstring_view value(text, length);
  while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == L' ') value.remove_suffix(1);
  // Four digits are enough for 3600 and keep the sum from overflowing.
  if (value.empty() || value.size() > 4) return std::nullopt;
  int seconds = 0;
  for (wchar_t c : value) {
    if (c < L'0' || c > L'9') return std::nullopt;
    seconds = seconds * 10 + (c - L'0');
  }
  if (seconds < least || seconds > 3600) return std::nullopt;
  return seconds;
}

}  // namespace

remote::Timeouts SDCOMConnection::SessionTimeouts() const {
  remote::Timeouts timeouts = remote::Connection::SessionTimeouts();
  if (auto wait = SecondsFrom(L"DAREVURA_ESPERA_SERVIDOR", 1)) timeouts.receiveMs = *wait * 1000;
  // Zero is accepted here, unlike for the wait above.
  if (auto retry = SecondsFrom(L"DAREVURA_REINTENTOS_SERVIDOR", 0))
    timeouts.retryWindowMs = *retry * 1000;
  return timeouts;
}
