// The connection's server object: late-bound calls through IDispatch, their
// JSON form, by-reference arguments written back, and errors as
// DISP_E_EXCEPTION with the server's text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteChannel.h"
#include "ScriptedAppServer.h"
#include "ServerObject.h"
#include "VariantHelpers.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "remote/Connection.h"
#include "remote/DispatchCall.h"
#include "remote/SafeArrayAccess.h"
#include "remote/UniqueBstr.h"

using remote::UniqueBstr;
using remote::UniqueVariant;
using ::testing::HasSubstr;

namespace {

// The "args" of a request body as JSON text.
std::string ArgsOf(const std::string& body) {
  rapidjson::Document doc;
  doc.Parse(body.c_str());
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  doc["args"].Accept(w);
  return out.GetString();
}

// A method call whose arguments all go by reference, through Invoke itself.
struct Call {
  HRESULT hr = E_FAIL;
  UniqueVariant result;
  std::wstring description;
};

Call InvokeByRef(IDispatch& object, const wchar_t* method, std::vector<VARIANT*> args) {
  std::wstring name = method;
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  EXPECT_EQ(object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  std::vector<VARIANT> refs(args.size());
  for (size_t i = 0; i < args.size(); ++i) {  // last argument first
    V_VT(&refs[args.size() - 1 - i]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&refs[args.size() - 1 - i]) = args[i];
  }
  DISPPARAMS params{refs.data(), nullptr, static_cast<UINT>(refs.size()), 0};
  Call call;
  EXCEPINFO info{};
  call.hr = object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                          &params, call.result.Put(), &info, nullptr);
  UniqueBstr source = UniqueBstr::Attach(info.bstrSource);
  UniqueBstr description = UniqueBstr::Attach(info.bstrDescription);
  call.description = description.View();
  return call;
}

class ServerObjectTest : public ::testing::Test {
protected:
  void SetUp() override { server.Configure(connection); }
  std::vector<HttpRequest> MethodRequests() {
    std::vector<HttpRequest> calls;
    for (auto& r : server.Http().Requests())
      if (r.path.find("/methods/") != std::string::npos) calls.push_back(r);
    return calls;
  }

  std::function<HttpReply(const HttpRequest&)> method;
  ScriptedAppServer server{[this](const HttpRequest& r) { return method(r); }};
  core::Component owner{nullptr};
  remote::Connection& connection = owner.Add<remote::Connection>();
};

TEST_F(ServerObjectTest, GenericCallWritesTheReplyArrayBackIntoTheByRefArgument) {
  method = [](const HttpRequest&) {
    return HttpReply::Json(
        R"({"result":0,"args":[["VeriFyPathOnDataBase",7],["",true,"D:\\Docs"]]})");
  };
  auto server = connection.AppServer();
  std::vector<UniqueVariant> items;
  items.push_back(Text(L"VeriFyPathOnDataBase"));
  items.push_back(I4(7));
  UniqueVariant request = Array(std::move(items));
  UniqueVariant reply;

  Call call = InvokeByRef(*server, L"Generic", {&request.Get(), &reply.Get()});

  ASSERT_EQ(call.hr, S_OK) << call.description;
  EXPECT_EQ(Describe(call.result.Get()), L"VT 3 '0'");
  EXPECT_EQ(Describe(reply.Get()), L"[VT 8 '', VT 11 'True', VT 8 'D:\\Docs']");
  EXPECT_EQ(Describe(request.Get()), L"[VT 8 'VeriFyPathOnDataBase', VT 3 '7']");
  auto calls = MethodRequests();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, "/TSrvPrueba/methods/Generic");
  EXPECT_EQ(calls[0].body, R"({"args":[["VeriFyPathOnDataBase",7],{"vt":"empty"}]})");
}

struct VariantCase {
  const char* what;
  UniqueVariant (*make)();
  const char* json;
};

