/*
 * Checks the helpers the GUI tests lean on, against real windows. One helper answers message boxes
 * and keeps what each one showed, so a test can open a modal box with no user at hand. The others
 * find windows by title, name or id and read text, pixels and screenshots; their answers are
 * compared with controls whose handles and colours the test knows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "GuiTestUtil.h"
#include "gui/Form.h"
#include "gui/Label.h"
#include "gui/Panel.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/Pixels.h"
#include "testsupport/Windows.h"

TEST(MessageBoxWatcher, AnswersEveryBoxWithTheChosenButtonAndRecordsIt) {
  // Made before the first box: MessageBox returns only once its box is answered, so without the
  // watcher the test would hang there.
  testsupport::MessageBoxWatcher watcher(IDNO);
  auto& app = gui::GetApplication();
  EXPECT_EQ(app.MessageBox(L"¿Continuar?", L"Información", MB_YESNO | MB_ICONQUESTION), IDNO);
  // A box without a "No" gets its default button.
  EXPECT_EQ(app.MessageBox(L"Ruta no válida", L"Error", MB_OK), IDOK);
  ASSERT_TRUE(watcher.WaitForBoxes(2));
  auto boxes = watcher.Boxes();
  EXPECT_EQ(boxes[0].caption, L"Información");
  EXPECT_EQ(boxes[0].text, L"¿Continuar?");
  EXPECT_EQ(boxes[1].caption, L"Error");
  EXPECT_EQ(boxes[1].text, L"Ruta no válida");
}

TEST(MessageBoxWatcher, WaitingDispatchesMessagesSoPostedClicksShowTheirBoxes) {
  testsupport::MessageBoxWatcher watcher;
  Owned<gui::Form> form;
  auto& panel = form->Add<gui::Panel>();
  panel.SetParent(&*form);
  form->Show();
  auto& app = gui::GetApplication();
  form->OnClick = [&](core::Component&) { app.MessageBox(L"hecho", L"Aviso", MB_OK); };
  // A click that only happens once this thread dispatches its queue.
  PostMessageW(form->Handle(), BM_CLICK, 0, 0);
  ASSERT_TRUE(watcher.WaitForBoxes(1));
  EXPECT_EQ(watcher.Boxes()[0].text, L"hecho");
}

TEST(TestSupport, FindsControlsByNameAndReadsTheirPixelsAndScreenshots) {
  Owned<gui::Form> form;
  form->SetCaption(L"Información del Proceso");
  auto& panel = form->Add<gui::Panel>();
  auto& label = form->Add<gui::Label>();
  panel.SetName(L"PSuperior");
  panel.SetParent(&*form);
  panel.SetBounds(0, 0, 100, 50);
  panel.SetBevel(false);
  panel.SetColor(RGB(0, 0, 128));
  label.SetParent(&panel);
  label.SetName(L"LItemActual");
  label.SetCaption(L"3 de 120");
  form->Show();

  HWND top = testsupport::FindTopWindow(L"Información del Proceso");
  // The lookups below all search from top, so a wrong window ends the test here.
  ASSERT_EQ(top, form->Handle());
  EXPECT_EQ(testsupport::FindByName(top, L"PSuperior"), panel.Handle());
  HWND labelWindow = testsupport::FindByName(top, L"LItemActual");
  ASSERT_EQ(labelWindow, label.Handle());
  EXPECT_EQ(testsupport::TextOf(labelWindow), L"3 de 120");
  EXPECT_EQ(testsupport::FindById(top, GetDlgCtrlID(labelWindow)), labelWindow);
  // Renamed while its window exists: NameOf has to give the current name, not the one used for the
  // lookup above.
  label.SetName(L"Renombrado");
  EXPECT_EQ(testsupport::NameOf(labelWindow), L"Renombrado");
  EXPECT_EQ(testsupport::PixelAt(panel.Handle(), 90, 45), RGB(0, 0, 128));
  EXPECT_EQ(testsupport::PixelAt(labelWindow, 0, 0),
            RGB(0, 0, 128));  // labels take the parent's colour

  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  std::wstring path = std::wstring(folder) + L"gui_support_test.bmp";
  testsupport::SaveScreenshot(top, path);
  // Opened at its end, so that tellg gives the file size.
  std::ifstream file(std::filesystem::path(path), std::ios::binary | std::ios::ate);
  ASSERT_TRUE(file.good());
  RECT r;
  GetWindowRect(top, &r);
  // A 24-bit bitmap pads each row to a multiple of 4 bytes: 507 pixels need 1521 bytes and take
  // 1524. The 54 bytes added below are the two headers, 14 and 40.
  const long stride = ((r.right - r.left) * 3 + 3) & ~3;
  EXPECT_EQ(static_cast<long>(file.tellg()), 54 + stride * (r.bottom - r.top));
  // Windows does not delete the file while this stream holds it open.
  file.close();
  _wremove(path.c_str());
}
