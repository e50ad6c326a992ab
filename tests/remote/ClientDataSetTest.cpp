// The client dataset against a scripted provider: the request it sends, the
// text forms of values, the checks of the answer's fields, navigation and
// errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ScriptedAppServer.h"
#include "core/DataSource.h"
#include "core/Exception.h"
#include "core/FormatSettings.h"
#include "remote/ClientDataSet.h"
#include "remote/Connection.h"

using remote::FieldType;
using ::testing::HasSubstr;

namespace {

// Each test sets the answer of a scripted HTTP server, opens a real dataset through a real
// connection and checks what comes out. SetUp() fixes the number and date formats so the expected
// texts do not depend on the machine, and TearDown() puts the old ones back.
class ClientDataSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    server.Configure(connection);
    data.SetName(L"SClntDtStPrueba");
    data.SetProviderName(L"SPrvdrPrueba");
    data.SetRemoteServer(&connection);
    // The settings are shared by the whole process, so they are saved before the first change.
    saved = core::GetFormatSettings();
    core::GetFormatSettings().decimalSeparator = L',';
    core::GetFormatSettings().dateSeparator = L'/';
    core::GetFormatSettings().shortDateFormat = L"dd/MM/yyyy";
  }
  void TearDown() override { core::GetFormatSettings() = saved; }

  // Every provider request gets this answer.
  void Answer(std::string body) {
    // The body is captured by value because the function is kept in the member and runs after
    // Answer() has returned.
    provider = [body](const HttpRequest&) { return HttpReply::Json(body); };
  }
  void DeclareIndexFields() {
    data.AddField(L"DETALLE", FieldType::String, 20, true);
    data.AddField(L"TIPO DE IDENTIFICACION", FieldType::SmallInt, 0, true);
    data.AddField(L"IDENTIFICACION", FieldType::Float);
  }
  // Takes the rows as JSON arrays joined by commas, without the outer brackets: an empty string
  // gives "rows":[], and ["x",1,2] gives one row. The field list matches DeclareIndexFields() in
  // names, types and order.
  static std::string IndexAnswer(const std::string& rows) {
    return R"({"fields":[{"name":"DETALLE","type":"string","size":20,"required":true},)"
           R"({"name":"TIPO DE IDENTIFICACION","type":"smallint","required":true},)"
           R"({"name":"IDENTIFICACION","type":"float","required":false}],"rows":[)" +
           rows + "]}";
  }

  // Must be set before a request reaches a provider, since calling an empty std::function throws.
  // Declared before the server, whose handler calls it, so it is destroyed after the server.
  std::function<HttpReply(const HttpRequest&)> provider;
  ScriptedAppServer server{[this](const HttpRequest& r) { return provider(r); }};
  // Declared after the server, so the connection and the dataset are destroyed while the server
  // still exists.
  core::Component owner{nullptr};
  remote::Connection& connection = owner.Add<remote::Connection>();
  remote::ClientDataSet& data = owner.Add<remote::ClientDataSet>();
  core::FormatSettings saved;
};

TEST_F(ClientDataSetTest, SendsTheParamsToItsProviderInOneRequest) {
  data.AddParam(L"P_COD_EMPR", FieldType::SmallInt).SetAsSmallInt(7);
  data.AddParam(L"P_FEC_INIC", FieldType::String).SetValue(L"20240101");
  data.AddParam(L"P_FEC_FINA", FieldType::String).SetValue(L"20241231");
  // Gets no value, so it must be sent as null and not be left out.
  data.AddParam(L"P_NADA", FieldType::String);
  DeclareIndexFields();
  Answer(IndexAnswer(""));

  data.Open();

  auto requests = server.Http().Requests();
  // The body is compared as exact text, so the order of the parameters, the order of the keys and
  // the absence of blanks are part of what is checked. The number 7 goes without quotes and the
  // date texts with them.
  ASSERT_EQ(requests.size(), 2u);  // sign-on, then the provider
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].path, "/TSrvPrueba/providers/SPrvdrPrueba");
  EXPECT_EQ(requests[1].body, R"({"params":[{"name":"P_COD_EMPR","type":"smallint","value":7},)"
                              R"({"name":"P_FEC_INIC","type":"string","value":"20240101"},)"
                              R"({"name":"P_FEC_FINA","type":"string","value":"20241231"},)"
                              R"({"name":"P_NADA","type":"string","value":null}]})");
}

