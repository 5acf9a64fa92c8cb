// The window stream's cost per frame for a 1920 x 1080 window, set against the 33 ms
// frame period: the GUI thread's capture, and the stream thread's conversion, copy and
// send. Runs on the offscreen platform unless one is set.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "ndilib.h"
#include "uistream.h"

namespace {

const double kPeriodMs = 33.0;

// A window with something drawn in it, so the grab is not of a blank surface.
class Painted : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, Qt::darkBlue);
    g.setColorAt(1, Qt::green);
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    for (int x = 0; x < width(); x += 40) p.drawLine(x, 0, width() - x, height());
  }
};

Painted& window() {
  static Painted* w = [] {
    auto* p = new Painted;
    p->resize(1920, 1080);
    p->show();
    QApplication::processEvents();
    return p;
  }();
  return *w;
}

// The mean time of one iteration as a fraction of the frame period.
void periodFraction(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  state.counters["period_fraction"] = state.iterations() ? ms / static_cast<double>(state.iterations()) / kPeriodMs : 0;
}

void BM_GuiThreadCapture(benchmark::State& state) {
  Painted& w = window();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    QImage image = uiStreamGrab(&w);
    benchmark::DoNotOptimize(image.constBits());
  }
  periodFraction(state, start);
}
BENCHMARK(BM_GuiThreadCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamThreadCopyAndSend(benchmark::State& state) {
  const QImage image = uiStreamGrab(&window());
  NDIlib_is_supported_CPU();
  NDIlib_initialize();
  NDIlib_send_create_t settings{"bench", nullptr, true, true};
  NDIlib_send_instance_t sender = NDIlib_send_create(&settings);
  UiStreamFrame frame;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    frame.fill(image, 30, 1);
    NDIlib_send_send_video_v2(sender, &frame.frame());
  }
  periodFraction(state, start);
}
BENCHMARK(BM_StreamThreadCopyAndSend)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
