#pragma once
// The suite's date button: a flat picture button whose click lets the user
// choose a date in a small calendar. Once a date is accepted, the button's
// OnClick runs and, while it runs, Fecha() holds that date as text in the
// user's short date format. Cancelling the calendar runs nothing.
// The calendar opens on the date last chosen with the button; before the
// first choice, on the date FechaInicial gives, else on today. Besides the
// calendar's own month arrows it moves a year with its "Año" buttons, and
// from the keyboard a month with PageUp/PageDown and a year with
// Ctrl+PageUp/Ctrl+PageDown.
#include <functional>
#include <optional>
#include <string>

#include "core/DateTime.h"
#include "gui/SpeedButton.h"
#include "hostcomponents/Export.h"

class HOSTCOMPONENTS_API TTvFecha : public gui::SpeedButton {
public:
  explicit TTvFecha(core::Component* owner);

  const std::wstring& Fecha() const { return fecha_; }
  // The date last accepted, if any.
  const std::optional<core::DateTime>& Elegida() const { return last_; }

  // Where the calendar opens while no date has been chosen with this button
  // (nothing: today).
  std::function<std::optional<core::DateTime>()> FechaInicial;

protected:
  // A click opens the calendar; OnClick runs only once a date is accepted.
  void DoClick() override;

private:
  std::wstring fecha_;
  std::optional<core::DateTime> last_;
};

// Caption of the calendar window, for whoever drives it.
inline constexpr wchar_t kCalendarCaption[] = L"Seleccione la fecha";
// Control ids of the calendar window's year buttons.
inline constexpr int kCalendarPrevYearId = 101;
inline constexpr int kCalendarNextYearId = 102;
