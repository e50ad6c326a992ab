// What the run names about a line that will not read back as its values,
// with the system's real ANSI conversion (code page 1252 in the test prefix).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnsiText.h"
#include "LineCheck.h"
#include "core/Text.h"

namespace {

using module::CheckLine;
using module::LineValue;

TEST(LineCheck, NamesEachValueAndWhatIsWrongWithIt) {
  ASSERT_EQ(module::AnsiCodePage(), 1252u);
  struct Case {
    std::wstring text, separator;
    std::vector<std::wstring> problems;  // each flag's text starts with one of these, in order
  } cases[] = {
      {L"Núñez Peña Óscar € ¿ß", L";", {}},
      {L"Díaz;Vélez", L";", {L"contiene el separador \";\""}},
      {L"Díaz;Vélez", L",", {}},
      {L"Coma,Punto", L",", {L"contiene el separador \",\""}},
      {L"Tab\tDentro", L"\t", {L"contiene el separador tabulador"}},
      {L"Tab\tDentro", L"", {}},
      {L"Ana\r\nMaría", L";", {L"contiene un salto de línea"}},
      {L"Ana\nMaría", L";", {L"contiene un salto de línea"}},
      {L"Nguyễn",
       L";",
       {L"tiene caracteres que la página de códigos 1252 no puede guardar (U+1EC5)"}},
      // "Best fit" writes a close letter without a word: still a loss.
      {L"Pāla",
       L";",
       {L"tiene caracteres que la página de códigos 1252 no puede guardar (U+0101)"}},
      {L"Foto😀😀.jpg",
       L";",
       {L"tiene caracteres que la página de códigos 1252 no puede guardar (U+1F600)"}},
      {L"Trần;Lê\r\n",
       L";",
       {L"contiene el separador", L"contiene un salto de línea",
        L"tiene caracteres que la página de códigos 1252 no puede guardar (U+1EA7)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::ToUtf8(c.text) + " / " + core::ToUtf8(c.separator));
    auto flags =
        CheckLine({{1, L"DETALLE", L"bien"}, {4, L"Primer Apellido", c.text}}, c.separator);
    ASSERT_EQ(flags.size(), c.problems.size());
    for (size_t i = 0; i < flags.size(); ++i) {
      EXPECT_EQ(flags[i].position, 4);
      EXPECT_EQ(flags[i].column, L"Primer Apellido");
      EXPECT_EQ(flags[i].problem.rfind(c.problems[i], 0), 0u) << core::ToUtf8(flags[i].problem);
    }
  }
}

TEST(LineCheck, SaysHowALossyValueIsWritten) {
  auto flags = CheckLine({{11, L"RUTA DE ARCHIVO", L"E:\\Foto😀.jpg"}}, L";");
  ASSERT_EQ(flags.size(), 1u);
  const std::wstring written = module::FromAnsi(module::ToAnsi(L"E:\\Foto😀.jpg"));
  EXPECT_NE(written, L"E:\\Foto😀.jpg");
  EXPECT_NE(flags[0].problem.find(L"; se escribe \"" + written + L"\""), std::wstring::npos);
}

}  // namespace