TEST_F(ServerObjectTest, VariantsTravelInTheirJsonFormAndComeBackAsTheyWent) {
  const VariantCase cases[] = {
      {"32-bit integer", [] { return I4(-42); }, "-42"},
      {"small integer", [] { return I2(-5); }, R"({"vt":"i2","value":-5})"},
      {"text", [] { return Text(L"Peña \"ñandú\""); }, R"("Peña \"ñandú\"")"},
      {"empty text", [] { return Text(L""); }, R"("")"},
      {"double", [] { return R8(2.5); }, "2.5"},
      {"whole double", [] { return R8(7); }, "7.0"},
      {"boolean", [] { return Bool(true); }, "true"},
      {"null", [] { return Null(); }, "null"},
      {"empty", [] { return UniqueVariant(); }, R"({"vt":"empty"})"},
      {"date", [] { return Date(core::EncodeDate(2024, 3, 5) + core::EncodeTime(14, 30, 7, 0)); },
       R"({"vt":"date","value":"2024-03-05T14:30:07"})"},
      {"nested array",
       [] {
         std::vector<UniqueVariant> inner;
         inner.push_back(Bool(false));
         std::vector<UniqueVariant> outer;
         outer.push_back(I4(1));
         outer.push_back(Text(L"a"));
         outer.push_back(Array(std::move(inner)));
         return Array(std::move(outer));
       },
       R"([1,"a",[false]])"},
  };
  method = [](const HttpRequest& r) {
    return HttpReply::Json(R"({"result":"hecho","args":)" + ArgsOf(r.body) + "}");
  };
  auto object = connection.AppServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UniqueVariant arg = c.make();
    std::wstring before = Describe(arg.Get());
    Call call = InvokeByRef(*object, L"Eco", {&arg.Get()});
    ASSERT_EQ(call.hr, S_OK) << call.description;
    EXPECT_EQ(MethodRequests().back().body, std::string(R"({"args":[)") + c.json + "]}");
    EXPECT_EQ(Describe(arg.Get()), before);
    EXPECT_EQ(Describe(call.result.Get()), L"VT 8 'hecho'");
  }
}

TEST_F(ServerObjectTest, TaggedAnswersBecomeTheirTypes) {
  method = [](const HttpRequest&) {
    return HttpReply::Json(
        R"({"result":{"vt":"i2","value":3},"args":[{"vt":"ui1","value":200},{"vt":"bstr","value":"x"},)"
        R"(2147483648,{"vt":"bool","value":true},{"vt":"date","value":"2024-03-05"},{"vt":"null"}]})");
  };
  UniqueVariant a[6];
  auto object = connection.AppServer();
  Call call =
      InvokeByRef(*object, L"Tipos",
                  {&a[0].Get(), &a[1].Get(), &a[2].Get(), &a[3].Get(), &a[4].Get(), &a[5].Get()});
  ASSERT_EQ(call.hr, S_OK) << call.description;
  EXPECT_EQ(Describe(call.result.Get()), L"VT 2 '3'");
  EXPECT_EQ(Describe(a[0].Get()), L"VT 17 '200'");
  EXPECT_EQ(Describe(a[1].Get()), L"VT 8 'x'");
  EXPECT_EQ(Describe(a[2].Get()), L"VT 5 '2147483648'");  // beyond 32 bits: a double
  EXPECT_EQ(Describe(a[3].Get()), L"VT 11 'True'");
  EXPECT_EQ(V_VT(&a[4].Get()), VT_DATE);
  EXPECT_EQ(V_DATE(&a[4].Get()), core::EncodeDate(2024, 3, 5));
  EXPECT_EQ(Describe(a[5].Get()), L"VT_NULL");
}

TEST_F(ServerObjectTest, ServerErrorsAreDispExceptionsWithTheServersText) {
  method = [](const HttpRequest&) { return HttpReply::Error(500, "Comando no soportado: Borrar"); };
  auto object = connection.AppServer();
  UniqueVariant request = Text(L"Borrar"), reply;
  Call call = InvokeByRef(*object, L"Generic", {&request.Get(), &reply.Get()});
  EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(call.description, L"Comando no soportado: Borrar");
  EXPECT_EQ(V_VT(&reply.Get()), VT_EMPTY);
  EXPECT_EQ(Describe(request.Get()), L"VT 8 'Borrar'");

  try {
    remote::CallByName(*object, L"Generic", {&request.Get(), &reply.Get()});
    ADD_FAILURE();
  } catch (const core::EOleError& e) {
    EXPECT_EQ(e.Message(), L"Comando no soportado: Borrar");
  }
}

TEST_F(ServerObjectTest, AnswersThatCannotBeWrittenBackChangeNoArgument) {
  struct Case {
    const char* what;
    std::string answer;
    const wchar_t* mentions;
  } cases[] = {
      {"unknown tag", R"({"result":0,"args":["ok",{"vt":"decimal","value":"1.5"}]})",
       L"Tipo de variante desconocido en la respuesta del servidor: \"decimal\""},
      {"tag without its value", R"({"result":0,"args":["ok",{"vt":"i2"}]})", L"\"i2\""},
      {"value out of its tag's range", R"({"result":0,"args":["ok",{"vt":"i2","value":70000}]})",
       L"\"i2\""},
      {"object without tag", R"({"result":0,"args":["ok",{"value":1}]})", L"\"vt\""},
      {"too few args", R"({"result":0,"args":["ok"]})", L"2 argumentos"},
      {"no result", R"({"args":["ok","ok"]})", L"\"result\""},
      {"garbage", "not json", L"no es un objeto JSON"},
  };
  auto object = connection.AppServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    method = [&](const HttpRequest&) { return HttpReply::Json(c.answer); };
    UniqueVariant first = I4(1), second = I4(2);
    Call call = InvokeByRef(*object, L"Generic", {&first.Get(), &second.Get()});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_THAT(call.description, HasSubstr(c.mentions));
    EXPECT_EQ(Describe(first.Get()), L"VT 3 '1'");
    EXPECT_EQ(Describe(second.Get()), L"VT 3 '2'");
  }
}

