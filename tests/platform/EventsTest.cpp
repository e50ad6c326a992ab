/*
 * Drives a small form with real window messages and checks what its event handlers see. Clicks
 * arrive either as a user's, through the button's window, or from code through Click(), and both
 * must end in the same handler. An exception leaving a handler, or leaving work queued with
 * AfterEvents, has to become a message box of the application while the caller carries on. The
 * last test covers lifetime: work that frees a form is held back until the outermost handler on
 * that form has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "gui/BitBtn.h"
#include "gui/Edit.h"
#include "gui/Form.h"
#include "gui/Panel.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/Windows.h"

namespace {

// What the application's observation hook saw.
struct SeenBoxes {
  struct Box {
    std::wstring text, caption;
    UINT flags;
  };
  std::vector<Box> boxes;
  SeenBoxes() {
    // The hook captures this object, so the destructor has to clear it; otherwise a later message
    // box would call into a destroyed SeenBoxes.
    gui::GetApplication().OnMessageBox = [this](const std::wstring& t, const std::wstring& c,
                                                UINT f) {
      boxes.push_back({t, c, f});
    };
  }
  ~SeenBoxes() { gui::GetApplication().OnMessageBox = nullptr; }
};

// A form with a panel holding an edit and two buttons. Add makes each part with the form as owner,
// so the references stay valid as long as the form does. They are bound in the initializer list,
// which works because the gui::Form base is already built by then.
class CommandForm : public gui::Form {
public:
  explicit CommandForm(core::Component* owner)
      : gui::Form(owner),
        panel(Add<gui::Panel>()),
        edit(Add<gui::Edit>()),
        generate(Add<gui::BitBtn>()),
        cancel(Add<gui::Button>()) {
    SetCaption(L"Pruebas");
    panel.SetParent(this);
    panel.SetAlign(gui::Align::Client);
    edit.SetParent(&panel);
    edit.SetBounds(8, 8, 121, 21);
    generate.SetName(L"BitBtnAcepta");
    generate.SetParent(&panel);
    generate.SetBounds(8, 40, 150, 29);
    generate.SetCaption(L"&Generar Data");
    cancel.SetParent(&panel);
    cancel.SetBounds(170, 40, 106, 27);
    cancel.SetCaption(L"&Cancelar");
    // Only assigned here; the constructor never calls it. The application runs it after
    // construction, and the recorded values show whether the parts were already linked at that
    // moment.
    OnCreate = [this](core::Component& sender) {
      createdWith = &sender;
      membersAtCreate = edit.Parent() == &panel;
    };
  }
  gui::Panel& panel;
  gui::Edit& edit;
  gui::BitBtn& generate;
  gui::Button& cancel;
  core::Component* createdWith = nullptr;
  bool membersAtCreate = false;
};

}  // namespace

TEST(Events, CreateFormRunsOnCreateOnceTheFormIsComplete) {
  Owned<CommandForm> form;
  EXPECT_EQ(form->createdWith, &*form);
  EXPECT_TRUE(form->membersAtCreate);
  EXPECT_EQ(form->Owner(), &gui::GetApplication());
}

TEST(Events, UserClicksReachTheHandlerWithTheSender) {
  Owned<CommandForm> form;
  form->Show();
  int clicks = 0;
  core::Component* sender = nullptr;
  form->generate.OnClick = [&](core::Component& s) {
    ++clicks;
    sender = &s;
  };

  HWND button = testsupport::FindByName(form->Handle(), L"BitBtnAcepta");
  // The window found by its component name must be the button's own, or the click below would test
  // something else.
  ASSERT_EQ(button, form->generate.Handle());
  EXPECT_TRUE(testsupport::Click(button));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, &form->generate);

  // Alt+G from the edit clicks "&Generar Data"; not while it is disabled.
  SendMessageW(form->edit.Handle(), WM_SYSCHAR, L'g', 0);
  EXPECT_EQ(clicks, 2);
  form->generate.SetEnabled(false);
  // A disabled button refuses the user's click, and the Alt+G that follows must not get round
  // that, so the count stays at 2.
  EXPECT_FALSE(testsupport::Click(button));
  SendMessageW(form->edit.Handle(), WM_SYSCHAR, L'G', 0);
  EXPECT_EQ(clicks, 2);
}

TEST(Events, AnErrorEscapingAHandlerIsShownByTheApplication) {
  Owned<CommandForm> form;
  form->Show();
  gui::GetApplication().SetTitle(L"Titulo de prueba");
  SeenBoxes seen;
  // Has to be in place before the clicks: a message box is modal, so the click that raises it does
  // not return until the box is closed.
  testsupport::MessageBoxWatcher watcher;
  form->generate.OnClick = [](core::Component&) {
    throw core::EConvertError(L"'' no es una fecha válida");
  };
  // A standard exception carries narrow text; the ñ must survive the conversion to the wide text
  // of the box.
  form->cancel.OnClick = [](core::Component&) { throw std::runtime_error("fallo en C++ ñ"); };
  bool after = false;

  testsupport::Click(form->generate.Handle());  // a user's click
  form->cancel.Click();                         // a click made by code
  // Reached only if neither exception came out of the calls above.
  after = true;

  ASSERT_TRUE(watcher.WaitForBoxes(2));
  EXPECT_TRUE(after);
  auto boxes = watcher.Boxes();
  EXPECT_EQ(boxes[0].caption, L"Titulo de prueba");
  EXPECT_EQ(boxes[0].text, L"'' no es una fecha válida");
  EXPECT_EQ(boxes[1].text, L"fallo en C++ ñ");
  // The hook must have seen the same two boxes that appeared on screen, with the error icon and
  // the application's title.
  ASSERT_EQ(seen.boxes.size(), 2u);
  EXPECT_EQ(seen.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(seen.boxes[1].caption, L"Titulo de prueba");
  // The form is still alive and usable.
  EXPECT_TRUE(IsWindow(form->Handle()));
}

// Work waiting for the handlers runs as the last scope ends, in its
// destructor: what it throws is shown like any handler's error, and the
// process and the form go on.
TEST(Events, AnErrorOfWorkAfterTheHandlersIsShownByTheApplication) {
  Owned<CommandForm> form;
  form->Show();
  gui::GetApplication().SetTitle(L"Titulo de prueba");
  testsupport::MessageBoxWatcher watcher;
  form->generate.OnClick = [&](core::Component&) {
    // The click's event scope is still open here, so the work is queued and throws only after this
    // handler has returned normally.
    form->AfterEvents([] { throw core::Exception(L"La descarga falló"); });
  };
  form->cancel.OnClick = [&](core::Component&) {
    form->AfterEvents([] { throw std::runtime_error("fallo en C++"); });
  };

  testsupport::Click(form->generate.Handle());  // a user's click
  form->cancel.Click();                         // a click made by code

  ASSERT_TRUE(watcher.WaitForBoxes(2));
  auto boxes = watcher.Boxes();
  EXPECT_EQ(boxes[0].caption, L"Titulo de prueba");
  EXPECT_EQ(boxes[0].text, L"La descarga falló");
  EXPECT_EQ(boxes[1].text, L"fallo en C++");
  // The scopes must be fully unwound even though the work threw while the last one was ending;
  // otherwise later work would wait forever.
  EXPECT_FALSE(form->HandlingEvent());
  EXPECT_TRUE(IsWindow(form->Handle()));
}

TEST(Events, EditsKeepTheirTextAndReadOnlyState) {
  Owned<CommandForm> form;
  form->edit.SetText(L"01/02/2024");
  form->edit.SetReadOnly(true);
  int changes = 0;
  // Attached after SetText, so the initial text is not counted and the one change expected below
  // comes from SetWindowTextW.
  form->edit.OnChange = [&](core::Component&) { ++changes; };
  form->Show();
  HWND edit = form->edit.Handle();
  EXPECT_EQ(testsupport::TextOf(edit), L"01/02/2024");
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  // Read-only stops typing, not a program setting the text, so the control must pick up the new
  // text from its window.
  SetWindowTextW(edit, L"escrito");
  EXPECT_EQ(form->edit.Text(), L"escrito");
  EXPECT_EQ(changes, 1);
  form->edit.SetReadOnly(false);
  EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
}

TEST(Events, ClosingAFormHidesItAndLeavesItToItsOwner) {
  Owned<CommandForm> form;
  form->Show();
  HWND hwnd = form->Handle();
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(form->Showing());
  // Closing hides the window without destroying it, which is why the same form can be shown again
  // below.
  EXPECT_TRUE(IsWindow(hwnd));
  form->Show();
  EXPECT_TRUE(form->Showing());
  form->Close();
  EXPECT_FALSE(IsWindowVisible(hwnd));
}

// A form freed from inside one of its own click handlers (a host unloading a
// module from that handler's message pump) is freed once the click is over.
TEST(Events, WorkThatFreesAFormWaitsUntilItsHandlersHaveReturned) {
  gui::Application& app = gui::GetApplication();
  // Not held in an Owned, because the test frees the form itself and Owned would free it a second
  // time.
  auto& form = app.CreateForm<CommandForm>();
  form.Show();
  std::vector<std::string> seen;
  bool freed = false;
  auto freeForm = [&] {
    seen.push_back("freed");
    freed = true;
    app.Free(form);
  };
  form.generate.OnClick = [&](core::Component&) {
    gui::Form::EventScope inner(&form);  // a handler that pumps opens its own too
    // Arrives through the pump, as the host's close would.
    PostMessageW(form.cancel.Handle(), BM_CLICK, 0, 0);
    // Delivers the posted click while the generate handler is still on the stack, so the cancel
    // handler runs nested inside it.
    testsupport::PumpMessages();
    seen.push_back("generate returns");
    EXPECT_TRUE(form.HandlingEvent());
  };
  form.cancel.OnClick = [&](core::Component&) {
    seen.push_back("cancel");
    form.AfterEvents(freeForm);
    EXPECT_FALSE(freed) << "freed under the running handlers";
  };
  ASSERT_TRUE(testsupport::Click(form.generate.Handle()));
  // The work was queued by cancel, yet it runs last: when cancel returns, the scopes of generate
  // are still open.
  EXPECT_EQ(seen, (std::vector<std::string>{"cancel", "generate returns", "freed"}));
  EXPECT_TRUE(freed);
  // The form no longer exists here, so its address is only compared with those of the components
  // left.
  EXPECT_TRUE(std::none_of(app.Components().begin(), app.Components().end(), [&](auto& c) {
    return c.get() == static_cast<core::Component*>(&form);
  }));

  // With no handler running, the work is done at once.
  auto& other = app.CreateForm<CommandForm>();
  bool done = false;
  other.AfterEvents([&] {
    done = true;
    app.Free(other);
  });
  EXPECT_TRUE(done);
}
