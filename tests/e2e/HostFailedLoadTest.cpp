// The reference host with the built module whose load fails: the error is
// shown, the host returns its failure, and the module is unloaded before it
// is freed, so that no form of it is left for the process's exit to destroy
// in code no longer mapped.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "HostApp.h"
#include "HostOptions.h"
#include "gui/Application.h"
#include "testsupport/MessageBoxWatcher.h"

namespace {

TEST(HostFailedLoad, ShowsTheErrorAndLeavesNoFormOfTheModuleBehind) {
  _wputenv_s(L"DARE_PASSWORD", L"no-se-usa");
  host::HostOptions o;
  o.module = L"DArEvura.pmxl";
  o.server = L"127.0.0.1:1";  // the form refuses before asking the server anything
  o.user = L"ana";
  o.company = L"";        // no company: the form's creation fails
  o.exitAfterMs = 60000;  // a bound should a window open after all
  const size_t before = gui::GetApplication().Components().size();
  testsupport::MessageBoxWatcher watcher;

  const int rc = host::RunHost(o, {});

  EXPECT_EQ(rc, 1);
  ASSERT_EQ(watcher.Count(), 1u);
  EXPECT_THAT(watcher.Boxes()[0].text,
              testing::HasSubstr(L"No hay una empresa en la sesión del usuario"));
  EXPECT_EQ(gui::GetApplication().Components().size(), before)
      << "forms of the freed module are left with the application";
  // The process's own exit, which follows, is the rest of the test: a form
  // left behind would be destroyed there in unmapped code.
}

}  // namespace
