// Drives every export of the module the way a host does: through the DLL's
// export table, with this file's own calling code (the register convention
// is pushed by RegisterCall.S), reading the results through the host form
// package's flat interface.
#include <windows.h>
#include <gtest/gtest.h>
#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gui/Application.h"
#include "hostforms/HostEntries.h"
#include "hostforms/ModuleError.h"
#include "hostforms/UgnproceC.h"
#include "remote/UniqueBstr.h"

extern "C" {
// One register-convention call, in and out, passed as a single pointer. Assembly reads it as plain
// memory, so field order and widths must match there: in a 32-bit build stackCount sits at offset
// 16, stack at 20, result at 60.
struct RegisterCall {
  void* function;
  uint32_t eax, edx, ecx;
  uint32_t stackCount;
  uint32_t stack[8];
  uint32_t espBefore, espAfter;
  uint32_t result;
};
uint32_t CallRegister(RegisterCall* call);
}

namespace {

// A negative count marks an unknown name. The buffer is uninitialised, so it is read just for n >=
// 0; the empty string returned otherwise follows a failed expectation.
std::wstring Global(const wchar_t* name) {
  wchar_t buffer[1024];
  int n = UgnproceGetGlobal(name, buffer, 1024);
  EXPECT_GE(n, 0) << "unknown global";
  return n >= 0 ? std::wstring(buffer) : L"";
}

std::vector<std::wstring> Params() {
  std::vector<std::wstring> out;
  for (int i = 0, n = UgnproceParamCount(); i < n; ++i) {
    wchar_t buffer[1024];
    UgnproceGetParam(i, buffer, 1024);
    out.emplace_back(buffer);
  }
  return out;
}

// Loses nothing as long as the process is 32-bit.
uint32_t Arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The host runtime's counted string: header, then the characters.
class HostString {
public:
  // Sizes count 16-bit units: 6 for the 12-byte header, then the text and its terminator, so "800"
  // takes 6 + 3 + 1 = 10. The length stored at byte 8 counts characters, not bytes.
  explicit HostString(const std::wstring& text) : buffer_(6 + text.size() + 1) {
    auto* raw = reinterpret_cast<unsigned char*>(buffer_.data());
    uint16_t codePage = 1200, elementSize = 2;
    // One reference stands for this object, whose vector owns the memory; a callee that takes and
    // releases its own brings the count back to 1.
    int32_t refCount = 1, length = static_cast<int32_t>(text.size());
    std::memcpy(raw, &codePage, 2);
    std::memcpy(raw + 2, &elementSize, 2);
    std::memcpy(raw + 4, &refCount, 4);
    std::memcpy(raw + 8, &length, 4);
    std::memcpy(raw + 12, text.c_str(), (text.size() + 1) * 2);
  }
  const wchar_t* Text() const { return reinterpret_cast<const wchar_t*>(buffer_.data() + 6); }
  int32_t RefCount() const {
    int32_t rc;
    std::memcpy(&rc, reinterpret_cast<const unsigned char*>(buffer_.data()) + 4, 4);
    return rc;
  }

private:
  std::vector<uint16_t> buffer_;
};

// A null text stays a null BSTR, as a host may pass one.
remote::UniqueBstr BstrOf(const wchar_t* text) {
  return text ? remote::UniqueBstr(text) : remote::UniqueBstr();
}

// Loads the DLL once for the suite; each test gets a valid company before it and an unload after
// it. The unload ends the form, not the DLL, so entries can be called again afterwards.
class Exports : public testing::Test {
protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(L"DArEvura.pmxl");
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr);
    // Set anew each time: a load fails with an empty company, and the failing-load test leaves it
    // empty.
    UgnproceSetCompany(L"1");
  }
  void TearDown() override { Unload(); }

  FARPROC Entry(const char* name) {
    FARPROC f = GetProcAddress(module_, name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  // VelLoadDll with nine arguments: three in registers, six pushed.
  HWND LoadRegister(int32_t handle, const wchar_t* const texts[8], std::wstring* error = nullptr) {
    // Named locals keep the strings allocated until the function returns; the call record holds
    // bare addresses, which temporaries would leave dangling.
    remote::UniqueBstr p = BstrOf(texts[0]), a = BstrOf(texts[1]), s = BstrOf(texts[2]),
                       u = BstrOf(texts[3]), pw = BstrOf(texts[4]), c = BstrOf(texts[5]),
                       hp = BstrOf(texts[6]), v = BstrOf(texts[7]);
    RegisterCall call{};
    call.function = reinterpret_cast<void*>(Entry("VelLoadDll"));
    call.eax = static_cast<uint32_t>(handle);
    call.edx = Arg(p.Get());
    call.ecx = Arg(a.Get());
    // Texts 2 to 7 in declaration order, after the handle in eax and texts 0 and 1 in edx and ecx:
    // 6 values of 4 bytes, 24 bytes in all.
    uint32_t stack[] = {Arg(s.Get()), Arg(u.Get()),  Arg(pw.Get()),
                        Arg(c.Get()), Arg(hp.Get()), Arg(v.Get())};
    call.stackCount = 6;
    std::memcpy(call.stack, stack, sizeof stack);
    std::wstring message;
    bool ok = CatchModuleError([&] { CallRegister(&call); }, message);
    if (error) *error = ok ? L"" : message;
    // A module error leaves the entry without a normal return, so the stack is compared just for
    // completed calls. A callee that removed nothing would be off by 24 bytes.
    if (ok) {
      EXPECT_EQ(call.espBefore, call.espAfter) << "the callee must remove its arguments";
    }
    return ok ? reinterpret_cast<HWND>(static_cast<uintptr_t>(call.result)) : nullptr;
  }

  // A null text goes through as a null pointer. An error fails the test and leaves w null, since
  // the assignment is not reached.
  HWND LoadWide(int32_t handle, const wchar_t* const t[8]) {
    auto load = reinterpret_cast<hostentries::VelLoadDllW*>(Entry("VelLoadDllW"));
    HWND w = nullptr;
    std::wstring message;
    EXPECT_TRUE(CatchModuleError(
        [&] { w = load(handle, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]); }, message))
        << testing::PrintToString(message);
    return w;
  }

  void Unload() {
    auto unload = reinterpret_cast<hostentries::VelUnLoadDll*>(Entry("VelUnLoadDll"));
    std::wstring message;
    EXPECT_TRUE(CatchModuleError([&] { unload(); }, message));
  }

  // For entries whose arguments fit in eax and edx: stackCount stays 0, so the stack pointer must
  // come back unchanged.
  void CallRegister1(const char* name, uint32_t eax, uint32_t edx = 0, int registers = 1) {
    RegisterCall call{};
    call.function = reinterpret_cast<void*>(Entry(name));
    call.eax = eax;
    call.edx = edx;
    std::wstring message;
    EXPECT_TRUE(CatchModuleError([&] { CallRegister(&call); }, message)) << name;
    EXPECT_EQ(call.espBefore, call.espAfter) << name;
  }

  // Passes the variable's address, since the entry replaces its value; the caller frees what it
  // holds afterwards. A null result gets a text of its own so that it cannot pass for an empty
  // string.
  std::wstring BstrGetter(const char* name, BSTR& variable) {
    CallRegister1(name, Arg(&variable));
    return variable ? std::wstring(variable, SysStringLen(variable)) : L"<null>";
  }

  size_t ApplicationComponents() { return gui::GetApplication().Components().size(); }

  static HMODULE module_;
};

