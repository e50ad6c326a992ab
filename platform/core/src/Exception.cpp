/*
 * Keeps an error's message both as wide text and as UTF-8, and reads messages back from
 * exceptions.
 */
#include "core/Exception.h"

#include "core/Text.h"

namespace core {

Exception::Exception(std::wstring message)
    : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

std::wstring MessageOf(const std::exception& e) {
  if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
  return FromUtf8(e.what());
}

// Call only inside a catch block: rethrowing with no current exception ends the process.
std::wstring CurrentMessage(std::wstring_view unknown) {
  try {
    throw;
  } catch (const std::exception& e) {
    return MessageOf(e);
  } catch (...) {
    return std::wstring(unknown);
  }
}

}  // namespace core