struct TextCase {
  FieldType type;
  const char* json;
  const wchar_t* text;
};

// Every case becomes one column, C0, C1 and so on, of a single row, so one Open() covers the whole
// table. Fields and row are built in the same loop and therefore stay in step.
TEST_F(ClientDataSetTest, ValuesReadAsTextTheWayTheModuleReadsThem) {
  const TextCase cases[] = {
      {FieldType::Float, "null", L""},
      {FieldType::Float, "0", L"0"},
      {FieldType::Float, "7", L"7"},
      {FieldType::Float, "-42", L"-42"},
      {FieldType::Float, "1032456789", L"1032456789"},
      {FieldType::Float, "123456789012345", L"123456789012345"},
      {FieldType::Float, "999999999999999", L"999999999999999"},
      {FieldType::Float, "80123456.0", L"80123456"},
      {FieldType::Float, "1.5", L"1,5"},
      {FieldType::Float, "0.25", L"0,25"},
      {FieldType::Float, "-1234567.891", L"-1234567,891"},
      {FieldType::String, R"("  Ana María  ")", L"  Ana María  "},
      {FieldType::String, R"("CC        ")", L"CC        "},
      {FieldType::String, R"("Peña Ñúñez")", L"Peña Ñúñez"},
      {FieldType::String, R"("")", L""},
      {FieldType::String, "null", L""},
      {FieldType::SmallInt, "-32768", L"-32768"},
      {FieldType::SmallInt, "13", L"13"},
      {FieldType::SmallInt, "null", L""},
      {FieldType::Integer, "2147483647", L"2147483647"},
      {FieldType::Boolean, "true", L"True"},
      {FieldType::Boolean, "false", L"False"},
      {FieldType::DateTime, R"("2024-03-05")", L"05/03/2024"},
      {FieldType::DateTime, R"("2024-03-05T14:30:07")", L"05/03/2024 14:30:07"},
  };
  std::string fields, row;
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string name = "C" + std::to_string(i);
    // Widening character by character is enough because these names are plain ASCII.
    data.AddField(std::wstring(name.begin(), name.end()), cases[i].type);
    fields += std::string(i ? "," : "") + R"({"name":")" + name + R"(","type":")" +
              std::string(remote::WireName(cases[i].type)) + R"("})";
    row += std::string(i ? "," : "") + cases[i].json;
  }
  Answer(R"({"fields":[)" + fields + R"(],"rows":[[)" + row + "]]}");

  data.Open();

  for (size_t i = 0; i < std::size(cases); ++i) {
    const remote::Field& f = *data.Fields()[i];
    SCOPED_TRACE(cases[i].json);
    EXPECT_EQ(f.AsString(), cases[i].text);
    // An empty string and a null both read as empty text; only IsNull() tells them apart.
    EXPECT_EQ(f.IsNull(), std::string(cases[i].json) == "null");
    EXPECT_EQ(data.TextAt(0, static_cast<int>(i)), cases[i].text);  // what the grid shows
  }
  // C5 and C16 are positions in the table above, 123456789012345 and -32768. A case inserted
  // before them shifts these names.
  EXPECT_EQ(data.FieldByName(L"C5").AsFloat(), 123456789012345.0);
  EXPECT_EQ(data.FieldByName(L"C16").AsInteger(), -32768);
}

// The answer is a std::string because many cases are assembled at run time with IndexAnswer().
struct RefusalCase {
  const char* what;
  std::string answer;
  const wchar_t* mentions;
};

