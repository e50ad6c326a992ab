#pragma once
// The suite's date button: a flat picture button whose click lets the user
// choose a date in a small calendar. Once a date is accepted, the button's
// OnClick runs and, while it runs, Fecha() holds that date as text in the
// user's short date format. Cancelling the calendar runs nothing.
#include <optional>
#include <string>

#include "core/DateTime.h"
#include "gui/SpeedButton.h"
#include "hostcomponents/Export.h"

class HOSTCOMPONENTS_API TTvFecha : public gui::SpeedButton {
public:
  explicit TTvFecha(core::Component* owner);

  const std::wstring& Fecha() const { return fecha_; }

protected:
  // A click opens the calendar; OnClick runs only once a date is accepted.
  void DoClick() override;

private:
  std::wstring fecha_;
  std::optional<core::DateTime> last_;
};

// Caption of the calendar window, for whoever drives it.
inline constexpr wchar_t kCalendarCaption[] = L"Seleccione la fecha";
