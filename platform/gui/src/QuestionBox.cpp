/*
 * Shows a modal message box with custom buttons and an optional check box. ShowQuestionBox builds
 * a dialog template in memory with dummy positions and runs it; on WM_INITDIALOG, Layout measures
 * the texts in the dialog's real font and places everything. A click on one of the question's
 * buttons writes the answer into a Running object on the caller's stack and ends the dialog.
 * QuestionBoxFlags separately reduces a question to the nearest MB_ flags.
 */
#include "gui/QuestionBox.h"

#include <algorithm>
#include <cstdint>

#include "core/ModuleHandle.h"
#include "core/Win32Check.h"
#include "gui/GdiObject.h"

namespace gui {

namespace {

constexpr WORD kIconId = 101;
constexpr WORD kTextId = 102;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

// Layout in pixels, as the system's message boxes have it.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kTextWidth = 420;  // the text wraps beyond this
constexpr int kButtonHeight = 23;
constexpr int kButtonWidth = 75;  // at least
constexpr int kButtonGap = 8;
constexpr int kCheckHeight = 17;

// A dialog template in memory: the dialog, then its controls, each aligned
// on a DWORD; positions are set when the dialog starts, from measured texts.
class DialogTemplate {
public:
  explicit DialogTemplate(const std::wstring& caption) {
    DWORD style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Dword(style);
    Dword(WS_EX_DLGMODALFRAME);
    // An index rather than a pointer, as the vector may move while it grows.
    countAt_ = words_.size();
    Word(0);  // controls, counted as they are added
    Shorts(0, 0, 10, 10);
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(caption);
    // Size and face name must follow the caption because the style has DS_SETFONT.
    Word(8);  // points
    Text(L"MS Shell Dlg");
  }

  // Appends one control and raises the count in the header. An odd number of words is padded
  // first, so 35 words become 36 and the item starts on a DWORD.
  void Control(DWORD style, WORD id, WORD atom, const std::wstring& text) {
    while (words_.size() % 2) words_.push_back(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Shorts(0, 0, 10, 10);
    Word(id);
    // Marks the next word as a class atom instead of the first letter of a class name.
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);  // no creation data
    ++words_[countAt_];
  }