HMODULE Exports::module_ = nullptr;

// In argument order: protocol, alias, server, user, password, company, parameter string, version
// with date.
const wchar_t* const kTexts[8] = {
    L"HTTP",    L"alias-demo", L"127.0.0.1:1",         L"ana",
    L"secreto", L"7",          L"uno \"and x=1\" dos", L"20.0.2.1;2026-12-22"};

TEST_F(Exports, RegisterLoadStoresEveryArgumentInItsGlobal) {
  HWND w = LoadRegister(1234, kTexts);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(Global(L"gHandleTareas"), L"1234");
  EXPECT_EQ(Global(L"gStProtocolo"), L"HTTP");
  EXPECT_EQ(Global(L"gStAliasCnx"), L"alias-demo");
  EXPECT_EQ(Global(L"gStParSrv"), L"127.0.0.1:1");
  EXPECT_EQ(Global(L"gStParUsu"), L"ana");
  EXPECT_EQ(Global(L"gStParPas"), L"secreto");
  EXPECT_EQ(Global(L"gStParEmp"), L"7");
  // Quotes decide the split: uno "and x=1" dos gives and x=1 here, without the quotes, and the
  // parameters uno and dos.
  EXPECT_EQ(Global(L"gStParHpv"), L"and x=1");
  EXPECT_EQ(Params(), (std::vector<std::wstring>{L"uno", L"dos"}));
  EXPECT_EQ(Global(L"gStVersionCliente"), L"20.0.2.1");
  EXPECT_EQ(Global(L"gStFechaCliente"), L"2026-12-22");
  // This and the next five values come from no argument; the module supplies them itself.
  EXPECT_EQ(Global(L"gStServerGUID"), L"{8810C981-1999-45B2-906A-0D762E45F9D7}");
  EXPECT_EQ(Global(L"gStServerName"), L"VGnGpiob.VGnGpiobDmr");
  EXPECT_EQ(Global(L"gStServerGUIDNet"), L"{EDC4D918-77B8-493A-908B-01E02AAFE306}");
  EXPECT_EQ(Global(L"gStServerNameNet"), L"VGnGpiobBD.VGnGpiob");
  EXPECT_EQ(Global(L"gStPublicKeyToken"), L"9b07d2e8a51fc47e");
  EXPECT_EQ(Global(L"gStNombProg"), L"VGnGpiob");
  wchar_t caption[200];
  GetWindowTextW(w, caption, 200);
  EXPECT_STREQ(caption, L"Generacion Plano Interface OnBase");
}