// One dataset goes through all the cases, so each refusal must leave it closed, without rows and
// able to open again. The good answer at the end proves the last part.
TEST_F(ClientDataSetTest, RefusesAnAnswerThatDoesNotMatchTheDeclaredFields) {
  DeclareIndexFields();
  // Row numbers in the messages count from 1: in the range case the first row is good and 40000,
  // above the smallint limit of 32767, sits in the second, hence "fila 2". The truncated case
  // keeps 60 characters, which ends inside the description of the first field.
  const RefusalCase cases[] = {
      {"field missing",
       R"({"fields":[{"name":"DETALLE","type":"string"},{"name":"TIPO DE IDENTIFICACION","type":"smallint"}],"rows":[]})",
       L"'IDENTIFICACION'"},
      {"field of another type",
       R"({"fields":[{"name":"DETALLE","type":"string"},{"name":"TIPO DE IDENTIFICACION","type":"smallint"},)"
       R"({"name":"IDENTIFICACION","type":"string"}],"rows":[]})",
       L"'IDENTIFICACION' se declaró de tipo flotante y llega de tipo string"},
      {"field of an unknown type",
       R"({"fields":[{"name":"DETALLE","type":"varchar"},{"name":"TIPO DE IDENTIFICACION","type":"smallint"},)"
       R"({"name":"IDENTIFICACION","type":"float"}],"rows":[]})",
       L"'DETALLE'"},
      {"text in a number field", IndexAnswer(R"(["x",1,"12"])"), L"'IDENTIFICACION'"},
      {"number in a text field", IndexAnswer(R"([5,1,12])"), L"'DETALLE'"},
      {"small integer out of range", IndexAnswer(R"(["x",1,1],["y",40000,2])"),
       L"'TIPO DE IDENTIFICACION' (entero pequeño) en la fila 2"},
      {"fraction in a small integer", IndexAnswer(R"(["x",1.5,1])"), L"'TIPO DE IDENTIFICACION'"},
      {"row too short", IndexAnswer(R"(["x",1])"), L"La fila 1"},
      {"row that is no array", IndexAnswer(R"({"DETALLE":"x"})"), L"La fila 1"},
      {"no fields", R"({"rows":[]})", L"Falta la lista de campos"},
      {"rows before the fields", R"({"rows":[],"fields":[{"name":"DETALLE","type":"string"}]})",
       L"Falta la lista de campos antes de las filas"},
      {"no rows", R"({"fields":[]})", L"Faltan las filas"},
      {"garbage", "<html>Bad gateway</html>", L"no es JSON válido"},
      {"truncated", IndexAnswer(R"(["x",1,2])").substr(0, 60), L"no es JSON válido"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer(c.answer);
    try {
      data.Open();
      ADD_FAILURE() << "opened";
    } catch (const core::EDatabaseError& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.mentions));
      // Whatever the fault, the message must also name the provider that sent the answer.
      EXPECT_THAT(e.Message(), HasSubstr(L"SPrvdrPrueba"));
    }
    EXPECT_FALSE(data.Active());
    EXPECT_EQ(data.RecordCount(), 0);
  }
  Answer(IndexAnswer(R"(["x",1,2])"));  // a good answer after all those refusals opens
  data.Open();
  EXPECT_EQ(data.FieldByName(L"DETALLE").AsString(), L"x");
}

// Columns are matched by name, not by position. In the row [79.5,1,2,"a"] the second value belongs
// to OTRO, which was not declared and is dropped, so TIPO DE IDENTIFICACION must read 2 and not 1.
TEST_F(ClientDataSetTest, ExtraAnswerFieldsAndOtherOrderAreAccepted) {
  DeclareIndexFields();
  Answer(
      R"({"fields":[{"name":"IDENTIFICACION","type":"float"},{"name":"OTRO","type":"integer"},)"
      R"({"name":"TIPO DE IDENTIFICACION","type":"smallint"},{"name":"DETALLE","type":"string"}],)"
      R"("rows":[[79.5,1,2,"a"]]})");
  data.Open();
  EXPECT_EQ(data.FieldByName(L"DETALLE").AsString(), L"a");
  EXPECT_EQ(data.FieldByName(L"TIPO DE IDENTIFICACION").AsString(), L"2");
  EXPECT_EQ(data.FieldByName(L"IDENTIFICACION").AsString(), L"79,5");
  EXPECT_EQ(data.FindField(L"OTRO"), nullptr);
}

