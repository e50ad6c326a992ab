#pragma once
#include <soci/soci.h>

#include <functional>
#include <optional>
#include <string>

namespace appserver {

// One row of the index provider: a document joined with its employee
// (IndexRowCursor reads them).
struct IndexRow {
    std::string detalle;
    int tipoIdentificacion = 0;
    std::optional<double> identificacion;
    std::optional<std::string> primerApellido, segundoApellido, primerNombre, segundoNombre;
    std::optional<std::string> node, child;
    std::string filedOn;  // yyyymmdd
    std::optional<std::string> tipoDocumento;
    std::string confidencial;
    std::optional<std::string> rutaArchivo;
    int extension = 0;
};

class DocumentStore {
public:
    explicit DocumentStore(soci::session& sql) : sql_(sql) {}

    void forEachEmployee(int company, const std::function<void(int codEmpr, int codEmpl)>& onRow);

    // The employee an imported row names, added when the company has none
    // like it: the same identification type and number, or, for a row
    // without a number, the same type and names. Its names become the row's.
    int employeeFor(int company, const IndexRow& row);
    // Adds the document, or updates the one stored in the same file (the
    // company, NODE and CHILD); true when it was added.
    bool putDocument(int company, int employee, const IndexRow& row);

private:
    soci::session& sql_;
};

}  // namespace appserver
