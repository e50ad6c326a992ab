#pragma once
// A modal question in the system's dialog style: an icon, a text, an
// optional check box and buttons whose texts the caller gives (so they read
// in the program's language, not the system's). It is a dialog of the
// system's dialog manager: Enter presses the first button, Esc and the close
// box answer IDCANCEL.
#include <windows.h>

#include <string>
#include <vector>

#include "gui/Export.h"

namespace gui {

struct QuestionButton {
  int id;  // IDOK, IDRETRY, IDCANCEL...: what the box answers when it is pressed
  std::wstring text;
};

struct Question {
  std::wstring caption, text;
  std::vector<QuestionButton> buttons;  // the first is the default one
  std::wstring checkBox;                // the check box's text; empty: none
  LPCWSTR icon = IDI_ERROR;             // a system icon
};

struct QuestionAnswer {
  int button = IDCANCEL;
  bool checked = false;  // the check box as it was when the box closed
};

// The check box's control id.
inline constexpr int kQuestionCheckBoxId = 100;

// Shows the question owned by `owner` (may be null) and waits for the answer.
// EWin32Error when the system cannot make the box.
GUI_API QuestionAnswer ShowQuestionBox(HWND owner, const Question& question);

// The message-box flags that describe the question's buttons and icon (for
// observers of boxes that know only those).
GUI_API UINT QuestionBoxFlags(const Question& question);

}  // namespace gui
