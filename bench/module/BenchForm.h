#pragma once
// What the module's benchmark programs share: the sign-on taken from their
// command line (HOST:PORT USER FROM TO, the password in DARE_PASSWORD) and
// the generation form made and shown as the load entry makes it, with the
// range's dates in its edits.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DArEvura.h"
#include "UGnGpiob.h"
#include "core/DateTime.h"
#include "core/Text.h"
#include "gui/Application.h"
#include "hostforms/Ugnproce.h"

namespace bench {

inline core::DateTime Ymd(const std::wstring& text) {
  return core::EncodeDate(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)),
                          std::stoi(text.substr(6, 2)));
}

// The form, or null after printing the usage when the arguments are short.
inline TFrmGnGpiob* SignedOnForm(int argc, wchar_t** argv, const char* program) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s HOST:PORT USER FROM TO (password in DARE_PASSWORD)\n", program);
    return nullptr;
  }
  const char* password = std::getenv("DARE_PASSWORD");
  gStProtocolo = L"HTTP";
  gStParSrv = argv[1];
  gStParUsu = argv[2];
  gStParPas = password ? core::FromUtf8(password) : L"";
  gStCodiEmpr = L"1";
  module::CrearFormas();
  TFrmGnGpiob& form = *FrmGnGpiob;
  form.Show();
  gui::GetApplication().ProcessMessages();
  return &form;
}

inline void PutRange(TFrmGnGpiob& form, wchar_t** argv) {
  form.EdtFecInic.SetText(core::DateToStr(Ymd(argv[3])));
  form.EdtFecFina.SetText(core::DateToStr(Ymd(argv[4])));
}

}  // namespace bench
