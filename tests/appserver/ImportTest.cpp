// `appserver document import` against a running server: the rows it loads
// are the rows the provider serves, on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <fstream>

#include "ChildProcess.h"
#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

const char* const header =
    "DETALLE,TIPO DE IDENTIFICACION,IDENTIFICACION,Primer Apellido,Segundo Apellido,Primer Nombre,Segundo Nombre,"
    "NODE,CHILD,FECHA DE ARCHIVO,CODIGO TIPO DE DOCUMENTO,CONFIDENCIAL,RUTA DE ARCHIVO,CODIGO EXTENSION ARCHIVO\n";

constexpr int company = 7;

// The tests count on served() giving back only what they imported: the seeded documents do not
// show up under company 7, which has its own storage root.
class ImportTest : public ::testing::Test {
protected:
    // root_ is set in the body because its path needs the directory of server_, which exists by
    // then.
    ImportTest() : server_(ServerSetup{.seedDocuments = 10, .seedFiles = false}) {
        root_ = server_.dir() / "empresa7";
        server_.addCompany({company, "Siete", "D:\\Siete", root_});
        server_.addUser("imp", "clave", {company});
        // The import refuses a row whose document is not on disk, so these three are the files a
        // good row can name.
        for (const char* file : {"a/uno.pdf", "a/dos.pdf", "b/tres.tif"}) {
            fs::create_directories((root_ / file).parent_path());
            std::ofstream(root_ / file) << "documento\n";
        }
    }

    // Runs the real program with the running server's configuration. The CSV is written in binary
    // mode so that line ends and a byte order mark arrive as given, and the temporary stream
    // closes the file before the program opens it. Each call overwrites the file of the last one.
    ProgramOutput import(const std::string& csv) {
        const fs::path file = server_.dir() / "index.csv";
        std::ofstream(file, std::ios::binary) << csv;
        return runCaptured({APPSERVER_BINARY, "document", "import", file.string(), "--company", std::to_string(company),
                            "--config", (server_.dir() / "appserver.json").string()});
    }

    // Signs on afresh each time and asks for a century of dates, so no imported row falls outside
    // the range.
    json served() {
        TestClient client(server_.port());
        const Reply r = client.infoBase(client.signOn("imp", "clave", company), company, "20000101", "20991231");
        EXPECT_EQ(r.status, 200);
        return r.body.at("rows");
    }

    TestServer server_;
    fs::path root_;
};

// The good rows are loaded and served as the CSV gave them (quotes, commas
// and accents inside fields, an empty identification as null); every bad
// one is listed with its line and the column at fault.
TEST_F(ImportTest, LoadsTheGoodRowsAndListsTheRefusedOnes) {
    const ProgramOutput r = import(std::string(header) +
                                   "RRHH,1,1020304,Pérez,\"Gómez, de la\",Ana,,a,uno.pdf,2024-03-01,CONTRATO,N,"
                                   "Empleados\\1\\uno.pdf,1\n"
                                   "RRHH      ,2,,Ruiz,,Luis,María,b,tres.tif,20240302,,S,,3\n"
                                   "RRHH,1,1020304,Pérez,Gómez,Ana,,a,falta.pdf,2024-03-01,CONTRATO,N,,1\n"
                                   "RRHH,uno,1,X,,Y,,a,dos.pdf,2024-03-01,CONTRATO,N,,1\n"
                                   "RRHH,1,1,X,,Y,,a,dos.pdf,2024-02-30,CONTRATO,N,,1\n"
                                   "RRHH,1,1,X,,Y,,a,dos.pdf,2024-03-01,CONTRATO,NO,,1\n"
                                   "RRHH,1,1,X,,Y,,..,dos.pdf,2024-03-01,CONTRATO,N,,1\n"
                                   "RRHH,1,1,X,,Y,,a,uno.pdf,2024-03-01,CONTRATO,N,,1\n"
                                   ",1,1,X,,Y,,a,dos.pdf,2024-03-01,CONTRATO,N,,1\n"
                                   "RRHH,1,1,X,,Y,,a,dos.pdf,2024-03-01,CONTRATO,N,,70000\n"
                                   "RRHH,1,1\n");
    // The exit status is 1 as soon as any row is refused, even though the good rows were loaded.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("2 filas importadas (2 nuevas, 0 actualizadas), 9 rechazadas"), std::string::npos) << r.out;
    const struct {
        int line;
        const char* reason;
    } refused[] = {
        {4, "no existe el documento"},
        {5, "TIPO DE IDENTIFICACION \"uno\" no es un entero"},
        {6, "FECHA DE ARCHIVO \"2024-02-30\" no es una fecha válida"},
        {7, "CONFIDENCIAL tiene más de 1 carácter"},
        {8, "NODE \"..\" debe ser un solo nombre"},
        {9, "repite el documento (NODE y CHILD) de la línea 2"},
        {10, "DETALLE está vacío y es obligatorio"},
        {11, "CODIGO EXTENSION ARCHIVO \"70000\" no es un entero"},
        {12, "tiene 3 columnas; se esperan 14"},
    };
    // The colons on both sides pin the number down: ":4:" cannot match inside ":14:".
    for (const auto& c : refused)
        EXPECT_NE(r.err.find(":" + std::to_string(c.line) + ": fila rechazada: " + c.reason), std::string::npos)
            << c.line << "\n"
            << r.err;

    const json rows = served();
    ASSERT_EQ(rows.size(), 2u);
    // Numeric columns come back as JSON numbers and the empty Segundo Nombre as null. The comma
    // inside the quoted surname did not split the field.
    EXPECT_EQ(rows[0], json::parse(R"(["RRHH",1,1020304,"Pérez","Gómez, de la","Ana",null,"a","uno.pdf","2024-03-01",
                                      "CONTRATO","N","Empleados\\1\\uno.pdf",1])"));
    // The blanks after DETALLE are kept as they were, while the date 20240302 is served as
    // 2024-03-02.
    EXPECT_EQ(rows[1], json::parse(R"(["RRHH      ",2,null,"Ruiz",null,"Luis","María","b","tres.tif","2024-03-02",
                                      null,"S",null,3])"));
}

