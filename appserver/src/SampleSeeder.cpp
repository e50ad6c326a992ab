/*
 * Fills the database and the storage folders with invented data for two companies. For each one,
 * employees and then their documents are built in memory, written as rows in one transaction, and
 * only then, if asked, written as files. One generator with a fixed seed passes through both
 * companies, so the order of the draws shapes the data. Irregular values, such as null numbers and
 * padded text, depend on the row's index instead and fall at known positions. A new run replaces
 * the rows and folders of the run before.
 */
#include "SampleSeeder.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CompanyStore.h"

namespace appserver {
namespace fs = std::filesystem;

namespace {

constexpr std::array firstNames{"José",   "María",  "Andrés", "Lucía",  "Sofía",     "Martín",  "Begoña",
                                "Ramón",  "Inés",   "Óscar",  "Julián", "Valentina", "Camilo",  "Mónica",
                                "Héctor", "Ángela", "Iñaki",  "Nuria",  "Tomás",     "Verónica"};
constexpr std::array surnames{"Núñez",     "Peña",    "Muñoz",    "Ibáñez",  "Gómez", "Rodríguez",
                              "Fernández", "López",   "Martínez", "Sánchez", "Pérez", "García",
                              "Castañeda", "Ordóñez", "Álvarez",  "Jiménez", "Díaz",  "Ramírez",
                              "Suárez",    "Toro",    "Londoño",  "Cañas"};
// Runs parallel to folders: one index picks both the type and its folder, so the two lists must
// keep the same length and order. makeDocuments also tests positions 3 and 5 by number.
constexpr std::array documentTypes{"HV-CONTRATO",         "HV-CEDULA",           "HV-CERTIFICADO-LABORAL",
                                   "NOMINA-DESPRENDIBLE", "HV-AFILIACION-SALUD", "HV-EXAMEN-MEDICO"};
constexpr std::array folders{"Contratos", "Identificacion", "Certificados", "Nomina", "Afiliaciones", "Salud"};
constexpr std::array extensions{".pdf", ".tif", ".jpg"};

struct Employee {
    int code = 0;
    int tipo = 1;
    // Empty becomes NULL in the table, not zero; segundoNombre works the same way.
    std::optional<double> identificacion;
    std::string primerApellido, segundoApellido, primerNombre;
    std::optional<std::string> segundoNombre;
    std::string node;  // the folder of the employee's documents
};

struct Document {
    int code = 0, employee = 0;
    std::string detalle, node, child, filedOn, tipo, confidencial, ruta;
    int extension = 1;
};

// The source of all randomness here. Adding, removing or reordering a draw changes each value
// drawn after it, in the second company too.
class Generator {
public:
    std::string guid() {
        std::uniform_int_distribution<int> hex(0, 15);
        std::string g;
        for (int i = 0; i < 32; ++i) {
            // Dashes go before digits 8, 12, 16 and 20, which gives the 8-4-4-4-12 grouping, 36
            // characters in all.
            if (i == 8 || i == 12 || i == 16 || i == 20) g.push_back('-');
            g.push_back("0123456789ABCDEF"[hex(rng_)]);
        }
        return g;
    }
    // Gives 0 to n - 1, so n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_{20240101};
};

// Turns a day counted from zero into a 2024 date by taking off whole months while they fit. Day 59
// loses January's 31, and the 28 left is less than February's 29, so it gives 20240229; day 60
// gives 20240301. The day must be within 0 to 365, or the loop would run past December.
std::string ymd(int dayOfYear2024) {
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    while (dayOfYear2024 >= days[month]) dayOfYear2024 -= days[month++];
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "2024%02d%02d", month + 1, dayOfYear2024 + 1);
    return buffer;
}

// Every tenth employee has no identification number; every seventh has his
// first surname stored padded with blanks, as old records often are.
std::vector<Employee> makeEmployees(Generator& gen, int count, int firstCode) {
    std::vector<Employee> out;
    for (int i = 0; i < count; ++i) {
        Employee e;
        e.code = firstCode + i;
        e.tipo = 1 + i % 4;
        // Index 3 gets no number, index 1 gets 1010007919 and index 5 the 15-digit
        // 100000000000005. Where both rules meet, as at index 23, the missing number wins. A
        // double still holds whole numbers of this size exactly.
        if (i % 10 != 3) e.identificacion = (i % 9 == 5) ? 100000000000000.0 + i : 1010000000.0 + 7919.0 * i;
        e.primerNombre = firstNames[gen.below(firstNames.size())];
        e.primerApellido = surnames[gen.below(surnames.size())];
        e.segundoApellido = surnames[gen.below(surnames.size())];
        if (i % 3 != 0) e.segundoNombre = firstNames[gen.below(firstNames.size())];
        if (i % 7 == 2) e.primerApellido = "  " + e.primerApellido + "   ";
        e.node = gen.guid();
        out.push_back(std::move(e));
    }
    return out;
}

// Employees must not be empty when count is above zero, since the index is taken modulo their
// number.
std::vector<Document> makeDocuments(Generator& gen, const std::vector<Employee>& employees, int count) {
    std::vector<Document> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Documents are dealt out in turn: 200 over 60 employees gives the first 20 four each and
        // the others three.
        const Employee& e = employees[i % employees.size()];
        Document d;
        d.code = i + 1;
        d.employee = e.code;
        const int type = gen.below(documentTypes.size());
        d.detalle = (i % 11 == 4) ? "RRHH      " : "RRHH";
        d.node = e.node;
        d.child = gen.guid();
        // Spreads the filing dates evenly over the leap year in ascending order: five documents
        // fall on days 0, 73, 146, 219 and 292. As i stays below count, the result never passes
        // 365. The product is taken as long long because i * 366 would overflow an int at some 5.9
        // million documents.
        d.filedOn = ymd(static_cast<int>(static_cast<long long>(i) * 366 / std::max(count, 1)));
        d.tipo = documentTypes[type];
        // Payslips (3) and medical examinations (5) are the confidential types.
        d.confidencial = (type == 3 || type == 5) ? "S" : "N";
        d.extension = 1 + gen.below(extensions.size());
        // The stored extension counts from 1, hence the - 1 here: 1 is ".pdf". The path uses
        // backslashes and is only stored as text; writeFiles does not use it.
        d.ruta = std::string("Empleados\\") + std::to_string(e.code) + "\\" + folders[type] + "\\" + d.child +
                 extensions[d.extension - 1];
        if (i % 13 == 6) d.ruta += "  ";
        out.push_back(std::move(d));
    }
    return out;
}

