// The remote layer against the real application server (APPSERVER_BIN), run
// on loopback with a throwaway configuration and the seeded sample data.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "VariantHelpers.h"
#include "core/Exception.h"
#include "core/FormatSettings.h"
#include "core/Text.h"
#include "remote/ClientDataSet.h"
#include "remote/Connection.h"
#include "remote/DispatchCall.h"
#include "remote/SafeArrayAccess.h"

using remote::FieldType;
using remote::UniqueVariant;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The same name goes to the start script as its last argument and into the settings in
// Configure(), so both ends must keep using this constant.
constexpr const wchar_t* kUser = L"ana";
// Handed to the child process through its environment and to the connection through its settings.
// The ñ takes a character outside ASCII along both ways.
constexpr const wchar_t* kPassword = L"clave-de-prueba-ñ";

// Wine maps drive Z: to the Unix root, so "/tmp/x/port" becomes "Z:\tmp\x\port", which the Windows
// file calls here can open.
std::wstring WindowsPath(const std::string& unixPath) {
  std::wstring p = L"Z:" + core::FromUtf8(unixPath);
  for (wchar_t& c : p) c = c == L'/' ? L'\\' : c;
  return p;
}

// A file that does not exist yet reads as an empty string. The constructor's polling and its parse
// of the configuration both depend on that.
std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The server runs under its own small script, which stops it when the stop
// file appears (Wine gives no handle to wait on for a Linux process).
class RealAppServer {
public:
  // Starts the script and blocks until the port file has text or the wait runs out, then takes the
  // server's name and GUID from its configuration. A failed start is not reported here: it leaves
  // port_ or name_ empty, which Running() checks.
  RealAppServer(const char* bin) {
    // The process id and the tick count keep the directories of different runs apart, so a port
    // file left by an earlier run is not taken for this one's.
    dir_ = "/tmp/remote_test_appserver_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(GetTickCount());
    auto quoted = [](const std::string& s) { return L"\"" + core::FromUtf8(s) + L"\""; };
    std::wstring command = L"bash " + quoted(REMOTE_TEST_DIR "/run-appserver") + L" " +
                           quoted(bin) + L" " + quoted(dir_) + L" " + kUser;
    // The child gets a copy of this process's environment, because CreateProcessW receives a null
    // environment block. The password must therefore be set before the call; it can be removed
    // right after, and it stays off the command line.
    SetEnvironmentVariableW(L"APPSERVER_PASSWORD", kPassword);
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    started_ = CreateProcessW(L"Z:\\bin\\bash", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &si, &pi);
    SetEnvironmentVariableW(L"APPSERVER_PASSWORD", nullptr);
    // Closing the handles does not end the process. If it was not created, both are still null
    // from the initialisation and are skipped.
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    // A process that did not start skips the wait. A file holding only blanks or line ends is
    // stripped back to empty, so polling goes on until a real port number is there.
    for (int i = 0; started_ && port_.empty() && i < 600; ++i) {  // up to a minute
      Sleep(100);
      port_ = ReadFile(WindowsPath(dir_ + "/port"));
      while (!port_.empty() && (port_.back() == '\n' || port_.back() == ' ')) port_.pop_back();
    }
    rapidjson::Document config;
    // Read once, after the wait. A missing file gives empty text, which is a parse error, and the
    // names stay empty.
    std::string text = ReadFile(WindowsPath(dir_ + "/appserver.json"));
    config.Parse(text.c_str());
    if (!config.HasParseError() && config.HasMember("server")) {
      name_ = core::FromUtf8(config["server"]["name"].GetString());
      guid_ = core::FromUtf8(config["server"]["guid"].GetString());
    }
  }
  // Only leaves the stop file for the script; it does not wait for the server to end.
  ~RealAppServer() { std::ofstream(WindowsPath(dir_ + "/stop").c_str()) << "stop\n"; }

