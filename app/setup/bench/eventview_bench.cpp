// One poll of the event log view (read, split, compare) on large unchanged logs, to set
// against the 250 ms poll period. Runs on the offscreen platform unless one is set.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "eventview.h"

namespace {

QString writeLog(const QDir& dir, int rows) {
  const QString path = dir.filePath(QStringLiteral("log%1.csv").arg(rows));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return QString();
  file.write("Time,Channel,Code,SubCode,Text\n");
  for (int r = 0; r < rows; ++r)
    file.write(QStringLiteral("2026-01-01 10:%1:%2.000,1,%3,%4,Event text of row %5\n")
                   .arg((r / 60) % 60, 2, 10, QLatin1Char('0'))
                   .arg(r % 60, 2, 10, QLatin1Char('0'))
                   .arg(r % 17)
                   .arg(r % 9)
                   .arg(r)
                   .toUtf8());
  return path;
}

void BM_PollUnchangedLog(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = writeLog(QDir(dir.path()), static_cast<int>(state.range(0)));
  QEventView view(path, nullptr);
  for (auto _ : state) view.parseEvents(path);
  state.SetLabel("rows");
}
BENCHMARK(BM_PollUnchangedLog)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