// A document is known by its file (NODE and CHILD): importing it again
// updates its row, and an employee known by its identification keeps one
// row whose names are the latest.
TEST_F(ImportTest, AReimportUpdatesTheRowsOfTheSameFiles) {
    // ASSERT, because the counts of new and updated rows below mean nothing unless these two rows
    // went in.
    ASSERT_EQ(import(std::string(header) + "RRHH,1,55,Sanz,,Eva,,a,uno.pdf,2024-05-01,CONTRATO,N,,1\n"
                                           "RRHH,1,55,Sanz,,Eva,,a,dos.pdf,2024-05-02,CONTRATO,N,,1\n")
                  .status,
              0);
    // uno.pdf is already known and counts as updated, while tres.tif is new. dos.pdf is not named
    // here and must keep its row, since an import deletes nothing.
    const ProgramOutput again = import(std::string(header) +
                                       "RRHH,1,55,Sanz,Mora,Eva,,a,uno.pdf,2024-06-01,NOMINA,S,Nominas\\uno.pdf,2\n"
                                       "RRHH,1,55,Sanz,Mora,Eva,,b,tres.tif,2024-06-02,CONTRATO,N,,3\n");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("2 filas importadas (1 nuevas, 1 actualizadas), 0 rechazadas"), std::string::npos)
        << again.out;
    const json rows = served();
    ASSERT_EQ(rows.size(), 3u);
    // dos.pdf was not in the second file, yet it now shows the surname Mora: names belong to the
    // employee, whom all of that person's documents share. The rows come back dos, uno, tres, not
    // in the order of import.
    EXPECT_EQ(rows[0], json::parse(R"(["RRHH",1,55,"Sanz","Mora","Eva",null,"a","dos.pdf","2024-05-02","CONTRATO","N",
                                      null,1])"));
    EXPECT_EQ(rows[1], json::parse(R"(["RRHH",1,55,"Sanz","Mora","Eva",null,"a","uno.pdf","2024-06-01","NOMINA","S",
                                      "Nominas\\uno.pdf",2])"));
    int employees = 0;
    // Counts in the table itself, because served rows repeat the employee and could not show a
    // duplicate. The statement runs at the end of the line, so employees is filled in before the
    // check.
    server_.sql() << "SELECT COUNT(*) FROM bi_emple WHERE cod_empr = :c", soci::use(company), soci::into(employees);
    EXPECT_EQ(employees, 1);
}

// A file that cannot be taken as a whole changes nothing.
TEST_F(ImportTest, RefusesAWholeFileItCannotRead) {
    // In the last case the quote before RRHH is never closed, so the field swallows the rest of
    // the file, line end included, though the header before it is good.
    const struct {
        const char* what;
        std::string csv;
        const char* reason;
    } cases[] = {
        {"empty", "", "falta la línea de cabecera"},
        {"other columns", "DETALLE,NODE,CHILD\nRRHH,a,uno.pdf\n", "debe nombrar las catorce columnas"},
        {"a quote left open", std::string(header) + "\"RRHH,1,55,Sanz,,Eva,,a,uno.pdf,2024-05-01,C,N,,1\n",
         "comillas sin cerrar"},
    };
    for (const auto& c : cases) {
        const ProgramOutput r = import(c.csv);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << "\n" << r.err;
    }
    // Checked once after the three attempts: a single row loaded by any of them would show here.
    EXPECT_TRUE(served().empty());
}

