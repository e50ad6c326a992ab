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

private:
    soci::session& sql_;
};

}  // namespace appserver
