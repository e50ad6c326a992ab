#pragma once
// The reference host's run: sign-on, load, embed, message loop, unload.
#include <windows.h>

#include <functional>
#include <string>

#include "HostOptions.h"

namespace host {

// Runs the host until its window closes; onShown is called once the
// module's window is embedded and shown (for automation).
int RunHost(const HostOptions& options, const std::function<void(HWND frame)>& onShown);
// Shows an error to the user and on standard error.
void ShowError(const std::wstring& text);

}  // namespace host