void insertEmployees(soci::session& sql, int company, const std::vector<Employee>& employees) {
    for (const Employee& e : employees) {
        // The indicator decides whether NULL is stored, and the 0 or empty text beneath it is then
        // ignored. These locals must outlive the statement below, which binds them by reference.
        double id = e.identificacion.value_or(0);
        soci::indicator idInd = e.identificacion ? soci::i_ok : soci::i_null;
        std::string segundo = e.segundoNombre.value_or("");
        soci::indicator segundoInd = e.segundoNombre ? soci::i_ok : soci::i_null;
        sql << "INSERT INTO bi_emple (cod_empr, cod_empl, tipo_iden, identificacion, primer_apellido,"
               " segundo_apellido, primer_nombre, segundo_nombre) VALUES (:a, :b, :c, :d, :e, :f, :g, :h)",
            soci::use(company), soci::use(e.code), soci::use(e.tipo), soci::use(id, idInd), soci::use(e.primerApellido),
            soci::use(e.segundoApellido), soci::use(e.primerNombre), soci::use(segundo, segundoInd);
    }
}

// Inserted in batches of bound vectors: one round trip per thousand rows.
void insertDocuments(soci::session& sql, int company, const std::vector<Document>& documents) {
    // With 2500 documents the batches start at 0, 1000 and 2000, the last holding 500. Without
    // documents nothing is executed.
    constexpr std::size_t batch = 1000;
    for (std::size_t start = 0; start < documents.size(); start += batch) {
        const std::size_t end = std::min(documents.size(), start + batch);
        // One vector per column, matched by position. Each must get exactly one value per
        // document, because SOCI refuses bound vectors of different sizes.
        std::vector<int> empr, code, empl, ext;
        std::vector<std::string> detalle, node, child, filed, tipo, conf, ruta;
        for (std::size_t i = start; i < end; ++i) {
            const Document& d = documents[i];
            empr.push_back(company);
            code.push_back(d.code);
            empl.push_back(d.employee);
            ext.push_back(d.extension);
            detalle.push_back(d.detalle);
            node.push_back(d.node);
            child.push_back(d.child);
            filed.push_back(d.filedOn);
            tipo.push_back(d.tipo);
            conf.push_back(d.confidencial);
            ruta.push_back(d.ruta);
        }
        sql << "INSERT INTO documents (cod_empr, cod_docu, cod_empl, detalle, node, child, filed_on,"
               " tipo_documento, confidencial, ruta_archivo, extension)"
               " VALUES (:a, :b, :c, :d, :e, :f, :g, :h, :i, :j, :k)",
            soci::use(empr), soci::use(code), soci::use(empl), soci::use(detalle), soci::use(node), soci::use(child),
            soci::use(filed), soci::use(tipo), soci::use(conf), soci::use(ruta), soci::use(ext);
    }
}

