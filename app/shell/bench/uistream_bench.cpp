// The window stream's cost per frame for a 1920 x 1080 window, set against the 33 ms
// frame period: the GUI thread's capture, and the stream thread's conversion, copy and
// send. Runs on the offscreen platform unless one is set.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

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

void periodFraction(benchmark::State& state) {
  state.counters["period_fraction"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPeriodMs * 1e-3,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GuiThreadCapture(benchmark::State& state) {
  Painted& w = window();
  for (auto _ : state) {
    QImage image = uiStreamGrab(&w);
    benchmark::DoNotOptimize(image.constBits());
  }
  periodFraction(state);
}
BENCHMARK(BM_GuiThreadCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamThreadCopyAndSend(benchmark::State& state) {
  const QImage image = uiStreamGrab(&window());
  NDIlib_is_supported_CPU();
  NDIlib_initialize();
  NDIlib_send_create_t settings{"bench", nullptr, true, true};
  NDIlib_send_instance_t sender = NDIlib_send_create(&settings);
  UiStreamFrame frame;
  for (auto _ : state) {
    frame.fill(image, 30, 1);
    NDIlib_send_send_video_v2(sender, &frame.frame());
  }
  periodFraction(state);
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
