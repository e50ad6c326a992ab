/*
 * Checks a progress gauge from three sides: the numbers it keeps, the number of times it paints
 * and the pixels it shows. Progress is held within the minimum and maximum, and the percentage is
 * cut down to a whole number. Repainting depends on that percentage, so small steps of progress
 * cost no drawing.
 */
#include <gtest/gtest.h>

#include "GuiTestUtil.h"
#include "core/Exception.h"
#include "gui/Form.h"
#include "gui/Gauge.h"
#include "testsupport/Pixels.h"

namespace {

// A gauge that counts the times it painted itself.
class CountingGauge : public gui::Gauge {
public:
  using gui::Gauge::Gauge;
  int Paints() const { return paints_; }

protected:
  void Paint(HDC dc, const RECT& client) override {
    ++paints_;
    // The real drawing still has to happen; the count is only added to it.
    gui::Gauge::Paint(dc, client);
  }

private:
  int paints_ = 0;
};

// A shown-on-demand form with one borderless gauge. The form is declared before the gauge
// reference because members are initialised in that order and the gauge is made by the form.
struct GaugeForm {
  Owned<gui::Form> form;
  CountingGauge& gauge;
  GaugeForm() : gauge(form->Add<CountingGauge>()) {
    form->SetBorderStyle(gui::BorderStyle::None);
    form->SetClientSize(520, 40);
    gauge.SetParent(&*form);
    gauge.SetBounds(4, 2, 493, 11);
    gauge.SetBorder(false);
  }
};

}  // namespace

TEST(Gauge, ProgressIsClampedAndThePercentageIsItsWholePart) {
  gui::Gauge gauge(nullptr);
  struct Case {
    int min, max, progress, kept, percent;
  } cases[] = {
      {0, 0, 0, 0, 0},        {0, 0, 5, 0, 0},         {0, 4, 1, 1, 25},
      {0, 3, 1, 1, 33},       {0, 3, 2, 2, 66},        {0, 3, 3, 3, 100},
      {0, 4, 9, 4, 100},      {0, 4, -2, 0, 0},        {10, 20, 15, 15, 50},
      {-10, 10, -20, -10, 0}, {0, 1000, 999, 999, 99}, {0, 2000000000, 1999999999, 1999999999, 99},
  };
  for (const auto& c : cases) {
    // One gauge serves all the cases, so the range is moved without ever crossing itself. Going
    // from 0..4 to 10..20, the minimum stays at 0, the maximum goes to 20 and only then the
    // minimum to 10; setting 10 first would be refused.
    gauge.SetMinValue(std::min(c.min, gauge.MinValue()));
    gauge.SetMaxValue(c.max);
    gauge.SetMinValue(c.min);
    gauge.SetProgress(c.progress);
    EXPECT_EQ(gauge.Progress(), c.kept) << c.min << ".." << c.max << " set " << c.progress;
    EXPECT_EQ(gauge.PercentDone(), c.percent) << c.min << ".." << c.max << " set " << c.progress;
  }
  // A narrower range pulls the kept progress in.
  gauge.SetMinValue(0);
  gauge.SetMaxValue(10);
  gauge.SetProgress(8);
  gauge.SetMaxValue(5);
  EXPECT_EQ(gauge.Progress(), 5);
}

TEST(Gauge, AMaximumBelowTheMinimumIsRefused) {
  gui::Gauge gauge(nullptr);
  // A maximum equal to the minimum is allowed; only one below it throws, and the old value is then
  // kept.
  gauge.SetMaxValue(0);
  EXPECT_THROW(gauge.SetMaxValue(-1), core::EOutOfRange);
  EXPECT_EQ(gauge.MaxValue(), 0);
  gauge.SetMaxValue(100);
  EXPECT_THROW(gauge.SetMinValue(101), core::EOutOfRange);
  EXPECT_EQ(gauge.MinValue(), 0);
  try {
    gauge.SetMaxValue(-5);
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), L"Valor fuera de rango");
  }
}

TEST(Gauge, RepaintsOnlyWhenThePercentageOrTheColourChanges) {
  GaugeForm f;
  f.gauge.SetMaxValue(1000);
  f.form->Show();
  gui::GetApplication().ProcessMessages();
  // Showing the form may paint more than once, so later counts are measured from here.
  const int start = f.gauge.Paints();
  ASSERT_GT(start, 0);

  // With a maximum of 1000 each percent takes 10 units: 9 is still 0%, 10 is 1%, 19 is still 1%.
  // Both 2000 and 3000 are clamped to 100%, so only the first repaints. No messages are pumped
  // between steps, so the paint must happen inside SetProgress.
  struct Step {
    int progress;
    int paints;
  } steps[] = {
      {1, 0}, {9, 0}, {10, 1}, {15, 0}, {19, 0}, {20, 1}, {20, 0}, {500, 1}, {2000, 1}, {3000, 0},
  };
  int expected = start;
  for (const auto& s : steps) {
    f.gauge.SetProgress(s.progress);
    expected += s.paints;
    EXPECT_EQ(f.gauge.Paints(), expected) << "progress " << s.progress;
  }
  f.gauge.SetForeColor(RGB(255, 0, 0));
  EXPECT_EQ(f.gauge.Paints(), ++expected);
  f.gauge.SetForeColor(RGB(255, 0, 0));
  EXPECT_EQ(f.gauge.Paints(), expected);
}

TEST(Gauge, TheBarShowsItsColourOverAWhiteBackground) {
  GaugeForm f;
  f.gauge.SetMaxValue(4);
  f.gauge.SetForeColor(RGB(0, 255, 0));
  // Keeps the percentage text from covering a sampled pixel.
  f.gauge.SetShowText(false);
  f.form->Show();
  f.gauge.SetProgress(2);
  HWND g = f.gauge.Handle();
  // Half of the 493 pixel width is about 246, so x = 10 lies in the bar and x = 480 in the
  // background until progress reaches 4.
  EXPECT_EQ(testsupport::PixelAt(g, 10, 5), RGB(0, 255, 0));
  EXPECT_EQ(testsupport::PixelAt(g, 480, 5), RGB(255, 255, 255));
  f.gauge.SetForeColor(RGB(0, 0, 255));
  EXPECT_EQ(testsupport::PixelAt(g, 10, 5), RGB(0, 0, 255));
  f.gauge.SetProgress(4);
  EXPECT_EQ(testsupport::PixelAt(g, 480, 5), RGB(0, 0, 255));
}
