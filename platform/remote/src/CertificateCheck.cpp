/*
 * Makes a trial TLS handshake with a server and turns the first problem found in its certificate
 * into a WinHTTP error code. CertificateFault goes from Winsock through connection, credentials
 * and handshake to Verify, which builds the chain and judges it with FaultOfChain, then
 * FaultOfPolicy. Resources sit in Held objects, which are destroyed in reverse order of
 * declaration, so the order of the locals matters. A step that fails ends the check with 0, the
 * same value as for a certificate that passes.
 */
#include "CertificateCheck.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>  // the error codes only
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <string>
#include <vector>

namespace remote {

namespace {

// Holds one resource of the check, and frees it once it adopted it (after
// the call that made it succeeded); neither copied nor moved, as each lives
// in one function.
template <class T, void (*Free)(T&)>
class Held {
public:
  explicit Held(T empty = T{}) : value_(empty) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    // Without Adopt nothing is freed: when the filling call failed, value_ holds nothing that
    // could be given back.
    if (adopted_) Free(value_);
  }
  T* Out() { return &value_; }       // for the call that fills it
  void Adopt() { adopted_ = true; }  // once that call succeeded
  T& Get() { return value_; }

private:
  T value_;
  bool adopted_ = false;
};

void CloseSocket(SOCKET& s) { closesocket(s); }
void FreeAddresses(ADDRINFOW*& a) { FreeAddrInfoW(a); }
void FreeCredentials(CredHandle& h) { FreeCredentialsHandle(&h); }
void DeleteContext(CtxtHandle& h) { DeleteSecurityContext(&h); }
void FreeToken(void*& b) { FreeContextBuffer(b); }
void FreeCertificate(PCCERT_CONTEXT& c) { CertFreeCertificateContext(c); }
void FreeChain(PCCERT_CHAIN_CONTEXT& c) { CertFreeCertificateChain(c); }
// The bool is only a placeholder: Winsock gives no handle, just a start-up count that WSACleanup
// lowers again.
void Cleanup(bool&) { WSACleanup(); }

using Socket = Held<SOCKET, CloseSocket>;

// Connects to the first of the host's addresses that answers; every read and
// write on the socket is bounded by the time-out.
bool Connect(const ServerAddress& address, int timeoutMs, Socket& s) {
  ADDRINFOW hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  Held<ADDRINFOW*, FreeAddresses> found(nullptr);
  if (GetAddrInfoW(address.host.c_str(), std::to_wstring(address.port).c_str(), &hints,
                   found.Out()) != 0)
    return false;
  found.Adopt();
  for (ADDRINFOW* a = found.Get(); a; a = a->ai_next) {
    SOCKET candidate = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (candidate == INVALID_SOCKET) continue;
    // The bound holds for each send and recv separately, so the handshake as a whole can take
    // longer than timeoutMs.
    DWORD bound = static_cast<DWORD>(timeoutMs);
    setsockopt(candidate, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&bound), sizeof bound);
    setsockopt(candidate, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&bound), sizeof bound);
    if (connect(candidate, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
      *s.Out() = candidate;
      s.Adopt();
      return true;
    }
    closesocket(candidate);
  }
  return false;
}

