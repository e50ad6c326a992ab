// The reference host's guard around a module's entries.
#include <gtest/gtest.h>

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