// The dataset is not opened here: declared fields and parameters can be looked up while it is
// closed.
TEST_F(ClientDataSetTest, UnknownFieldOrParamNameIsAnErrorNamingIt) {
  DeclareIndexFields();
  data.AddParam(L"P_COD_EMPR", FieldType::SmallInt);
  try {
    data.FieldByName(L"PRIMER APELLIDOX");
    ADD_FAILURE();
  } catch (const core::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), L"No se encontró el campo 'PRIMER APELLIDOX' en SClntDtStPrueba");
  }
  try {
    data.ParamByName(L"P_FEC_INIC");
    ADD_FAILURE();
  } catch (const core::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), L"No se encontró el parámetro 'P_FEC_INIC' en SClntDtStPrueba");
  }
  EXPECT_EQ(&data.FieldByName(L"detalle"), data.Fields()[0]);  // letter case does not matter
  // FieldIndex() reports an unknown name as -1, where FieldByName() throws.
  EXPECT_EQ(data.FieldIndex(L"IDENTIFICACION"), 2);
  EXPECT_EQ(data.FieldIndex(L"NODE"), -1);
}

// The rows come as c, a, b, so any sorting on the client would show in the text collected by the
// loop.
TEST_F(ClientDataSetTest, WalksTheRowsInTheServersOrderAndTellsItsDataSources) {
  DeclareIndexFields();
  core::DataSource& source = owner.Add<core::DataSource>();
  int changes = 0;
  source.SetDataSet(&data);
  source.Listen([&] { ++changes; });
  Answer(IndexAnswer(R"(["c",1,1],["a",2,null],["b",3,3])"));

  data.Open();
  // Opening three rows must notify once, not once for each row.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(data.RecordCount(), 3);
  EXPECT_FALSE(data.IsEmpty());
  std::wstring seen;
  for (data.First(); !data.Eof(); data.Next()) seen += data.FieldByName(L"DETALLE").AsString();
  EXPECT_EQ(seen, L"cab");
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(data.FieldByName(L"DETALLE").AsString(),
            L"b");  // past the end it stays on the last row

  data.Close();
  // The exact number is left open, because the walk in between may have notified too.
  EXPECT_GT(changes, 1);
  EXPECT_FALSE(data.Active());
  EXPECT_TRUE(data.Eof());
  EXPECT_TRUE(data.IsEmpty());
  // The declared field still exists after Close(), but there is no row to read, so reading its
  // value throws instead of giving empty text.
  EXPECT_THROW(data.FieldByName(L"DETALLE").AsString(), core::EDatabaseError);
  EXPECT_THROW(data.Next(), core::EDatabaseError);
}

// Open without rows differs from closed: here the fields read as null and empty text, while on a
// closed dataset the same read throws.
TEST_F(ClientDataSetTest, AnAnswerWithoutRowsOpensEmpty) {
  DeclareIndexFields();
  Answer(IndexAnswer(""));
  data.Open();
  EXPECT_TRUE(data.Active());
  EXPECT_TRUE(data.IsEmpty());
  EXPECT_EQ(data.RecordCount(), 0);
  data.First();
  EXPECT_TRUE(data.Eof());
  EXPECT_TRUE(data.FieldByName(L"IDENTIFICACION").IsNull());
  EXPECT_EQ(data.FieldByName(L"IDENTIFICACION").AsString(), L"");
}