TEST_F(Exports, WideLoadAndNullTexts) {
  const wchar_t* const texts[8] = {L"HTTPS", nullptr, L"srv",  nullptr,
                                   nullptr,  L"9",    nullptr, nullptr};
  ASSERT_NE(LoadWide(77, texts), nullptr);
  EXPECT_EQ(Global(L"gHandleTareas"), L"77");
  EXPECT_EQ(Global(L"gStProtocolo"), L"HTTPS");
  EXPECT_EQ(Global(L"gStAliasCnx"), L"");
  EXPECT_EQ(Global(L"gStParUsu"), L"");
  EXPECT_EQ(Global(L"gStParHpv"), L"");
  EXPECT_EQ(Global(L"gStVersionCliente"), L"");
  EXPECT_EQ(Global(L"gStFechaCliente"), L"");
  // The server text was srv in the first load, so the empty value after the second shows that a
  // null overwrites the old one.
  Unload();
  const wchar_t* const allNull[8] = {};
  ASSERT_NE(LoadRegister(0, allNull), nullptr);
  EXPECT_EQ(Global(L"gStParSrv"), L"");
}

// The version ends at the first semicolon and the date at the second, if there is one: a;b;c gives
// a and b. The case without a semicolon follows one that stored the date b, so a leftover would
// show.
TEST_F(Exports, VersionAndDateSplit) {
  struct Case {
    const wchar_t* text;
    const wchar_t* version;
    const wchar_t* date;
  } cases[] = {
      {L"1.2;2024-01-31", L"1.2", L"2024-01-31"},
      {L";2024-01-31", L"", L"2024-01-31"},
      {L"a;b;c", L"a", L"b"},
      {L"1.2", L"1.2", L""},
      {L"1.2;", L"1.2", L""},
      {L"", L"", L""},
  };
  for (auto c : cases) {
    const wchar_t* texts[8] = {L"HTTP", L"", L"s", L"u", L"p", L"1", L"", c.text};
    ASSERT_NE(LoadWide(0, texts), nullptr);
    EXPECT_EQ(Global(L"gStVersionCliente"), c.version) << c.text;
    EXPECT_EQ(Global(L"gStFechaCliente"), c.date) << c.text;
    Unload();
  }
}

TEST_F(Exports, BlankParameterStringIsStoredUnchangedAndNotParsed) {
  const wchar_t* first[8] = {L"HTTP", L"", L"s", L"u", L"p", L"1", L"x y", L""};
  ASSERT_NE(LoadWide(0, first), nullptr);
  Unload();
  // Read after the unload, so the list outlives the form; the blank load must leave these words
  // alone while still storing its own text.
  std::vector<std::wstring> before = Params();
  ASSERT_EQ(before, (std::vector<std::wstring>{L"x", L"y"}));
  const wchar_t* blank[8] = {L"HTTP", L"", L"s", L"u", L"p", L"1", L" \t  ", L""};
  ASSERT_NE(LoadWide(0, blank), nullptr);
  EXPECT_EQ(Global(L"gStParHpv"), L" \t  ");
  EXPECT_EQ(Params(), before);
}

