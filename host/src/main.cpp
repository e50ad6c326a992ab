// The reference host: signs on from its options, loads a module through its
// load entry, embeds the module's window, forwards size changes and unloads
// the module when it closes. Errors that leave an entry are shown, not fatal.
#include <optional>

#include "HostApp.h"
#include "HostOptions.h"
#include "core/Exception.h"

int wmain(int argc, wchar_t** argv) {
  int exitCode = 0;
  std::optional<host::HostOptions> options = host::ParseOptions(argc, argv, exitCode);
  if (!options) return exitCode;
  try {
    return host::RunHost(*options, {});
  } catch (...) {
    host::ShowError(core::CurrentMessage(L"Error desconocido"));
  }
  return 1;
}