// A record type of 32 bytes that counts the copies made of its records: a
// record element read out of an array is copied through it.
struct CountingRecordInfo final : IRecordInfo {
  int copies = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE RecordInit(PVOID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RecordClear(PVOID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RecordCopy(PVOID, PVOID) override {
    ++copies;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetGuid(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSize(ULONG* size) override {
    *size = 32;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetField(PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFieldNoCopy(PVOID, LPCOLESTR, VARIANT*, PVOID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutField(ULONG, PVOID, LPCOLESTR, VARIANT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG, PVOID, LPCOLESTR, VARIANT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG*, BSTR*) override { return E_NOTIMPL; }
  BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo*) override { return FALSE; }
  PVOID STDMETHODCALLTYPE RecordCreate() override { return nullptr; }
  HRESULT STDMETHODCALLTYPE RecordCreateCopy(PVOID, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RecordDestroy(PVOID) override { return E_NOTIMPL; }
};

UniqueVariant ArrayOf(VARTYPE element, SAFEARRAY* array) {
  UniqueVariant v;
  V_VT(v.Put()) = VT_ARRAY | element;
  V_ARRAY(&v.Get()) = array;
  return v;
}

// Arrays whose elements are wider than a variant's value, which any
// late-bound caller may pass, are refused before any element is read out
// of them: no element is copied (the record type sees no copy, the decimals
// stay as they were) and nothing goes to the server.
TEST_F(ServerObjectTest, ArraysOfWiderElementsAreRefusedBeforeAnyElementIsRead) {
  method = [](const HttpRequest&) { return HttpReply::Json(R"({"result":0,"args":[null]})"); };
  auto object = connection.AppServer();
  CountingRecordInfo record;
  DECIMAL pattern{};
  pattern.signscale = 0x0280;  // negative, two decimals
  pattern.Hi32 = 0x11223344;
  pattern.Lo64 = 0x5566778899AABBCCull;
  SAFEARRAY* decimals = SafeArrayCreateVector(VT_DECIMAL, 0, 2);
  ASSERT_NE(decimals, nullptr);
  {
    remote::SafeArrayAccess<DECIMAL> items(decimals);
    for (DECIMAL& d : items) d = pattern;
  }
  SAFEARRAYBOUND bound{2, 0};
  SAFEARRAY* records = SafeArrayCreateEx(VT_RECORD, 1, &bound, &record);
  ASSERT_NE(records, nullptr);
  struct Case {
    const char* what;
    VARTYPE element;
    UniqueVariant arg;
  };
  Case cases[] = {{"decimals", VT_DECIMAL, ArrayOf(VT_DECIMAL, decimals)},
                  {"records", VT_RECORD, ArrayOf(VT_RECORD, records)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call call = InvokeByRef(*object, L"Generic", {&c.arg.Get()});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.description, L"Tipo de variante no admitido en una llamada al servidor: " +
                                    std::to_wstring(VT_ARRAY | c.element));
    EXPECT_EQ(V_VT(&c.arg.Get()), VT_ARRAY | c.element);
  }
  EXPECT_EQ(record.copies, 0);
  remote::SafeArrayAccess<DECIMAL> items(decimals);
  for (const DECIMAL& d : items) EXPECT_EQ(std::memcmp(&d, &pattern, sizeof d), 0);
  EXPECT_TRUE(MethodRequests().empty());
}

TEST_F(ServerObjectTest, TypedByRefArgumentsAreConvertedOrLeftAlone) {
  method = [](const HttpRequest&) { return HttpReply::Json(R"({"result":null,"args":[15,"x"]})"); };
  auto object = connection.AppServer();
  std::wstring name = L"Generic";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);

  BSTR text = UniqueBstr(L"antes").Detach();
  LONG number = 0;
  VARIANT args[2];
  V_VT(&args[1]) = VT_BYREF | VT_BSTR, V_BSTRREF(&args[1]) = &text;  // first argument
  V_VT(&args[0]) = VT_BYREF | VT_I4, V_I4REF(&args[0]) = &number;
  DISPPARAMS params{args, nullptr, 2, 0};
  EXCEPINFO info{};
  EXPECT_EQ(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, nullptr),
            DISP_E_EXCEPTION);  // "x" is no 32-bit integer: neither argument changes
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  EXPECT_STREQ(text, L"antes");

  method = [](const HttpRequest&) {
    return HttpReply::Json(R"({"result":null,"args":[15,"16"]})");
  };
  EXPECT_EQ(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_STREQ(text, L"15");
  EXPECT_EQ(number, 16);
  SysFreeString(text);
  EXPECT_EQ(MethodRequests().back().body, R"({"args":["antes",0]})");
}

TEST_F(ServerObjectTest, FollowsTheDispatchRules) {
  method = [](const HttpRequest&) { return HttpReply::Json(R"({"result":1,"args":[]})"); };
  auto object = connection.AppServer();
  std::wstring a = L"Generic", b = L"Otro", arg = L"Nombrado";
  LPOLESTR one[] = {a.data()}, other[] = {b.data()}, named[] = {a.data(), arg.data()};
  DISPID first = 0, again = 0, second = 0, ids[2] = {};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, one, 1, 0, &first), S_OK);
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, one, 1, 0, &again), S_OK);
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, other, 1, 0, &second), S_OK);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, second);
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, named, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(object->Invoke(first, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(object->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(
      object->Invoke(first, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr, nullptr),
      DISP_E_MEMBERNOTFOUND);
  UniqueVariant value = I4(1);
  DISPID namedId = 1;
  DISPPARAMS withName{&value.Get(), &namedId, 1, 1};
  EXPECT_EQ(
      object->Invoke(first, IID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr, nullptr),
      DISP_E_NONAMEDARGS);
  EXPECT_EQ(MethodRequests().size(), 1u);

  IUnknown* unknown = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  unknown->Release();
  IClassFactory* factory = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            E_NOINTERFACE);
}

TEST_F(ServerObjectTest, TransportFailuresAndAGoneConnectionAreDispExceptionsToo) {
  method = [](const HttpRequest&) { return HttpReply::Dropped(); };
  connection.SetTimeouts({2000, 2000, 0});
  auto object = connection.AppServer();
  UniqueVariant arg = I4(1);
  Call call = InvokeByRef(*object, L"Generic", {&arg.Get()});
  EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
  EXPECT_THAT(call.description, HasSubstr(L"No se pudo comunicar con el servidor de aplicaciones " +
                                          server.Http().Address()));

  owner.Free(connection);
  call = InvokeByRef(*object, L"Generic", {&arg.Get()});
  EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(call.description, L"La conexión con el servidor de aplicaciones ya no existe");
}

// An IUnknown that counts its releases: left in a result slot, it shows
// whether Invoke freed what it found there.
struct CountingUnknown final : IUnknown {
  int releases = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return ++releases, 1; }
};