void writeFiles(const fs::path& root, const std::vector<Document>& documents) {
    for (const Document& d : documents) {
        // On disk a document is found by node and child, with no extension: the employee's folder,
        // then the document's own identifier.
        const fs::path folder = root / d.node;
        fs::create_directories(folder);
        std::ofstream out(folder / d.child, std::ios::binary);
        out << "Documento " << d.code << " del empleado " << d.employee << ", " << d.tipo << ", archivado el "
            << d.filedOn << ".\n";
        // Tested once after the writing, which also catches a failed open, since the stream keeps
        // its failed state.
        if (!out) throw std::runtime_error("No se pudo escribir el documento " + (folder / d.child).string());
    }
}

int seedCompany(soci::session& sql, Generator& gen, const Company& company, int employeeCount, int documentCount,
                bool files) {
    const auto employees = makeEmployees(gen, employeeCount, 1001);
    const auto documents = makeDocuments(gen, employees, documentCount);
    {
        // Leaving this block by an exception rolls everything back, so the company keeps its
        // former rows.
        soci::transaction tr(sql);
        CompanyStore(sql).add(company);
        // Codes start again at 1 for documents and 1001 for employees on each run, so the
        // company's old rows must go before the new ones come in.
        sql << "DELETE FROM documents WHERE cod_empr = :c", soci::use(company.code);
        sql << "DELETE FROM bi_emple WHERE cod_empr = :c", soci::use(company.code);
        insertEmployees(sql, company.code, employees);
        insertDocuments(sql, company.code, documents);
        tr.commit();
    }
    // Comes after the commit, so a failed insert leaves the old files in place. The whole tree
    // under the storage root is deleted, even when no files are to be written; it must hold
    // nothing but sample data.
    fs::remove_all(company.storageRoot);
    fs::create_directories(company.storageRoot);
    if (files) writeFiles(company.storageRoot, documents);
    return static_cast<int>(employees.size());
}

}  // namespace

SeedSummary SampleSeeder::run() {
    Generator gen;
    SeedSummary s;
    const Company one{1, "Empresa Uno S.A.", "D:\\Docs\\Empresa1", options_.storage / "empresa1"};
    const Company two{2, "Compañía Dos Ltda.", "\\\\docs\\rrhh\\empresa2", options_.storage / "empresa2"};
    s.documents1 = options_.documents;
    // One employee per document, up to 60 and at least one: 25 documents give 25 employees, 200
    // give 60, and none still gives one.
    s.employees1 =
        seedCompany(sql_, gen, one, std::min(60, std::max(options_.documents, 1)), s.documents1, options_.writeFiles);
    s.documents2 = 5;
    // Three employees share five documents, two each for the first two. Their codes repeat those
    // of the first company, so only cod_empr tells the rows apart.
    s.employees2 = seedCompany(sql_, gen, two, 3, s.documents2, options_.writeFiles);
    // Fresh statistics after a bulk load: without them PostgreSQL plans the
    // index query as if the tables were empty (a scan of every employee per
    // document, several times slower).
    sql_ << "ANALYZE";
    return s;
}

}  // namespace appserver
