#pragma once
// Why a server's certificate is refused, found without sending it anything.
// WinHTTP reports a refused certificate only as a failed secure channel
// (Wine: 12157) or as a secure failure whose cause comes in a status callback
// (Windows: 12175). This check makes a TLS handshake of its own through the
// system's TLS provider, closes the connection before any data is sent, and
// checks the certificate against the system's trusted roots and the server's
// name, as WinHTTP does.
#include "ServerAddress.h"

namespace remote {

// The WinHTTP error code for what is wrong with the certificate (unknown
// authority, name, dates, usage, revoked, otherwise invalid), or 0 when the
// certificate passes or no handshake could be made.
unsigned long CertificateFault(const ServerAddress& address, int timeoutMs);

}  // namespace remote
