#include "TransportError.h"

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

namespace remote {

// The plain socket's failures arrive already as the WinHTTP code that says
// the same (PlainHttp), so these cover both ways a request goes.
bool ETransportError::Transient() const {
  switch (code_) {
    case ERROR_WINHTTP_CANNOT_CONNECT:           // refused: nobody listens (yet)
    case ERROR_WINHTTP_CONNECTION_ERROR:         // reset or closed midway
    case ERROR_WINHTTP_TIMEOUT:                  // no answer in time
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:  // closed before any answer
      return true;
    default: return false;
  }
}

}  // namespace remote
