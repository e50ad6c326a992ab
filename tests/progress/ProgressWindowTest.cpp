// The progress window as its caller drives it, with real windows: the bar
// colour over a run, counters and times from a clock the test sets, the stop
// request clicked while the caller's loop runs, the error line, the compact
// view, and the errors of a count that is no count.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UINFOP50.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "testsupport/Pixels.h"
#include "testsupport/Windows.h"

namespace {

constexpr COLORREF kLime = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class ProgressWindow : public ::testing::Test {
protected:
  // The window reads this clock through the lambda whenever it needs the time, so a test moves
  // time by changing now. The order of the members matters: now and owner must exist before window
  // is made, and now outlives owner, which frees the window.
  core::DateTime now = core::EncodeDate(2024, 3, 5) + core::EncodeTime(9, 0, 0, 0);
  core::Component owner{nullptr};
  TFrmInfoP50& window = owner.Add<TFrmInfoP50>([this] { return now; });

  void Advance(int hours, int minutes, int seconds, int ms) {
    // A DateTime counts days, so the span is turned into seconds and divided by the 86400 seconds
    // of a day; 12 hours add 0.5.
    now += ((hours * 60.0 + minutes) * 60.0 + seconds + ms / 1000.0) / 86400.0;
  }
  // One whole item as the caller reports it, start and then end. The clock stands still meanwhile,
  // so it suits tests that look at the bar and the counter, not at times.
  void Item(const std::wstring& name) {
    window.NombreItemActual(name);
    window.ItemActualTerminado();
  }
  COLORREF Bar() const { return window.GBarraDeAvance.ForeColor(); }
};

struct ColourCase {
  int count;
  // Keep the item numbers ascending: the test walks the list once alongside the run, and an entry
  // out of order would never be reached.
  std::vector<std::pair<int, COLORREF>> afterItem;  // item number, bar colour once it ended
};

// The values fit a step of 510 / count. While progress is at most half the count the step is added
// to red, after that it is taken from green. With 3 items the step is 170: red becomes 170, then
// green falls to 85, and then to 0 because it cannot go below. With 1 item the only step is
// already past half, so green drops to 0 and red never rises. Fractions are cut, so 127.5 shows as
// 127.
const ColourCase kColours[] = {
    {1, {{1, RGB(0, 0, 0)}}},
    {2, {{1, RGB(255, 255, 0)}, {2, RGB(255, 0, 0)}}},
    {3, {{1, RGB(170, 255, 0)}, {2, RGB(170, 85, 0)}, {3, RGB(170, 0, 0)}}},
    {4, {{1, RGB(127, 255, 0)}, {2, RGB(255, 255, 0)}, {3, RGB(255, 127, 0)}, {4, RGB(255, 0, 0)}}},
    {5,
     {{1, RGB(102, 255, 0)},
      {2, RGB(204, 255, 0)},
      {3, RGB(204, 153, 0)},
      {4, RGB(204, 51, 0)},
      {5, RGB(204, 0, 0)}}},
    {6,
     {{1, RGB(85, 255, 0)},
      {2, RGB(170, 255, 0)},
      {3, RGB(255, 255, 0)},
      {4, RGB(255, 170, 0)},
      {5, RGB(255, 85, 0)},
      {6, RGB(255, 0, 0)}}},
    // Steps of 5.1 added up in double precision stop just short of 255.
    {100,
     {{1, RGB(5, 255, 0)},
      {25, RGB(127, 255, 0)},
      {50, RGB(254, 255, 0)},
      {51, RGB(254, 249, 0)},
      {75, RGB(254, 127, 0)},
      {100, RGB(254, 0, 0)}}},
};

}  // namespace

