#include "DocumentStore.h"

namespace appserver {

void DocumentStore::forEachEmployee(int company, const std::function<void(int, int)>& onRow) {
    int codEmpr = 0, codEmpl = 0;
    soci::statement st =
        (sql_.prepare << "SELECT cod_empr, cod_empl FROM bi_emple WHERE cod_empr = :c ORDER BY cod_empl",
         soci::use(company), soci::into(codEmpr), soci::into(codEmpl));
    st.execute();
    while (st.fetch()) onRow(codEmpr, codEmpl);
}

}  // namespace appserver