TEST_F(Exports, GettersWorkBeforeDuringAndAfterALoad) {
  struct G {
    const char* bstr;
    const char* wide;
    const wchar_t* text;
  } getters[] = {
      {"getServerGuidNet", "getServerGuidNetW", L"{EDC4D918-77B8-493A-908B-01E02AAFE306}"},
      {"getServerNameNet", "getServerNameNetW", L"VGnGpiobBD.VGnGpiob"},
      {"getServerPublicT", "getServerPublicTW", L"9b07d2e8a51fc47e"},
  };
  auto checkAll = [&] {
    for (auto g : getters) {
      BSTR old = SysAllocString(L"valor anterior");
      // The getter gets variable; old remains for comparing addresses and, once the call has freed
      // its string, must be neither read nor freed.
      BSTR variable = old;
      EXPECT_EQ(BstrGetter(g.bstr, variable), g.text);
      EXPECT_NE(variable, old) << "a new BSTR replaces the old one, which the module frees";
      SysFreeString(variable);
      BSTR empty = nullptr;
      EXPECT_EQ(BstrGetter(g.bstr, empty), g.text);
      SysFreeString(empty);

      // The pointer comes both through the argument and as the result; it belongs to the module,
      // which gives the same address each time, so nothing is freed here.
      auto wide = reinterpret_cast<hostentries::WideGetter*>(Entry(g.wide));
      const wchar_t* a = nullptr;
      const wchar_t* b = nullptr;
      const wchar_t* ra = wide(&a);
      const wchar_t* rb = wide(&b);
      EXPECT_EQ(ra, a);
      EXPECT_EQ(a, b) << "the same address at every call";
      EXPECT_EQ(ra, rb);
      EXPECT_STREQ(a, g.text);
    }
  };
  checkAll();
  ASSERT_NE(LoadRegister(0, kTexts), nullptr);
  checkAll();
  Unload();
  checkAll();
}

TEST_F(Exports, ResizeEntries) {
  HWND w = LoadRegister(0, kTexts);
  ASSERT_NE(w, nullptr);
  auto size = [&] {
    RECT r;
    GetWindowRect(w, &r);
    return std::pair<long, long>(r.right - r.left, r.bottom - r.top);
  };
  CallRegister1("CambiarTamano", 640, 480);
  EXPECT_EQ(size(), (std::pair<long, long>(640, 480)));
  CallRegister1("CambiarAltura", 500);
  EXPECT_EQ(size(), (std::pair<long, long>(640, 500)));

  auto resizeW = reinterpret_cast<hostentries::CambiarTamanoW*>(Entry("CambiarTamanoW"));
  // Two different bad texts, so that the error message tells which one was converted first.
  HostString w800(L"800"), h600(L"600"), bad(L"x"), bad2(L"y");
  std::wstring message;
  EXPECT_TRUE(CatchModuleError([&] { resizeW(w800.Text(), h600.Text()); }, message));
  EXPECT_EQ(size(), (std::pair<long, long>(800, 600)));
  EXPECT_EQ(w800.RefCount(), 1) << "the entry gives back the reference it held";

  EXPECT_FALSE(CatchModuleError([&] { resizeW(w800.Text(), bad.Text()); }, message));
  EXPECT_EQ(message, L"'x' no es un valor entero válido");
  EXPECT_EQ(size(), (std::pair<long, long>(800, 600))) << "not resized";
  EXPECT_FALSE(CatchModuleError([&] { resizeW(bad.Text(), bad2.Text()); }, message));
  EXPECT_EQ(message, L"'x' no es un valor entero válido") << "the first text is converted first";
}

TEST_F(Exports, UnloadFreesTheFormAndTheDataModule) {
  // A baseline rather than zero, since the application may own other components.
  size_t before = ApplicationComponents();
  Unload();  // nothing loaded: nothing happens
  EXPECT_EQ(ApplicationComponents(), before);
  HWND w = LoadRegister(0, kTexts);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ApplicationComponents(), before + 2);
  Unload();
  EXPECT_EQ(ApplicationComponents(), before);
  EXPECT_FALSE(IsWindow(w));
  Unload();  // a second unload changes nothing
  EXPECT_EQ(ApplicationComponents(), before);
}

TEST_F(Exports, FailingLoadLeavesTheEntryAsTheHostError) {
  UgnproceSetCompany(L"");
  std::wstring error;
  // No other test passes 5, so finding it in gHandleTareas proves that this call stored it before
  // it failed.
  EXPECT_EQ(LoadRegister(5, kTexts, &error), nullptr);
  EXPECT_EQ(error, L"No hay una empresa en la sesión del usuario");
  EXPECT_EQ(Global(L"gHandleTareas"), L"5") << "globals already written keep their values";
  EXPECT_EQ(Global(L"gStNombProg"), L"VGnGpiob");
}

}  // namespace