TEST_F(ClientDataSetTest, EachOpenAsksTheServerAfresh) {
  DeclareIndexFields();
  int answers = 0;
  // The row carries the number of the request, n1 and then n2, so old rows kept from the first
  // opening would be noticed.
  provider = [&](const HttpRequest&) {
    ++answers;
    return HttpReply::Json(IndexAnswer(R"(["n)" + std::to_string(answers) + R"(",1,1])"));
  };
  data.Open();
  EXPECT_EQ(data.FieldByName(L"DETALLE").AsString(), L"n1");
  data.Open();  // already open: nothing is asked
  data.Close();
  data.Open();
  EXPECT_EQ(data.FieldByName(L"DETALLE").AsString(), L"n2");
  // Three calls to Open() but two requests, since the middle one found the dataset already open.
  EXPECT_EQ(answers, 2);
}

// The text is compared whole, so a prefix or a status code added on the way would fail the test.
TEST_F(ClientDataSetTest, AProviderErrorIsRaisedWithExactlyTheServersText) {
  DeclareIndexFields();
  provider = [](const HttpRequest&) {
    return HttpReply::Error(500, "El proveedor SPrvdrPrueba falló: tabla bloqueada");
  };
  try {
    data.Open();
    ADD_FAILURE();
  } catch (const core::ERemoteError& e) {
    EXPECT_EQ(e.Message(), L"El proveedor SPrvdrPrueba falló: tabla bloqueada");
  }
  EXPECT_FALSE(data.Active());
}

TEST_F(ClientDataSetTest, ADatasetWithoutDeclaredFieldsTakesTheAnswersWhileOpen) {
  Answer(R"({"fields":[{"name":"cod_empr","type":"integer"},{"name":"cod_empl","type":"integer"}],)"
         R"("rows":[[7,1001]]})");
  data.Open();
  EXPECT_EQ(data.FieldByName(L"cod_empl").AsInteger(), 1001);
  data.Close();
  // Fields taken from an answer go away with Close(), unlike declared ones, so the next answer may
  // bring others.
  EXPECT_TRUE(data.Fields().empty());
}

// The expected cells follow from the row number: for row 54321 the second column is 54321 % 7 = 1,
// as 7 * 7760 = 54320, and the third is 1000000000 + 54321 = 1000054321.
TEST_F(ClientDataSetTest, AHundredThousandRowsOpenAndAnyCellReads) {
  DeclareIndexFields();
  constexpr int kRows = 100000;
  std::string rows;
  for (int i = 0; i < kRows; ++i)
    rows += (i ? ",[\"Documento " : "[\"Documento ") + std::to_string(i) + "\"," +
            std::to_string(i % 7) + "," + std::to_string(1000000000 + i) + "]";
  Answer(IndexAnswer(rows));
  data.Open();
  EXPECT_EQ(data.RecordCount(), kRows);
  EXPECT_EQ(data.TextAt(0, 0), L"Documento 0");
  // Rows count from 0, so the last one is kRows - 1.
  EXPECT_EQ(data.TextAt(kRows - 1, 0), L"Documento 99999");
  EXPECT_EQ(data.TextAt(54321, 1), L"1");
  EXPECT_EQ(data.TextAt(54321, 2), L"1000054321");
}

// The dataset does not own its connection: freed first, the connection takes
// itself out of the dataset, which then says it has none instead of calling
// through a dangling pointer.
TEST_F(ClientDataSetTest, AConnectionFreedFirstLeavesTheDatasetWithoutOne) {
  DeclareIndexFields();
  // From here on the fixture's connection reference points to a destroyed object and must not be
  // used; the dataset is still owned and alive.
  ASSERT_TRUE(owner.Free(connection));
  EXPECT_EQ(data.RemoteServer(), nullptr);
  try {
    data.Open();
    ADD_FAILURE() << "opened without a connection";
  } catch (const core::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), L"Falta la conexión remota de SClntDtStPrueba");
  }
}

}  // namespace
