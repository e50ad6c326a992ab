#include "TransportError.h"

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

namespace remote {

// WinHTTP under Wine reports some of its failures as the socket's code (a
// time-out as WSAETIMEDOUT, a reset as WSAECONNRESET).
bool ETransportError::Transient() const {
  switch (code_) {
    case ERROR_WINHTTP_CANNOT_CONNECT:  // refused: nobody listens (yet)
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case ERROR_WINHTTP_CONNECTION_ERROR:  // reset or closed midway
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
    case ERROR_WINHTTP_TIMEOUT:  // no answer in time
    case WSAETIMEDOUT:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:                 // closed before any answer
    case static_cast<unsigned long>(SEC_E_INCOMPLETE_MESSAGE):  // a TLS record cut midway
      return true;
    default: return false;
  }
}

}  // namespace remote