// A spreadsheet under a Spanish regional setting writes ";" and a BOM.
TEST_F(ImportTest, TakesSemicolonsAndAByteOrderMark) {
    // The mark comes right before DETALLE. If it were taken as text, the first column would have
    // another name and the header would be refused.
    std::string csv = "\xEF\xBB\xBF" + std::string(header);
    // No column name contains a comma, so replacing every one changes separators only. The row
    // added next already has semicolons and ends in CR LF.
    for (char& c : csv)
        if (c == ',') c = ';';
    csv += "RRHH;1;7;Díaz;;Teo;;a;uno.pdf;2024-07-01;CONTRATO;N;;1\r\n";
    const ProgramOutput r = import(csv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(served().size(), 1u);
}

// README's example: the HR suite's own tables served through views named as
// the server's; the program's commands still run (their schema step leaves
// views alone) and the provider reads the views.
TEST_F(ImportTest, ServesTheSuitesOwnTablesThroughViews) {
    // The skip comes before any table is dropped, so on another engine the test changes nothing.
    if (!usingPostgres()) GTEST_SKIP() << "the example is for PostgreSQL";
    soci::session& sql = server_.sql();
    // A view cannot take the name of an existing table, so the server's own two tables have to go
    // first.
    sql << "DROP TABLE documents";
    sql << "DROP TABLE bi_emple";
    sql << "CREATE TABLE rh_empleado (empresa INTEGER, codigo INTEGER, tipo_doc SMALLINT, numero NUMERIC(15),"
           " apellido1 VARCHAR(40), apellido2 VARCHAR(40), nombre1 VARCHAR(40), nombre2 VARCHAR(40))";
    sql << "CREATE TABLE rh_archivo (empresa INTEGER, consecutivo INTEGER, empleado INTEGER, carpeta VARCHAR(36),"
           " archivo VARCHAR(36), fecha DATE, tipo VARCHAR(30), reservado BOOLEAN, ruta VARCHAR(308),"
           " ext SMALLINT)";
    // One employee and one document, linked by employee code 1, with values the views must
    // convert: a NUMERIC number, a DATE and a BOOLEAN, as well as accents and NULL names.
    sql << "INSERT INTO rh_empleado VALUES (7, 1, 1, 80123456, 'Núñez', NULL, 'Inés', NULL)";
    sql << "INSERT INTO rh_archivo VALUES (7, 1, 1, 'a', 'uno.pdf', '2024-08-09', 'CONTRATO', TRUE,"
           " 'Empleados\\1\\uno.pdf', 1)";
    // The views, as README gives them.
    sql << "CREATE VIEW bi_emple AS SELECT empresa AS cod_empr, codigo AS cod_empl, tipo_doc AS tipo_iden,"
           " CAST(numero AS DOUBLE PRECISION) AS identificacion, apellido1 AS primer_apellido,"
           " apellido2 AS segundo_apellido, nombre1 AS primer_nombre, nombre2 AS segundo_nombre FROM rh_empleado";
    // The view turns the suite's types into the ones the server reads: the date 2024-08-09 becomes
    // the text 20240809, and TRUE becomes 'S'.
    sql << "CREATE VIEW documents AS SELECT empresa AS cod_empr, consecutivo AS cod_docu, empleado AS cod_empl,"
           " CAST('RRHH' AS VARCHAR(20)) AS detalle, carpeta AS node, archivo AS child,"
           " to_char(fecha, 'YYYYMMDD') AS filed_on, tipo AS tipo_documento,"
           " CASE WHEN reservado THEN 'S' ELSE 'N' END AS confidencial, ruta AS ruta_archivo, ext AS extension"
           " FROM rh_archivo";
    // The new user is not used afterwards, as served() signs on as imp. What matters is that the
    // command succeeds with views in place of the tables. The password goes in through the
    // environment.
    const ProgramOutput add = runCaptured({APPSERVER_BINARY, "user", "add", "visor", "--company", "7", "--config",
                                           (server_.dir() / "appserver.json").string()},
                                          {{"APPSERVER_PASSWORD", "clave"}});
    EXPECT_EQ(add.status, 0) << add.err;
    const json rows = served();
    ASSERT_EQ(rows.size(), 1u);
    // The text date comes out with dashes again and the number as a plain 80123456, so a client
    // sees the same shape of row as from the server's own tables.
    EXPECT_EQ(rows[0], json::parse(R"(["RRHH",1,80123456,"Núñez",null,"Inés",null,"a","uno.pdf","2024-08-09",
                                      "CONTRATO","S","Empleados\\1\\uno.pdf",1])"));
}

}  // namespace