  bool Running() const { return !port_.empty() && !name_.empty(); }
  // Stops the server and starts it again on its port.
  void Restart() const { std::ofstream(WindowsPath(dir_ + "/restart").c_str()) << "restart\n"; }
  // The marker is a file whose mere existence counts. This class does not delete it, so once true
  // the answer stays true for later calls.
  bool Restarted() const {
    return GetFileAttributesW(WindowsPath(dir_ + "/restarted").c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // The password can be replaced so that a test can provoke a refused sign-on with everything else
  // correct.
  void Configure(remote::Connection& c, std::wstring password = kPassword) const {
    c.ServerName = name_;
    c.ServerGUID = guid_;
    c.SetSettings({L"HTTP", L"127.0.0.1:" + core::FromUtf8(port_), L"", kUser, password, L"1"});
  }

private:
  std::string dir_, port_;
  std::wstring name_, guid_;
  bool started_ = false;
};

// One server process serves the whole suite, while each test gets its own owner, connection and
// dataset, so no dataset or session state passes from one test to the next. Tests are skipped when
// no server is configured and fail when the configured one did not come up.
class RealAppServerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (const char* bin = std::getenv("APPSERVER_BIN")) server = new RealAppServer(bin);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!server) GTEST_SKIP() << "APPSERVER_BIN is not set";
    ASSERT_TRUE(server->Running()) << "the application server did not start";
    server->Configure(connection);
  }
  // Must run before Open(), which checks the answer against the fields declared here.
  void DeclareIndexDataSet() {
    data.SetName(L"SClntDtStInfoBase");
    data.SetProviderName(L"SPrvdrInfoBase");
    data.SetRemoteServer(&connection);
    data.AddParam(L"P_COD_EMPR", FieldType::SmallInt).SetAsSmallInt(1);
    data.AddParam(L"P_FEC_INIC", FieldType::String).SetValue(L"20240101");
    data.AddParam(L"P_FEC_FINA", FieldType::String).SetValue(L"20241231");
    struct {
      const wchar_t* name;
      FieldType type;
      int size;
      bool required;
    } fields[] = {
        {L"DETALLE", FieldType::String, 20, true},
        {L"TIPO DE IDENTIFICACION", FieldType::SmallInt, 0, true},
        {L"IDENTIFICACION", FieldType::Float, 0, false},
        {L"Primer Apellido", FieldType::String, 40, false},
        {L"Segundo Apellido", FieldType::String, 40, false},
        {L"Primer Nombre", FieldType::String, 40, false},
        {L"Segundo Nombre", FieldType::String, 40, false},
        {L"NODE", FieldType::String, 36, false},
        {L"CHILD", FieldType::String, 36, false},
        {L"FECHA DE ARCHIVO", FieldType::String, 10, false},
        {L"CODIGO TIPO DE DOCUMENTO", FieldType::String, 30, false},
        {L"CONFIDENCIAL", FieldType::String, 1, true},
        {L"RUTA DE ARCHIVO", FieldType::String, 308, false},
        {L"CODIGO EXTENSION ARCHIVO", FieldType::SmallInt, 0, true},
    };
    for (const auto& f : fields) data.AddField(f.name, f.type, f.size, f.required);
  }

  static RealAppServer* server;
  // Declared before the two references because their initialisers call Add() on it, and members
  // are initialised in declaration order.
  core::Component owner{nullptr};
  remote::Connection& connection = owner.Add<remote::Connection>();
  remote::ClientDataSet& data = owner.Add<remote::ClientDataSet>();
};

RealAppServer* RealAppServerTest::server = nullptr;

// The counters prove that the sample data holds padded surnames, null numbers and 15-digit
// numbers. Without them the checks in the loop could pass on rows that never show those forms.
TEST_F(RealAppServerTest, OpensTheIndexRowsWithTheirTextForms) {
  DeclareIndexDataSet();
  data.Open();
  ASSERT_GT(data.RecordCount(), 0);
  int padded = 0, nulls = 0, fifteenDigits = 0;
  wchar_t separator = core::GetFormatSettings().decimalSeparator;
  for (data.First(); !data.Eof(); data.Next()) {
    std::wstring surname = data.FieldByName(L"Primer Apellido").AsString();
    if (!surname.empty() && surname.front() == L' ') ++padded;  // read with its blanks
    // A null number reads as empty text, which is how nulls are counted here.
    std::wstring id = data.FieldByName(L"IDENTIFICACION").AsString();
    if (id.empty()) ++nulls;
    if (id.size() == 15) ++fifteenDigits;
    EXPECT_EQ(id.find(separator), std::wstring::npos) << "whole numbers have no decimal part";
    EXPECT_EQ(id.find(L'E'), std::wstring::npos);
    EXPECT_EQ(data.FieldByName(L"FECHA DE ARCHIVO").AsString().size(), 10u);
  }
  EXPECT_GT(padded, 0);
  EXPECT_GT(nulls, 0);
  EXPECT_GT(fifteenDigits, 0);
}