TEST_F(ProgressWindow, ShowsItsDesignUntilARunBegins) {
  // Asking for the handle makes the window without showing it, so the design can be checked before
  // any run.
  window.Handle();
  EXPECT_EQ(testsupport::TextOf(window.Handle()), L"Información del Proceso");
  EXPECT_EQ(window.ClientWidth(), 507);
  EXPECT_EQ(window.ClientHeight(), 181);
  EXPECT_EQ(window.GetBorderStyle(), gui::BorderStyle::Single);
  EXPECT_FALSE(window.Showing());

  struct Place {
    gui::Control& control;
    int left, top, width, height;
  };
  // Left and top count from the control's own parent, which is why the buttons in the bottom panel
  // have a top of 5 although the panel itself starts at 149.
  const Place places[] = {
      {window.PSuperior, 0, 0, 507, 89},       {window.GBTiempos, 0, 89, 507, 60},
      {window.PInferior, 0, 149, 507, 31},     {window.GBarraDeAvance, 4, 2, 493, 11},
      {window.SBVerDetalles, 194, 5, 95, 25},  {window.BDetenerProceso, 294, 5, 131, 25},
      {window.BSalir, 430, 5, 75, 25},         {window.LNombreItemActual, 8, 8, 331, 13},
      {window.LItemActual, 352, 8, 137, 13},   {window.LUltimoError, 72, 40, 417, 25},
      {window.LUltimoTiempo, 144, 0, 129, 13}, {window.LTiempoTranscurrido, 144, 12, 137, 13},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(testing::Message() << core::ToUtf8(p.control.Name()));
    EXPECT_EQ(p.control.Left(), p.left);
    EXPECT_EQ(p.control.Top(), p.top);
    EXPECT_EQ(p.control.Width(), p.width);
    EXPECT_EQ(p.control.Height(), p.height);
  }
  // Inside the group box the bar panel follows the time panel.
  EXPECT_EQ(window.PSuperior1.Height(), 26);
  EXPECT_EQ(window.PInferior1.Height(), 17);
  EXPECT_EQ(window.PInferior1.Top(), window.PSuperior1.Top() + 26);

  // Until a run fills them, the value labels show their own names. Other tests rely on this to see
  // which labels Inicializar left alone.
  for (gui::Label* value :
       {&window.LNombreItemActual, &window.LItemActual, &window.LMensajeDelProceso,
        &window.LUltimoError, &window.LNumeroDeErroresProducidos, &window.LUltimoTiempo,
        &window.LTiempoTranscurrido})
    EXPECT_EQ(value->Caption(), value->Name());
  EXPECT_EQ(window.LErrores.Caption(), L"Número de errores producidos:");
  EXPECT_EQ(window.GBTiempos.Caption(), L" Estadísticas ");
  EXPECT_TRUE(window.LItemActual.GetFont().bold);
  EXPECT_EQ(window.LItemActual.GetFont().color, RGB(0, 0, 128));
  EXPECT_EQ(window.LItemActual.GetAlignment(), gui::Alignment::Right);
  EXPECT_TRUE(window.LUltimoError.WordWrap());
  EXPECT_EQ(window.GetFont().name, L"MS Sans Serif");
  for (gui::SpeedButton* button :
       {&window.SBVerDetalles, &window.BDetenerProceso, &window.BSalir}) {
    EXPECT_TRUE(button->Enabled());
    EXPECT_TRUE(button->Flat());
    EXPECT_EQ(button->NumGlyphs(), 2);  // the picture and its greyed twin
    EXPECT_EQ(button->GetGlyph().Width(), 16);
    EXPECT_EQ(button->GetGlyph().Height(), 16);
  }
  EXPECT_FALSE(window.GBarraDeAvance.Border());
  EXPECT_EQ(window.GBarraDeAvance.MaxValue(), 0);
  EXPECT_EQ(window.GBarraDeAvance.PercentDone(), 0);
  EXPECT_EQ(Bar(), kLime);
  // Without a run there is nothing to continue; the answer turns true with Inicializar(..., true).
  EXPECT_FALSE(window.ContinuarProceso());
}

TEST_F(ProgressWindow, BarColourOverARun) {
  for (const ColourCase& c : kColours) {
    SCOPED_TRACE(testing::Message() << c.count << " items");
    // The same window serves all the counts, so each round also checks that a reset brings the bar
    // back from the blue of the finished run to lime.
    window.Inicializar(c.count, true);
    EXPECT_EQ(Bar(), kLime);
    // Index of the next listed item. Long runs list only some items, and the ones between pass
    // unchecked.
    size_t next = 0;
    for (int item = 1; item <= c.count; ++item) {
      Item(L"Empleado");
      if (next < c.afterItem.size() && c.afterItem[next].first == item) {
        EXPECT_EQ(Bar(), c.afterItem[next].second) << "after item " << item;
        ++next;
      }
    }
    EXPECT_EQ(window.GBarraDeAvance.Progress(), c.count);
    EXPECT_EQ(window.GBarraDeAvance.PercentDone(), 100);
    window.Finalizar();
    EXPECT_EQ(Bar(), kBlue);
  }
}

