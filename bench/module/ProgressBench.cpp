// The progress window's own cost per item, as the integration run drives
// it (an item name, then the end of the item), with the generation form
// shown beside it: the part of a row's time that is drawing.
// Usage: progress_bench [ITEMS]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "DArEvura.h"
#include "UGnGpiob.h"
#include "UINFOP50.h"
#include "gui/Application.h"
#include "hostforms/Ugnproce.h"

int wmain(int argc, wchar_t** argv) {
  const int items = argc > 1 ? std::stoi(argv[1]) : 2000;
  gStCodiEmpr = L"1";  // the base form wants a company; nothing here talks to a server
  module::CrearFormas();
  TFrmGnGpiob& form = *FrmGnGpiob;
  form.Show();
  gui::GetApplication().ProcessMessages();
  TFrmInfoP50& progress = form.Add<TFrmInfoP50>();
  progress.Inicializar(items, true);
  progress.MensajeDelProceso(L"Procesando información de Interface");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < items; ++i) {
    progress.NombreItemActual(L"Nombre " + std::to_wstring(i) + L" Apellido");
    progress.ItemActualTerminado();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  progress.Finalizar();
  std::printf("items %d ms_per_item %.3f\n", items, ms / items);
  form.Free(progress);
  module::Unload();
  return 0;
}