bool SendAll(SOCKET s, const char* data, size_t size) {
  while (size > 0) {
    // send may accept only part of the data: if it takes 200 of 300 bytes, the next round sends
    // the remaining 100.
    int sent = send(s, data, static_cast<int>(size), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool ReceiveMore(SOCKET s, std::vector<char>& into) {
  char chunk[16 * 1024];
  int got = recv(s, chunk, sizeof chunk, 0);
  // Zero means that the server closed the connection, which in the middle of a handshake is as
  // final as an error.
  if (got <= 0) return false;
  into.insert(into.end(), chunk, chunk + got);
  return true;
}

// The TLS handshake as a client, with the provider's own certificate checks
// off; true once the context is complete. Only handshake records are sent.
bool Handshake(SOCKET s, const std::wstring& host, CredHandle& credentials, CtxtHandle& context,
               bool& contextMade) {
  const DWORD wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                       ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
  std::vector<char> received;
  bool needInput = false;
  // The first round has neither context nor input and yields the client's opening token; later
  // rounds feed the received bytes to the context. The limit also counts rounds that merely read
  // more, and ends an exchange that does not complete.
  for (int round = 0; round < 64; ++round) {
    if (needInput && !ReceiveMore(s, received)) return false;
    SecBuffer in[2] = {{static_cast<ULONG>(received.size()), SECBUFFER_TOKEN, received.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    ULONG attributes = 0;
    SECURITY_STATUS status = InitializeSecurityContextW(
        &credentials, contextMade ? &context : nullptr, const_cast<wchar_t*>(host.c_str()), wanted,
        0, 0, contextMade ? &inDesc : nullptr, 0, contextMade ? nullptr : &context, &outDesc,
        &attributes, nullptr);
    if (!contextMade && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) contextMade = true;
    // ISC_REQ_ALLOCATE_MEMORY makes the provider allocate the token, so each round has its own to
    // free, on the early returns too.
    Held<void*, FreeToken> token(out.pvBuffer);
    if (out.pvBuffer) token.Adopt();
    // The last record is not whole yet: received is kept as it is, and the next read is appended
    // to it.
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      needInput = true;
      continue;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return false;
    if (out.cbBuffer && !SendAll(s, static_cast<const char*>(out.pvBuffer), out.cbBuffer))
      return false;
    if (status == SEC_E_OK) return true;
    // What the provider did not read yet belongs to the next round.
    size_t extra = in[1].BufferType == SECBUFFER_EXTRA ? in[1].cbBuffer : 0;
    // With 3000 bytes received and 500 of them reported as extra, the first 2500 are dropped and
    // the next round works on the 500 without reading. Reading then could block, as the server may
    // have sent all it has to say.
    received.erase(received.begin(), received.end() - static_cast<std::ptrdiff_t>(extra));
    needInput = received.empty();
  }
  return false;
}

// The WinHTTP code for the chain's own trust errors. Checked before the SSL
// policy, which does not report every one of them (Wine's passes a chain that
// ends at an unknown issuer).
unsigned long FaultOfChain(DWORD errors) {
  // The first match wins: a chain that is out of date and also ends at an untrusted root is
  // reported for its dates. An unknown or offline revocation status does not count as a fault;
  // bits not named here give the general code.
  if (errors & CERT_TRUST_IS_NOT_TIME_VALID) return ERROR_WINHTTP_SECURE_CERT_DATE_INVALID;
  if (errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
    return ERROR_WINHTTP_SECURE_INVALID_CA;
  if (errors & CERT_TRUST_IS_REVOKED) return ERROR_WINHTTP_SECURE_CERT_REVOKED;
  if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE;
  if (errors & ~(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION))
    return ERROR_WINHTTP_SECURE_INVALID_CERT;
  return 0;
}

// The WinHTTP code for the SSL policy's verdict on the chain.
unsigned long FaultOfPolicy(HRESULT verdict) {
  switch (static_cast<unsigned long>(verdict)) {
    case 0: return 0;
    case static_cast<unsigned long>(CERT_E_UNTRUSTEDROOT):
    case static_cast<unsigned long>(CERT_E_CHAINING): return ERROR_WINHTTP_SECURE_INVALID_CA;
    case static_cast<unsigned long>(CERT_E_CN_NO_MATCH):
      return ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
    case static_cast<unsigned long>(CERT_E_EXPIRED): return ERROR_WINHTTP_SECURE_CERT_DATE_INVALID;
    case static_cast<unsigned long>(CERT_E_WRONG_USAGE):
      return ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE;
    case static_cast<unsigned long>(CRYPT_E_REVOKED): return ERROR_WINHTTP_SECURE_CERT_REVOKED;
    // A verdict without a case of its own still counts as a fault, under the general code.
    default: return ERROR_WINHTTP_SECURE_INVALID_CERT;
  }
}

unsigned long Verify(PCCERT_CONTEXT certificate, const std::wstring& host) {
  // The usage list takes non-const strings, hence a local copy of the literal. Both arrays must
  // live until the chain has been built, as para only points to them.
  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {serverAuth};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  Held<PCCERT_CHAIN_CONTEXT, FreeChain> chain(nullptr);
  // The certificate's own store holds what the server sent along with it, so intermediate
  // certificates can be found there.
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &para, 0,
                               nullptr, chain.Out()))
    return 0;
  chain.Adopt();
  if (unsigned long fault = FaultOfChain(chain.Get()->TrustStatus.dwErrorStatus)) return fault;
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS verdict{};
  verdict.cbSize = sizeof verdict;
  // The return value says only whether the policy could be checked; the result of the check is in
  // dwError.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.Get(), &policy, &verdict))
    return 0;
  return FaultOfPolicy(static_cast<HRESULT>(verdict.dwError));
}

}  // namespace

unsigned long CertificateFault(const ServerAddress& address, int timeoutMs) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  // Declared before the socket and so destroyed after it: WSACleanup must come after closesocket.
  Held<bool, Cleanup> winsock(true);
  winsock.Adopt();
  Socket s(INVALID_SOCKET);
  if (!Connect(address, timeoutMs, s)) return 0;

  SCHANNEL_CRED settings{};
  settings.dwVersion = SCHANNEL_CRED_VERSION;
  // Manual validation lets the handshake complete with a certificate that Schannel would otherwise
  // refuse, which is the very one to examine. The second flag keeps Schannel from choosing a
  // client certificate by itself.
  settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  Held<CredHandle, FreeCredentials> credentials;
  TimeStamp expiry;
  if (AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                nullptr, &settings, nullptr, nullptr, credentials.Out(),
                                &expiry) != SEC_E_OK)
    return 0;
  credentials.Adopt();
  Held<CtxtHandle, DeleteContext> context;
  bool contextMade = false;
  bool done = Handshake(s.Get(), address.host, credentials.Get(), *context.Out(), contextMade);
  // A handshake can fail after its first round has made the context, so adoption depends on
  // contextMade and comes before the test of done; otherwise that context would leak.
  if (contextMade) context.Adopt();
  if (!done) return 0;
  Held<PCCERT_CONTEXT, FreeCertificate> certificate(nullptr);
  if (QueryContextAttributesW(context.Out(), SECPKG_ATTR_REMOTE_CERT_CONTEXT, certificate.Out()) !=
      SEC_E_OK)
    return 0;
  certificate.Adopt();
  return Verify(certificate.Get(), address.host);
}

}  // namespace remote
