#pragma once
// The entry unit: what the host calls to load, size and unload the module,
// and the identity of the module's counterparts on the server side.
#include <string>

class TDtmGnGpiob;
class TFrmGnGpiob;

// The module's one index data module and one generation form while loaded;
// both are owned by the application object.
extern TDtmGnGpiob* DtmGnGpiob;
extern TFrmGnGpiob* FrmGnGpiob;

namespace module {

// Identity of the module's server class and of its counterpart on the
// host's .NET server side.
inline constexpr wchar_t kServerGuid[] = L"{8810C981-1999-45B2-906A-0D762E45F9D7}";
inline constexpr wchar_t kServerName[] = L"VGnGpiob.VGnGpiobDmr";
inline constexpr wchar_t kServerGuidNet[] = L"{EDC4D918-77B8-493A-908B-01E02AAFE306}";
inline constexpr wchar_t kServerNameNet[] = L"VGnGpiobBD.VGnGpiob";
inline constexpr wchar_t kPublicKeyToken[] = L"9b07d2e8a51fc47e";

struct LoadArguments {
  int taskHandle = 0;
  std::wstring protocol, alias, server, user, password, company, hostParams, versionDate;
};

// The load steps in their order; returns the form's window handle. Errors
// leave as exceptions; the export turns them into the host's error.
void* Load(const LoadArguments& args);
// While a handler of the form runs (the host unloads from inside the run's
// message pump), the unload only asks it to stop and completes once it is
// over; the window leaves the host's at once.
void Unload();
// The form while loaded and not on its way out, else null (the resize entries).
TFrmGnGpiob* LoadedForm();

// Cuts gStParHpv into a new gSlParams and rewrites gStParHpv.
void CargarParametros(std::wstring& text);
// Creates the data module and then the form, both owned by the application.
void CrearFormas();

}  // namespace module
