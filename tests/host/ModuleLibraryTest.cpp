// The reference host's guard around a module's entries, and its words for a
// module the system does not load.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ModuleLibrary.h"
#include "core/Exception.h"

// An error raised by an identity getter is the host's error to show, not an
// empty name.
TEST(ModuleLibrary, IdentityGetterThatRaisesIsAnError) {
  host::ModuleLibrary library(L"FailingIdentity.dll");
  try {
    library.ReadIdentity();
    ADD_FAILURE() << "the getter's error was ignored";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), L"El servidor .NET no está registrado");
  }
}

struct LoadCase {
  const char* name;
  const char* contents;  // written to the file first; nullptr: no file
  std::wstring message;  // before the path
  std::wstring after;    // after the path
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ModuleNotLoaded : public testing::TestWithParam<LoadCase> {};

TEST_P(ModuleNotLoaded, SaysWhyInSpanishWithThePath) {
  const LoadCase& c = GetParam();
  const std::wstring path = std::filesystem::temp_directory_path().wstring() + L"\\host-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::wstring(c.name, c.name + strlen(c.name)) + L".pmxl";
  std::filesystem::remove(path);
  if (c.contents) std::ofstream(std::filesystem::path(path)) << c.contents;
  try {
    host::ModuleLibrary library(path);
    ADD_FAILURE() << "the module was loaded";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), c.message + path + c.after);
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleNotLoaded,
    testing::Values(LoadCase{"Missing", nullptr, L"No se encontró el módulo ", L""},
                    LoadCase{"NotAModule", "texto, no un módulo\n", L"El archivo ",
                             L" no es un módulo de Windows de 32 bits"}),
    [](const auto& info) { return std::string(info.param.name); });
