// The reference host with the built module, against the real server: while
// "Procesar Integración" walks the rows, the host is closed by its user,
// unloads the module, resizes it or loads it a second time, all from inside
// the run's message pump, as a host handling its own messages does. Nothing
// of that may crash, hang or take the rows from under the run.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "E2eServer.h"
#include "HostApp.h"
#include "HostOptions.h"
#include "ModuleLibrary.h"
#include "RunFiles.h"
#include "core/DateTime.h"
#include "core/Text.h"
#include "gui/Application.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/ProgressRows.h"
#include "testsupport/Windows.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kModule[] = L"DArEvura.pmxl";

using e2e::ReadBytes;

struct HostCase {
  const char* name;
  // Done at row 3 from the run's pump; the host is closed at row 5 unless
  // this already ended the run.
  void (*atRowThree)(HWND frame, const host::HostOptions& o, const std::wstring& password,
                     std::wstring& seen);
  int lines;  // rows copied and listed before the run stopped
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

HWND ModuleForm(HWND frame) { return testsupport::FindByName(frame, L"FrmGnGpiob"); }

const HostCase kCases[] = {
    {"ClosedByItsUser",
     [](HWND frame, const host::HostOptions&, const std::wstring&, std::wstring&) {
       PostMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
     },
     2},
    {"UnloadsTheModule",
     [](HWND frame, const host::HostOptions&, const std::wstring&, std::wstring& seen) {
       HWND form = ModuleForm(frame);
       host::ModuleLibrary library(kModule);
       if (auto error = library.Unload()) seen = *error;
       // The host may destroy its window now: the module's has left it.
       if (IsChild(frame, form) || IsWindowVisible(form)) seen += L"the form is still in the host";
       PostMessageW(frame, WM_CLOSE, 0, 0);
     },
     2},
    {"ResizesTheModule",
     [](HWND frame, const host::HostOptions&, const std::wstring&, std::wstring& seen) {
       SetWindowPos(frame, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
       RECT client, form;
       GetClientRect(frame, &client);
       GetWindowRect(ModuleForm(frame), &form);
       if (form.right - form.left != client.right) seen = L"the form was not resized";
     },
     4},
    {"LoadsTheModuleAgain",
     [](HWND frame, const host::HostOptions& o, const std::wstring& password, std::wstring& seen) {
       host::ModuleLibrary library(kModule);
       HWND second = nullptr;
       auto error = library.Load(o, password, second);
       seen = error ? *error : L"a second load during the run was accepted";
     },
     4},
};

class HostDuringRun : public testing::TestWithParam<HostCase> {};

TEST_P(HostDuringRun, EndsCleanlyWithWholeLinesForTheCopiesMade) {
  const HostCase& c = GetParam();
  e2e::Server& server = e2e::Server::Get();
  ASSERT_TRUE(server.Available()) << core::ToUtf8(server.Why());
  const std::wstring temp = server.Artifact(L"host-" + std::to_wstring(GetCurrentProcessId()));
  fs::remove_all(fs::path(temp));
  fs::create_directories(fs::path(temp));
  _wputenv_s(L"TEMP", temp.c_str());
  _wputenv_s(L"DARE_PASSWORD", server.Password().c_str());

  host::HostOptions o;
  o.module = kModule;
  o.server = server.Address();
  o.user = L"e2e";
  o.company = L"1";
  o.exitAfterMs = 120000;  // a bound should the run hang
  testsupport::MessageBoxWatcher boxes;
  testsupport::ProgressRows at;
  HWND frame = nullptr;
  std::wstring seen;
  at.At(3, [&] { c.atRowThree(frame, o, server.Password(), seen); });
  at.At(5, [&] { PostMessageW(frame, WM_CLOSE, 0, 0); });
  const size_t componentsBefore = gui::GetApplication().Components().size();

  int rc = host::RunHost(o, [&](HWND f) {
    frame = f;
    SetWindowTextW(testsupport::FindByName(f, L"EdtFecInic"),
                   core::DateToStr(core::EncodeDate(2024, 3, 1)).c_str());
    SetWindowTextW(testsupport::FindByName(f, L"EdtFecFina"),
                   core::DateToStr(core::EncodeDate(2024, 3, 31)).c_str());
    PostMessageW(testsupport::FindByName(f, L"BitBtnAcepta"), BM_CLICK, 0, 0);
    PostMessageW(testsupport::FindByName(f, L"SpdBttnProcesar"), BM_CLICK, 0, 0);
  });

  // The host ended by itself, with nothing of the module left behind.
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? core::ToUtf8(boxes.Boxes()[0].text) : "");
  EXPECT_EQ(gui::GetApplication().Components().size(), componentsBefore);
  EXPECT_EQ(testsupport::FindTopWindow(L"Información del Proceso"), nullptr);
  EXPECT_EQ(GetModuleHandleW(kModule), nullptr) << "the host freed the module";
  if (std::string(c.name) == "LoadsTheModuleAgain")
    EXPECT_NE(seen.find(L"ocupado con un proceso en curso"), std::wstring::npos)
        << core::ToUtf8(seen);
  else EXPECT_EQ(seen, L"") << core::ToUtf8(seen);

  // One import file, whole lines for exactly the copies made.
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(fs::path(temp)))
    if (e.path().extension() == ".TXT") files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string raw = ReadBytes(files[0]);
  std::set<std::string> listed;
  size_t lines = 0;
  for (size_t at = 0; at < raw.size(); ++lines) {
    size_t end = raw.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a partial line at the end";
    std::string line = raw.substr(at, end - at);
    listed.insert(line.substr(line.find("Integracion\\") + 12,
                              line.rfind(';') - line.find("Integracion\\") - 12));
    at = end + 2;
  }
  EXPECT_EQ(lines, static_cast<size_t>(c.lines));
  std::set<std::string> copies;
  fs::path target(server.Folder() + L"\\storage\\empresa1\\Integracion");
  for (auto& e : fs::recursive_directory_iterator(target)) {
    if (!e.is_regular_file()) continue;
    std::string rest = fs::relative(e.path(), target).string();
    for (char& ch : rest) ch = ch == '/' ? '\\' : ch;
    copies.insert(rest);
  }
  std::wstring report = files[0].wstring();
  report = report.substr(0, report.size() - 4) + L"_Informe.log";
  std::string text = ReadBytes(fs::path(report));
  // Copies sent ahead that landed after the run had ended are listed in the
  // report as such, each with its target.
  const std::string landed = "(copia hecha sin su l";
  for (size_t at = text.find(landed); at != std::string::npos; at = text.find(landed, at + 1)) {
    const std::string marker = "Integracion\\";
    size_t target = text.find("  Destino: ", at);
    ASSERT_NE(target, std::string::npos);
    size_t from = text.find(marker, target) + marker.size();
    listed.insert(text.substr(from, text.find("\r\n", from) - from));
  }
  EXPECT_EQ(copies, listed);

  EXPECT_NE(text.find("Resultado: detenido al cerrarse el programa, antes de la fila " +
                      std::to_string(c.lines + 1) + " de "),
            std::string::npos)
      << text;
}

INSTANTIATE_TEST_SUITE_P(Host, HostDuringRun, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
