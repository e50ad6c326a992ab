/*
 * Keeps an error message as wide text and as UTF-8.
 */
#include "gui/Exception.h"

#include "gui/Text.h"

namespace gui {

Exception::Exception(std::wstring message)
    : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

}  // namespace gui