// The same column is declared as Float in DeclareIndexDataSet(); here only its declared type
// changes, so the refusal comes from the type alone.
TEST_F(RealAppServerTest, AFieldOfAnotherTypeIsRefusedNamingIt) {
  DeclareIndexDataSet();
  remote::ClientDataSet& other = owner.Add<remote::ClientDataSet>();
  other.SetProviderName(L"SPrvdrInfoBase");
  other.SetRemoteServer(&connection);
  for (const auto& p : data.Params()) {
    // Copies names and types only, so the values are set again below.
    other.AddParam(p->Name(), p->DataType());
  }
  other.ParamByName(L"P_COD_EMPR").SetAsSmallInt(1);
  other.ParamByName(L"P_FEC_INIC").SetValue(L"20240101");
  other.ParamByName(L"P_FEC_FINA").SetValue(L"20241231");
  other.AddField(L"IDENTIFICACION", FieldType::String, 20);
  try {
    other.Open();
    ADD_FAILURE();
  } catch (const core::EDatabaseError& e) {
    EXPECT_THAT(e.Message(), HasSubstr(L"'IDENTIFICACION'"));
  }
  EXPECT_FALSE(other.Active());
}

TEST_F(RealAppServerTest, GenericAnswersThroughTheServerObject) {
  auto object = connection.AppServer();
  std::vector<UniqueVariant> items;
  items.push_back(Text(L"VeriFyPathOnDataBase"));
  items.push_back(I4(1));
  UniqueVariant request = Array(std::move(items)), reply;
  UniqueVariant status = remote::CallByName(*object, L"Generic", {&request.Get(), &reply.Get()});
  EXPECT_EQ(Describe(status.Get()), L"VT 3 '0'");
  // The type is checked before V_ARRAY reads the variant's union, which holds an array pointer
  // only for array types.
  ASSERT_EQ(V_VT(&reply.Get()), VT_ARRAY | VT_VARIANT);
  remote::SafeArrayAccess<VARIANT> answer(V_ARRAY(&reply.Get()));
  ASSERT_GE(answer.Size(), 3u);
  EXPECT_EQ(Describe(answer[1]), L"VT 11 'True'");
  EXPECT_EQ(Describe(answer[2]), L"VT 8 'D:\\Docs\\Empresa1'");
}

// Calls made one after the other while the server stops and starts again
// all succeed: the refused, reset and closed requests meanwhile are tried
// again until the server is back.
TEST_F(RealAppServerTest, CallsGoOnWhileTheServerRestarts) {
  auto object = connection.AppServer();
  auto call = [&] {
    std::vector<UniqueVariant> items;
    items.push_back(Text(L"VeriFyPathOnDataBase"));
    items.push_back(I4(1));
    UniqueVariant request = Array(std::move(items)), reply;
    return Describe(remote::CallByName(*object, L"Generic", {&request.Get(), &reply.Get()}).Get());
  };
  // A call that works before the restart means the later ones have to recover from a lost server,
  // not make a first sign-on.
  ASSERT_EQ(call(), L"VT 3 '0'");
  server->Restart();
  // Calls go on until five have reached the restarted server; how long the
  // restart takes depends on the machine, so the bound is a minute, not a
  // number of calls.
  const ULONGLONG giveUp = GetTickCount64() + 60000;
  int calls = 0, after = 0;
  while (after < 5 && GetTickCount64() < giveUp) {
    ++calls;
    // Looked up before the call, so a call counts only if it began with the marker already
    // present.
    if (server->Restarted()) ++after;
    try {
      ASSERT_EQ(call(), L"VT 3 '0'");
    } catch (const core::Exception& e) {
      FAIL() << "call " << calls << ": " << core::ToUtf8(e.Message());
    }
  }
  EXPECT_EQ(after, 5) << "the server did not restart";
}

TEST_F(RealAppServerTest, ServerRefusalsCarryItsTextWithoutPrefixOrPassword) {
  // A second connection holds the wrong password; the fixture's own keeps the right one for the
  // unknown provider below.
  remote::Connection& wrong = owner.Add<remote::Connection>();
  server->Configure(wrong, L"otra-clave");
  try {
    wrong.CallMethod(L"Generic", R"({"args":[]})");
    ADD_FAILURE();
  } catch (const core::ERemoteError& e) {
    EXPECT_FALSE(e.Message().empty());
    EXPECT_THAT(e.Message(), Not(HasSubstr(L"No se pudo comunicar")));
    EXPECT_THAT(e.Message(), Not(HasSubstr(L"otra-clave")));
  }
  data.SetProviderName(L"SPrvdrNoExiste");
  data.SetRemoteServer(&connection);
  EXPECT_THROW(data.Open(), core::ERemoteError);
}

}  // namespace
