// One poll of the event log view on a large log that grew by one row, set against the
// 250 ms poll period and against reading the whole log (the anchor, measured in the same
// run). Prints the figures, the ratio and the load average. Runs on the offscreen
// platform unless one is set.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "eventview.h"

namespace {

void writeRows(QFile& file, int from, int rows) {
  for (int r = from; r < from + rows; ++r)
    file.write(QStringLiteral("2026-01-01 10:%1:%2,%3,%4,StillFrames,Still,\"Still frames detected, %5 frames\",n/a\n")
                   .arg((r / 60) % 60, 2, 10, QLatin1Char('0'))
                   .arg(r % 60, 2, 10, QLatin1Char('0'))
                   .arg(r % 17)
                   .arg(r % 9)
                   .arg(r)
                   .toUtf8());
}

QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).trimmed() : QStringLiteral("?");
}

double medianMs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int rows = argc > 1 ? atoi(argv[1]) : 100000;
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("events.csv"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write("Time,Code,SubCode,Name,Title,Text,Detail\n");
    writeRows(file, 0, rows);
  }
  QEventView view(path, nullptr);  // reads the whole log once

  std::vector<double> whole, poll;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    view.showEventsPerLog(path);  // the whole log again: the anchor
    whole.push_back(t.nsecsElapsed() / 1e6);
  }
  int next = rows;
  for (int i = 0; i < 50; ++i) {
    {
      QFile file(path);
      if (!file.open(QIODevice::Append)) return 1;
      writeRows(file, next++, 1);
    }
    QElapsedTimer t;
    t.start();
    view.parseEvents(path);
    poll.push_back(t.nsecsElapsed() / 1e6);
  }
  const double w = medianMs(whole), p = medianMs(poll);
  printf("event log view, %d rows: poll after one appended row %.3f ms (median of 50), whole log %.1f ms "
         "(median of 5); poll / whole = %.4f; poll period 250 ms; loadavg %s\n",
         rows, p, w, p / w, loadAverage().toLatin1().constData());
  return 0;
}
