#pragma once
// The application object: owns the forms and data modules it creates, pumps
// the message queue, shows message boxes and is the one place where an
// error escaping an event handler is shown to the user.
#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "core/Component.h"
#include "core/Exception.h"
#include "gui/Export.h"
#include "gui/QuestionBox.h"

namespace gui {

class GUI_API Application : public core::Component {
public:
  Application();
  ~Application() override;

  // Creates a form or data module owned by the application, then runs its
  // OnCreate handler. An error of the handler reaches the caller (a module's
  // load entry passes it on to its host); the object made stays owned by the
  // application.
  template <class T, class... A>
  T& CreateForm(A&&... args) {
    T& made = Add<T>(std::forward<A>(args)...);
    if (auto handler = made.OnCreate) handler(made);
    return made;
  }

  // Dispatches every pending message of this thread, then returns. A quit
  // request is left in the queue for the loop that owns it.
  void ProcessMessages();
  // Message loop until Terminate() or a quit request.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // A modal box owned by the active window.
  int MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags);
  // A modal question box owned by the active window, seen by OnMessageBox as
  // the message box of the same buttons and icon would be.
  QuestionAnswer Ask(const Question& question);
  // Shows the error's message in a modal box captioned with Title().
  void HandleException(const std::exception& e);

  std::wstring Title() const { return title_; }
  void SetTitle(std::wstring title) { title_ = std::move(title); }

  // Called with (text, caption, flags) before every box is shown, message
  // boxes and question boxes alike.
  std::function<void(const std::wstring&, const std::wstring&, UINT)> OnMessageBox;

  // Runs an event handler; whatever it throws goes to HandleException.
  template <class F>
  void Guard(F&& handler) noexcept {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowError(e);
    } catch (...) {
      ShowError(core::Exception(L"Error desconocido"));
    }
  }

private:
  void ShowError(const std::exception& e) noexcept;

  std::wstring title_;
  bool terminated_ = false;
};

// The one application object of the process.
GUI_API Application& GetApplication();

}  // namespace gui