// The result slot is the caller's to initialise or not: Invoke writes the
// answer over it and frees nothing it found there.
TEST_F(ServerObjectTest, ResultSlotIsWrittenWithoutFreeingWhatWasThere) {
  method = [](const HttpRequest&) { return HttpReply::Json(R"({"result":"hecho"})"); };
  auto object = connection.AppServer();
  std::wstring name = L"Eco";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  CountingUnknown stale;
  VARIANT result;
  V_VT(&result) = VT_UNKNOWN;
  V_UNKNOWN(&result) = &stale;
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  ASSERT_EQ(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                           nullptr, nullptr),
            S_OK);
  EXPECT_EQ(stale.releases, 0);
  UniqueVariant answer = UniqueVariant::Attach(result);
  EXPECT_EQ(Describe(answer.Get()), L"VT 8 'hecho'");
}

// Whatever a call throws ends at the COM boundary, also what is no
// std::exception: here the connection's settings raise an int.
TEST(ServerObject, AnExceptionOfNoStandardKindIsADispExceptionToo) {
  auto channel =
      std::make_shared<remote::RemoteChannel>([]() -> remote::ChannelTarget { throw 42; });
  auto* object = new remote::ServerObject(channel);
  UniqueVariant arg = I4(1);
  Call call;
  EXPECT_NO_THROW(call = InvokeByRef(*object, L"Generic", {&arg.Get()}));
  EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(call.description, L"Error desconocido al llamar al servidor");
  EXPECT_EQ(Describe(arg.Get()), L"VT 3 '1'");
  object->Release();
}

}  // namespace