  // The pointer holds only until the next Control call, which may reallocate the words.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
  void Word(WORD w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Shorts(short x, short y, short cx, short cy) {
    for (short s : {x, y, cx, cy}) Word(static_cast<WORD>(s));
  }
  void Text(const std::wstring& text) {
    words_.insert(words_.end(), text.begin(), text.end());
    Word(0);
  }

  // WORDs, so that the start is aligned as DLGTEMPLATE needs it.
  std::vector<WORD> words_;
  size_t countAt_ = 0;
};

// Shared state of one run: DialogProc reads the question from it and leaves the answer there. It
// refers to the caller's question, which must outlive the dialog.
struct Running {
  const Question& question;
  QuestionAnswer answer;
};

// With DT_WORDBREAK the width limits the lines; with DT_SINGLELINE the result is the full text
// width, so callers may pass 0.
SIZE TextSize(HDC dc, const std::wstring& text, int width, UINT flags) {
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            flags | DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
  return {r.right - r.left, r.bottom - r.top};
}

void Move(HWND dialog, int id, int x, int y, int cx, int cy) {
  SetWindowPos(GetDlgItem(dialog, id), nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Over the owner, or the screen's work area without one; always on screen.
void Center(HWND dialog, int width, int height) {
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT over = area;
  if (HWND owner = GetWindow(dialog, GW_OWNER); owner && IsWindowVisible(owner))
    GetWindowRect(owner, &over);
  // Midpoint of the owner less half the dialog: an owner from 100 to 900 and a width of 300 give
  // 350.
  int x = (over.left + over.right - width) / 2;
  int y = (over.top + over.bottom - height) / 2;
  // The outer max wins, so a dialog wider than the work area starts at its left edge and overhangs
  // on the right.
  x = std::max<int>(area.left, std::min<int>(x, area.right - width));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
  SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Places the controls from measured texts, top to bottom: icon and text side by side, the check
// box if there is one, then the row of buttons. The dialog is sized last, once the width and
// height are known.
void Layout(HWND dialog, const Question& q) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  WindowDC dc(dialog);
  // A fresh DC has the system font selected, so the dialog's own is needed for true measurements.
  ScopedSelectObject selected(dc.get(), font);
  const SIZE text = TextSize(dc.get(), q.text, kTextWidth, DT_WORDBREAK);
  const SIZE check = TextSize(dc.get(), q.checkBox, kTextWidth, DT_SINGLELINE);
  std::vector<int> widths;
  int buttons = 0;
  for (const QuestionButton& b : q.buttons) {
    // A caption 60 pixels wide gives a button of 84; one of 40 gives the minimum of 75.
    widths.push_back(
        std::max<int>(kButtonWidth, TextSize(dc.get(), b.text, 0, DT_SINGLELINE).cx + 24));
    // The gap counts before each button but the first: three of 75 take 241.
    buttons += widths.back() + (buttons ? kButtonGap : 0);
  }
  const int textX = kMargin + kIconSize + kMargin;
  // The wider row decides: text of 200 needs 56 + 200 + 12 = 268, and buttons of 241 need 265, so
  // the width is 268.
  int width = std::max<int>(textX + text.cx + kMargin, buttons + 2 * kMargin);
  int y = kMargin + std::max<int>(kIconSize, text.cy) + kMargin;
  Move(dialog, kIconId, kMargin, kMargin, kIconSize, kIconSize);
  // Text shorter than the icon is centred against it: at 13 high it moves down 9 pixels.
  Move(dialog, kTextId, textX, kMargin + std::max<int>(0, (kIconSize - text.cy) / 2), text.cx,
       text.cy);
  if (!q.checkBox.empty()) {
    const int checkWidth = check.cx + 24;
    width = std::max<int>(width, textX + checkWidth + kMargin);
    Move(dialog, kQuestionCheckBoxId, textX, y, checkWidth, kCheckHeight);
    y += kCheckHeight + kMargin;
  }
  int x = (width - buttons) / 2;
  for (size_t i = 0; i < q.buttons.size(); ++i) {
    Move(dialog, q.buttons[i].id, x, y, widths[i], kButtonHeight);
    x += widths[i] + kButtonGap;
  }
  // So far the size is that of the client area; the frame and title bar are added before centring.
  RECT frame{0, 0, width, y + kButtonHeight + kMargin};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
  Center(dialog, frame.right - frame.left, frame.bottom - frame.top);
}

bool HasButton(const Question& q, int id) {
  return std::any_of(q.buttons.begin(), q.buttons.end(),
                     [id](const QuestionButton& b) { return b.id == id; });
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* running = reinterpret_cast<Running*>(lParam);
      // The pointer comes only with WM_INITDIALOG, so it is stored for the WM_COMMAND messages
      // that follow.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const Question& q = running->question;
      SendDlgItemMessageW(dialog, kIconId, STM_SETICON,
                          reinterpret_cast<WPARAM>(LoadIconW(nullptr, q.icon)), 0);
      Layout(dialog, q);
      if (!q.buttons.empty()) SetFocus(GetDlgItem(dialog, q.buttons.front().id));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      auto* running = reinterpret_cast<Running*>(GetWindowLongPtrW(dialog, DWLP_USER));
      const int id = LOWORD(wParam);
      // A click on the check box fails HasButton and leaves the dialog open. Escape and the close
      // box arrive as IDCANCEL, so they work only when the question has a button with that id.
      if (!running || HIWORD(wParam) != BN_CLICKED || !HasButton(running->question, id))
        return FALSE;
      running->answer.button = id;
      // Read while the controls still exist; without a check box the call returns 0 and the answer
      // is unchecked.
      running->answer.checked = IsDlgButtonChecked(dialog, kQuestionCheckBoxId) == BST_CHECKED;
      EndDialog(dialog, id);
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

QuestionAnswer ShowQuestionBox(HWND owner, const Question& question) {
  DialogTemplate t(question.caption);
  t.Control(SS_ICON, kIconId, kStaticClass, L"");
  t.Control(SS_LEFT | SS_NOPREFIX, kTextId, kStaticClass, question.text);
  if (!question.checkBox.empty())
    t.Control(BS_AUTOCHECKBOX | WS_TABSTOP, kQuestionCheckBoxId, kButtonClass, question.checkBox);
  bool first = true;
  for (const QuestionButton& b : question.buttons) {
    // The first button is the default for Enter and opens the button group.
    t.Control((first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (first ? WS_GROUP : 0),
              static_cast<WORD>(b.id), kButtonClass, b.text);
    first = false;
  }
  Running running{question, {}};
  const HINSTANCE module = core::ModuleContaining(reinterpret_cast<const void*>(&DialogProc));
  INT_PTR result = DialogBoxIndirectParamW(module, t.Get(), owner, DialogProc,
                                           reinterpret_cast<LPARAM>(&running));
  // -1 means the dialog could not be shown; otherwise the answer is already in running.
  if (result == -1) core::ThrowLastError(L"DialogBoxIndirectParamW");
  return running.answer;
}

// Retry with Cancel is tested before OK with Cancel, so it wins if all three are present; other
// sets fall back to MB_OK.
UINT QuestionBoxFlags(const Question& question) {
  UINT buttons = MB_OK;
  if (HasButton(question, IDRETRY) && HasButton(question, IDCANCEL)) buttons = MB_RETRYCANCEL;
  else if (HasButton(question, IDOK) && HasButton(question, IDCANCEL)) buttons = MB_OKCANCEL;
  UINT icon = 0;
  // The IDI_ values are resource numbers cast to pointers, so comparing pointers is right; another
  // icon adds no flag.
  if (question.icon == IDI_ERROR) icon = MB_ICONERROR;
  else if (question.icon == IDI_WARNING) icon = MB_ICONWARNING;
  else if (question.icon == IDI_INFORMATION) icon = MB_ICONINFORMATION;
  else if (question.icon == IDI_QUESTION) icon = MB_ICONQUESTION;
  return buttons | icon;
}

}  // namespace gui