// The counter goes on to 5 while the bar stops at its maximum of 4. Green has reached 0 with the
// fourth item, so the fifth step changes nothing.
TEST_F(ProgressWindow, MoreItemsThanTheCountLeaveTheBarFullAndRed) {
  window.Inicializar(4, true);
  for (int item = 1; item <= 5; ++item) Item(L"Empleado");
  EXPECT_EQ(window.LItemActual.Caption(), L"5 de 4");
  EXPECT_EQ(window.GBarraDeAvance.Progress(), 4);
  EXPECT_EQ(Bar(), RGB(255, 0, 0));
}

TEST_F(ProgressWindow, ProgressSetByTheCallerIsClamped) {
  struct Case {
    int progress, kept, percent;
    COLORREF colour;  // one step from lime with the kept progress
  };
  // With 4 items the step is 127.5, and the kept progress, not the one passed in, picks the colour
  // part. 10 is kept as 4, past half, so green falls to 127; -3 is kept as 0, so red rises to 127.
  // Exactly half, 2 of 4, still counts as the red part.
  const Case cases[] = {
      {10, 4, 100, RGB(0, 127, 0)},
      {-3, 0, 0, RGB(127, 255, 0)},
      {2, 2, 50, RGB(127, 255, 0)},
      {3, 3, 75, RGB(0, 127, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "progress " << c.progress);
    window.Inicializar(4, true);
    window.NombreItemActual(L"Empleado");
    window.EmpleadoActualTerminado(c.progress);
    EXPECT_EQ(window.GBarraDeAvance.Progress(), c.kept);
    EXPECT_EQ(window.GBarraDeAvance.PercentDone(), c.percent);
    EXPECT_EQ(Bar(), c.colour);
  }
}

TEST_F(ProgressWindow, BarColourOnTheScreen) {
  window.Inicializar(2, true);
  Item(L"Empleado");
  HWND bar = window.GBarraDeAvance.Handle();
  // One of two items fills about half of the 493 pixels, so x = 3 lies in the filled part and x =
  // 488 in the empty one.
  EXPECT_EQ(testsupport::PixelAt(bar, 3, 5), RGB(255, 255, 0));
  EXPECT_EQ(testsupport::PixelAt(bar, 488, 5), RGB(255, 255, 255));
  window.Finalizar();
  EXPECT_EQ(testsupport::PixelAt(bar, 3, 5), kBlue);
}

TEST_F(ProgressWindow, CounterAndItemNames) {
  window.Inicializar(120, true);
  EXPECT_EQ(window.LItemActual.Caption(), L"0 de 120");
  EXPECT_EQ(window.LNombreItemActual.Caption(), L"");
  window.NombreItemActual(L"ANA PÉREZ");
  window.NombreItemActual(L"LUIS NÚÑEZ");
  // An empty name clears the label but still counts as an item.
  window.NombreItemActual(L"");
  EXPECT_EQ(window.LItemActual.Caption(), L"3 de 120");
  EXPECT_EQ(window.LNombreItemActual.Caption(), L"");
  window.EmpleadoActual(57, L"NOMBRE");
  EXPECT_EQ(window.LNombreItemActual.Caption(), L"57   NOMBRE");
  EXPECT_EQ(window.LItemActual.Caption(), L"4 de 120");
  // The third argument sets the counter instead of adding 1, and the next item goes on from there,
  // to 51.
  window.EmpleadoActual(1032456789.5L, L"JOSÉ", 50);
  EXPECT_EQ(window.LNombreItemActual.Caption(), L"1032456790   JOSÉ");
  EXPECT_EQ(window.LItemActual.Caption(), L"50 de 120");
  window.NombreItemActual(L"OTRO");
  EXPECT_EQ(window.LItemActual.Caption(), L"51 de 120");
  // A new phase counts from 0 again even without a reset.
  window.Inicializar(3, false);
  window.NombreItemActual(L"FASE DOS");
  EXPECT_EQ(window.LItemActual.Caption(), L"1 de 3");
}

// A label's window answers its current text at every item, though its
// repaint waits for the next frame; the text the system keeps for it follows
// by the end of the run.
TEST_F(ProgressWindow, LabelWindowsAnswerTheCurrentTextAtEveryItem) {
  window.Inicializar(500, true);
  for (int i = 1; i <= 500; ++i) {
    const std::wstring name = L"EMPLEADO " + std::to_wstring(i);
    Item(name);
    // ASSERT, so that a broken label stops the test at its first item instead of failing up to 500
    // times.
    ASSERT_EQ(testsupport::TextOf(window.LNombreItemActual.Handle()), name);
    ASSERT_EQ(testsupport::TextOf(window.LItemActual.Handle()), std::to_wstring(i) + L" de 500");
  }
  window.Finalizar();
  wchar_t kept[64] = {};
  // InternalGetWindowText reads the system's own copy and sends the window no message, so the
  // window cannot answer for it with newer text.
  InternalGetWindowText(window.LNombreItemActual.Handle(), kept, 64);
  EXPECT_STREQ(kept, L"EMPLEADO 500");
  InternalGetWindowText(window.LMensajeDelProceso.Handle(), kept, 64);
  EXPECT_STREQ(kept, L"PROCESO TERMINADO");
}

// The run's start is stamped by its first item, not by Inicializar; a later
// phase started without a reset keeps it.
TEST_F(ProgressWindow, TimesFollowTheClock) {
  now = core::EncodeDate(2024, 3, 5) + core::EncodeTime(23, 59, 50, 0);
  window.Inicializar(3, true);
  EXPECT_EQ(window.LUltimoTiempo.Caption(), L"00m:00s:00ms");
  EXPECT_EQ(window.LTiempoTranscurrido.Caption(), L"0h:00m:00s");

  struct Step {
    const char* what;
    int hours, minutes, seconds, ms;  // time the item takes
    const wchar_t* item;
    const wchar_t* elapsed;
  };
  Advance(0, 0, 10, 0);  // past midnight before the first item starts
  // Elapsed time adds up from the start of the first item, so the 10 seconds before it do not
  // count: 7.045 s, then 727.050 s (12m:07s), then 4390.050 s (1h:13m:10s). The last item took
  // over an hour, yet its own time shows only 1m:3s.
  const Step steps[] = {
      {"first item", 0, 0, 7, 45, L"0m:7s:45ms", L"0h:00m:07s"},
      {"second item", 0, 12, 0, 5, L"12m:0s:5ms", L"0h:12m:07s"},
      {"61 minutes", 1, 1, 3, 0, L"1m:3s:0ms", L"1h:13m:10s"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    window.NombreItemActual(L"Empleado");
    Advance(s.hours, s.minutes, s.seconds, s.ms);
    window.ItemActualTerminado();
    EXPECT_EQ(window.LUltimoTiempo.Caption(), s.item);
    EXPECT_EQ(window.LTiempoTranscurrido.Caption(), s.elapsed);
  }

  window.Inicializar(1, false);
  // Without a reset the time of the previous phase's last item stays until a new item ends.
  EXPECT_EQ(window.LUltimoTiempo.Caption(), L"1m:3s:0ms");
  window.NombreItemActual(L"Empleado");
  Advance(24, 0, 2, 0);  // a run longer than a day counts its hours again from 0
  window.ItemActualTerminado();
  EXPECT_EQ(window.LUltimoTiempo.Caption(), L"0m:2s:0ms");
  EXPECT_EQ(window.LTiempoTranscurrido.Caption(), L"1h:13m:12s");
  Advance(0, 0, 3, 0);
  // Finalizar reads the clock once more, so the 3 seconds after the last item enter the elapsed
  // time but not the item time.
  window.Finalizar();
  EXPECT_EQ(window.LTiempoTranscurrido.Caption(), L"1h:13m:15s");
  EXPECT_EQ(window.LUltimoTiempo.Caption(), L"0m:2s:0ms");
  EXPECT_EQ(window.LMensajeDelProceso.Caption(), L"PROCESO TERMINADO");
}

TEST_F(ProgressWindow, StopClickedDuringTheCallersLoop) {
  window.Inicializar(5, true);
  window.MensajeDelProceso(L"Copiando documentos");
  EXPECT_FALSE(window.BSalir.Enabled());
  int leftAt = 0;
  for (int item = 1; item <= 5 && !leftAt; ++item) {
    window.NombreItemActual(L"Empleado " + std::to_wstring(item));
    // Asked right after the item starts, as a caller would. The first false comes at item 3, and
    // leftAt then ends the loop once that item is closed.
    if (!window.ContinuarProceso()) leftAt = item;
    // While item 2 is being worked on the user clicks; the click waits in
    // the queue until the next item starts.
    if (item == 2) PostMessageW(window.BDetenerProceso.Handle(), BM_CLICK, 0, 0);
    // For item 2 the click has just been queued and not handled, so the answer is still true; from
    // item 3 on it is false.
    EXPECT_EQ(window.ContinuarProceso(), item < 3);
    window.ItemActualTerminado();
  }
  EXPECT_EQ(leftAt, 3);
  EXPECT_EQ(window.LMensajeDelProceso.Caption(), L"DETENIENDO EL PROCESO...");
  EXPECT_TRUE(window.BDetenerProceso.Enabled());
  // The button stays enabled after a stop, and a second click changes nothing. Neither a later
  // message nor Finalizar may replace the stopping text.
  EXPECT_TRUE(testsupport::Click(window.BDetenerProceso.Handle()));
  window.MensajeDelProceso(L"Otro mensaje");
  window.Finalizar();
  EXPECT_EQ(window.LMensajeDelProceso.Caption(), L"DETENIENDO EL PROCESO...");
  EXPECT_FALSE(window.BDetenerProceso.Enabled());
  EXPECT_TRUE(window.BSalir.Enabled());

  // Only a new run with a reset is checked here to take back the stop request and let messages
  // through again.
  window.Inicializar(2, true);
  EXPECT_TRUE(window.ContinuarProceso());
  EXPECT_EQ(window.LMensajeDelProceso.Caption(), L"");
  window.MensajeDelProceso(L"Fase dos");
  EXPECT_EQ(window.LMensajeDelProceso.Caption(), L"Fase dos");
}

TEST_F(ProgressWindow, ResetFalseOnAFreshWindowKeepsTheDesignCaptions) {
  window.Inicializar(3, false);
  EXPECT_TRUE(window.Showing());
  RECT r;
  GetWindowRect(window.Handle(), &r);  // centred on the screen
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2);
  // The counter and the item name are set with or without a reset; the five labels below are
  // touched only by a reset, and so keep their design captions.
  EXPECT_EQ(window.LItemActual.Caption(), L"0 de 3");
  EXPECT_EQ(window.LNombreItemActual.Caption(), L"");
  for (gui::Label* kept :
       {&window.LMensajeDelProceso, &window.LUltimoError, &window.LNumeroDeErroresProducidos,
        &window.LUltimoTiempo, &window.LTiempoTranscurrido})
    EXPECT_EQ(kept->Caption(), kept->Name());
  // On a window that never had a reset the message is not taken and Salir stays enabled, unlike in
  // a run begun with true.
  window.MensajeDelProceso(L"No se ve");
  EXPECT_EQ(window.LMensajeDelProceso.Caption(), L"LMensajeDelProceso");
  EXPECT_TRUE(window.BSalir.Enabled());
}

TEST_F(ProgressWindow, LastErrorAndErrorCount) {
  window.Inicializar(3, true);
  EXPECT_EQ(window.LNumeroDeErroresProducidos.Caption(), L"0");
  EXPECT_EQ(window.LUltimoError.Caption(), L"");
  struct Step {
    const wchar_t* item;  // null: no new item
    const wchar_t* error;
    const wchar_t* line;
    const wchar_t* count;
  };
  // The line joins the current item's name, ": " and the error, so an error before the first item
  // starts with the colon. An empty error clears the line and is not counted, which keeps the
  // third step at 2.
  const Step steps[] = {
      {nullptr, L"Sin conexión", L": Sin conexión", L"1"},
      {L"ANA PÉREZ", L"No existe el archivo", L"ANA PÉREZ: No existe el archivo", L"2"},
      {nullptr, L"", L"", L"2"},
      {L"LUIS", L"Ruta no válida", L"LUIS: Ruta no válida", L"3"},
  };
  for (const Step& s : steps) {
    if (s.item) window.NombreItemActual(s.item);
    window.UltimoError(s.error);
    EXPECT_EQ(window.LUltimoError.Caption(), s.line);
    EXPECT_EQ(window.LNumeroDeErroresProducidos.Caption(), s.count);
  }
  window.Inicializar(3, false);
  EXPECT_EQ(window.LNumeroDeErroresProducidos.Caption(), L"3");
  window.Inicializar(3, true);
  EXPECT_EQ(window.LNumeroDeErroresProducidos.Caption(), L"0");
}

TEST_F(ProgressWindow, VerDetallesTwiceRestoresTheWindow) {
  window.Inicializar(3, true);
  const int height = window.Height();
  ASSERT_TRUE(testsupport::Click(window.SBVerDetalles.Handle()));
  // 115 is the sum of the two hidden panels: 89 for the upper one and 26 for the time panel in the
  // group box. The box loses only its own 26, from 60 to 34.
  EXPECT_EQ(window.Height(), height - 115);
  EXPECT_EQ(window.GBTiempos.Height(), 34);
  EXPECT_FALSE(window.PSuperior.Visible());
  EXPECT_FALSE(window.PSuperior1.Visible());
  // Checked on the real window too, as Visible alone tells only what the control believes.
  EXPECT_FALSE(IsWindowVisible(window.PSuperior.Handle()));
  EXPECT_EQ(window.GBTiempos.Top(), 0);
  EXPECT_EQ(window.PInferior.Top(), 34);
  EXPECT_TRUE(IsWindowVisible(window.GBarraDeAvance.Handle()));

  ASSERT_TRUE(testsupport::Click(window.SBVerDetalles.Handle()));
  EXPECT_EQ(window.Height(), height);
  EXPECT_EQ(window.ClientHeight(), 181);
  EXPECT_EQ(window.GBTiempos.Height(), 60);
  EXPECT_TRUE(window.PSuperior.Visible());
  EXPECT_TRUE(window.PSuperior1.Visible());
  EXPECT_EQ(window.GBTiempos.Top(), 89);
  EXPECT_EQ(window.PInferior.Top(), 149);
  EXPECT_EQ(window.PInferior1.Top(), window.PSuperior1.Top() + 26);
}

TEST_F(ProgressWindow, SalirHidesTheEndedWindow) {
  window.Inicializar(1, true);
  EXPECT_FALSE(testsupport::Click(window.BSalir.Handle()));  // disabled while running
  Item(L"Empleado");
  window.Finalizar();
  // Salir only hides the window. The object and its controls stay with the owner, so the next
  // Inicializar can show it again.
  ASSERT_TRUE(testsupport::Click(window.BSalir.Handle()));
  EXPECT_FALSE(window.Showing());
  window.Inicializar(1, true);
  EXPECT_TRUE(window.Showing());
}

TEST_F(ProgressWindow, ZeroCountFailsAfterResettingAndBeforeShowing) {
  window.Inicializar(4, true);
  Item(L"Empleado");
  Item(L"Empleado");
  window.UltimoError(L"Falla");
  // Hidden first, or the last check could not tell whether the failed call had shown the window.
  window.Close();
  // Two of 4 items leave the bar yellow, so finding lime later proves that the failing call reset
  // it.
  ASSERT_NE(Bar(), kLime);
  try {
    window.Inicializar(0, true);
    FAIL() << "no error";
  } catch (const core::EZeroDivide& e) {
    EXPECT_EQ(e.Message(), L"División de punto flotante por cero");
  }
  EXPECT_EQ(window.LItemActual.Caption(), L"0 de 0");
  EXPECT_EQ(window.LNumeroDeErroresProducidos.Caption(), L"0");
  EXPECT_EQ(window.LUltimoError.Caption(), L"");
  EXPECT_EQ(window.LUltimoTiempo.Caption(), L"00m:00s:00ms");
  EXPECT_EQ(window.LMensajeDelProceso.Caption(), L"");
  // The error comes after the reset, so the window is left as at the start of a run, with Salir
  // disabled and ContinuarProceso true.
  EXPECT_FALSE(window.BSalir.Enabled());
  EXPECT_TRUE(window.ContinuarProceso());
  EXPECT_EQ(window.GBarraDeAvance.MaxValue(), 0);
  EXPECT_EQ(window.GBarraDeAvance.Progress(), 0);
  EXPECT_EQ(Bar(), kLime);
  EXPECT_FALSE(window.Showing());
}

TEST_F(ProgressWindow, NegativeCountIsRefusedByTheBar) {
  window.Inicializar(4, true);
  Item(L"Empleado");
  Item(L"Empleado");
  window.Close();
  const COLORREF before = Bar();
  EXPECT_THROW(window.Inicializar(-1, true), core::EOutOfRange);
  // The texts are reset before the bar refuses the count, and the bar's colour after that. So the
  // labels already show the new run, while the bar keeps its maximum of 4 and the colour of the
  // old one. A count of 0 gets further: the bar accepts it and turns lime before the error.
  EXPECT_EQ(window.LItemActual.Caption(), L"0 de -1");
  EXPECT_EQ(window.LMensajeDelProceso.Caption(), L"");
  EXPECT_EQ(window.GBarraDeAvance.MaxValue(), 4);
  EXPECT_EQ(Bar(), before);
  EXPECT_FALSE(window.Showing());
}
