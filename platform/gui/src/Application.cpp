/*
 * Pumps the window messages, shows message boxes and reports exceptions through one Application
 * object made on first use. Run waits in GetMessage until terminated_ is set or the queue yields
 * WM_QUIT, while ProcessMessages empties the queue from inside a handler and returns. Both box
 * functions tell OnMessageBox before they block, and HandleException reports through MessageBox,
 * so the observer hears of errors too.
 */
#include "gui/Application.h"

#include "core/Text.h"

namespace gui {

namespace {

// The program's file name without folder and extension.
std::wstring ProgramName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path);
  if (auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
  // Cuts at the last dot alone, so "Demo.v2.exe" gives "Demo.v2".
  if (auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
  return name;
}

}  // namespace

Application::Application() : core::Component(nullptr), title_(ProgramName()) {}

Application::~Application() = default;

void Application::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      // PeekMessage has taken WM_QUIT off the queue; it is posted again, with its exit code, so
      // that the loops further out end too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Application::Run() {
  MSG msg;
  while (!terminated_) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 stands for WM_QUIT and -1 for a failed call; both end the loop.
    if (got <= 0) {
      terminated_ = true;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Application::Terminate() {
  terminated_ = true;
  // Wakes a GetMessage that is waiting, which the flag alone would not do.
  PostQuitMessage(0);
}

int Application::MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags) {
  if (OnMessageBox) OnMessageBox(text, caption, flags);
  return ::MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(), flags);
}

QuestionAnswer Application::Ask(const Question& question) {
  if (OnMessageBox) OnMessageBox(question.text, question.caption, QuestionBoxFlags(question));
  return ShowQuestionBox(GetActiveWindow(), question);
}

void Application::HandleException(const std::exception& e) {
  MessageBox(core::MessageOf(e), title_, MB_OK | MB_ICONERROR);
}

void Application::ShowError(const std::exception& e) noexcept {
  try {
    HandleException(e);
  } catch (...) {
    // Nothing is left to tell the user with; the event is over either way.
  }
}

Application& GetApplication() {
  static Application application;
  return application;
}

}  // namespace gui
