#include "DocumentStore.h"

namespace appserver {

namespace {

struct NullableText {
    std::string value;
    soci::indicator ind = soci::i_null;
    void copyTo(std::optional<std::string>& out) const {
        if (ind == soci::i_ok) out = value; else out.reset();
    }
};

}  // namespace

void DocumentStore::forEachIndexRow(int company, const std::string& from, const std::string& to,
                                    const std::function<void(const IndexRow&)>& onRow) {
    IndexRow row;
    double identificacion = 0;
    soci::indicator identificacionInd = soci::i_null;
    NullableText pa, sa, pn, sn, node, child, tipo, ruta;
    soci::statement st = (sql_.prepare <<
        "SELECT d.detalle, e.tipo_iden, e.identificacion, e.primer_apellido, e.segundo_apellido,"
        " e.primer_nombre, e.segundo_nombre, d.node, d.child, d.filed_on, d.tipo_documento,"
        " d.confidencial, d.ruta_archivo, d.extension"
        " FROM documents d JOIN bi_emple e ON e.cod_empr = d.cod_empr AND e.cod_empl = d.cod_empl"
        " WHERE d.cod_empr = :c AND d.filed_on >= :f AND d.filed_on <= :t"
        " ORDER BY d.filed_on, d.cod_docu",
        soci::use(company), soci::use(from), soci::use(to),
        soci::into(row.detalle), soci::into(row.tipoIdentificacion),
        soci::into(identificacion, identificacionInd), soci::into(pa.value, pa.ind),
        soci::into(sa.value, sa.ind), soci::into(pn.value, pn.ind), soci::into(sn.value, sn.ind),
        soci::into(node.value, node.ind), soci::into(child.value, child.ind), soci::into(row.filedOn),
        soci::into(tipo.value, tipo.ind), soci::into(row.confidencial), soci::into(ruta.value, ruta.ind),
        soci::into(row.extension));
    st.execute();
    while (st.fetch()) {
        if (identificacionInd == soci::i_ok) row.identificacion = identificacion; else row.identificacion.reset();
        pa.copyTo(row.primerApellido);
        sa.copyTo(row.segundoApellido);
        pn.copyTo(row.primerNombre);
        sn.copyTo(row.segundoNombre);
        node.copyTo(row.node);
        child.copyTo(row.child);
        tipo.copyTo(row.tipoDocumento);
        ruta.copyTo(row.rutaArchivo);
        onRow(row);
    }
}

void DocumentStore::forEachEmployee(int company, const std::function<void(int, int)>& onRow) {
    int codEmpr = 0, codEmpl = 0;
    soci::statement st = (sql_.prepare << "SELECT cod_empr, cod_empl FROM bi_emple WHERE cod_empr = :c ORDER BY cod_empl",
                          soci::use(company), soci::into(codEmpr), soci::into(codEmpl));
    st.execute();
    while (st.fetch()) onRow(codEmpr, codEmpl);
}

}  // namespace appserver
