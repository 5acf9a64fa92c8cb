// The running program's cost and responsiveness (not part of the tests): the main window
// on the built-in board with six tiles, as main() starts it. Prints the processor time
// per thread group (GUI, scope engine, OpenGL, other), the frames the board skipped and
// the frames each tile drew, resident memory over time and around a switch to 2160p and
// back, the lateness of a 10 ms timer on the GUI thread (how long the GUI thread is
// kept from its events), and the time from a tile switch or a layout change to the first
// frame drawn with the new result (p50, p95).
//
// Run it through window_bench.sh (a home and configuration of its own), under a virtual
// X server: xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" app/shell/bench/window_bench.sh
// Arguments: [steady seconds (60)] [seconds at 2160p (20)] [switches (30)]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controlgroup.h"
#include "drawhelpers.h"
#include "framedatawidget.h"
#include "glvideo.h"
#include "glvideocontainer.h"
#include "hwboard_testing.h"
#include "hwcmd.h"
#include "mainwindow.h"
#include "orlivexstyle.h"
#include "scopewindow.h"
#include "startup.h"
#include "widgetresources.h"

namespace {

// uhd() sends these to the board through qtValueSet, and the expected frame counts in steadyDone()
// rest on the 29.97 rate of both.
const uint32_t kFormat1080 = 0x2380B21D;  // 1080p 29.97
const uint32_t kFormat2160 = 0x2640F01D;  // 2160p 29.97
const uint32_t kValFormat = 900;

// ---- Threads and memory of this process.

struct ThreadTime {
  std::string name;
  long ticks = 0;
};

// Gives an empty string when the file cannot be read, which is how a thread that has just ended
// shows up in threadTimes().
std::string readLine(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// The ticks run from each thread's start, so a load figure needs two snapshots: steady() takes the
// first and steadyDone() the second.
std::map<int, ThreadTime> threadTimes() {
  std::map<int, ThreadTime> out;
  DIR* d = opendir("/proc/self/task");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const int tid = std::atoi(e->d_name);
    if (tid <= 0) continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    const std::string stat = readLine(base + "/stat");
    // The thread name stands in parentheses and may itself hold blanks or a ')', so its end is
    // searched from the back.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Reading starts behind the name, at field 3. Fields 14 and 15 are the user and system time in
    // clock ticks; a line that is too short leaves them at 0.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) stime = std::atol(field.c_str());
    }
    out[tid] = ThreadTime{readLine(base + "/comm"), utime + stime};
  }
  closedir(d);
  return out;
}

// On Linux the main thread's id equals the process id. The other threads are sorted by the start
// of their name, so a renamed thread falls into "other".
std::string groupOf(int tid, const std::string& name) {
  if (tid == getpid()) return "GUI";
  if (name.rfind("llvmpipe", 0) == 0 || name.rfind("gallium", 0) == 0 || name.rfind("gdrv", 0) == 0) return "GL";
  if (name.rfind("hwb", 0) == 0) return "engine";
  return "other";
}

double rssMb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  // The second number of statm counts pages: 25600 pages of 4096 bytes give 100 MB.
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string loadAverage() {
  return readLine("/proc/loadavg");
}

// Picks the nearest rank without interpolating, in a sorted copy. With 30 values, p = 95 gives
// 0.95 * 29 + 0.5 = 28.05, so index 28, the second largest; p = 100 gives the maximum. An empty
// list answers -1.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * (v.size() - 1) + 0.5));
  return v[i];
}

// ---- The driver: a chain of steps on the GUI thread.

class Bench : public QObject {
 public:
  // Starts the chain waitTiles, setUp, steady, steadyDone, switches, layouts, uhd, finish. Each
  // step schedules or calls the next and none blocks, so the event loop keeps running and the
  // window draws while it is measured.
  Bench(MainWindow* window, int steadySeconds, int uhdSeconds, int switches)
      : m_window(window), m_steadySeconds(steadySeconds), m_uhdSeconds(uhdSeconds), m_switches(switches) {
    m_clock.start();
    m_lateness.reserve(100000);
    m_tick = new QTimer(this);
    m_tick->setTimerType(Qt::PreciseTimer);
    m_tick->setInterval(10);
    connect(m_tick, &QTimer::timeout, this, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      // Lateness is the gap between two ticks less the interval: 26 ms apart counts as 16 ms, and
      // an early tick gives a negative value. The first tick has no gap yet.
      if (m_lastTick && m_measureLateness) m_lateness.push_back((now - m_lastTick) / 1e6 - 10.0);
      // Updated while not measuring too, so the first value after steady() starts covers one
      // interval and not the whole pause.
      m_lastTick = now;
    });
    m_tick->start();
    m_window->installEventFilter(this);
    QTimer::singleShot(0, this, [this] { waitTiles(); });
  }

 protected:
  // Each update request of the window composes every tile into it and flushes it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window && event->type() == QEvent::UpdateRequest) ++m_composes;
    // False lets the event go on to the window, which still has to draw.
    return false;
  }

 private:
  double ms() const { return m_clock.nsecsElapsed() / 1e6; }

  // The bench is the timer's context object, so a step still pending when the bench is destroyed
  // is dropped. The parameter hides the method ms() here.
  void after(int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); }

  // Polls `done` every 5 ms until it holds or `limitMs` passes; then `next(ok)`.
  void waitUntil(std::function<bool()> done, double limitMs, std::function<void(bool)> next) {
    const double start = ms();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, done, limitMs, next, start, poll] {
      // The condition is tested before the first wait, so `next` may run inside the call of
      // waitUntil, and a result found just after the limit still counts.
      if (done()) return next(true);
      if (ms() - start > limitMs) return next(false);
      after(5, *poll);
    };
    (*poll)();
  }

  void waitTiles() {
    waitUntil([this] { return m_window->findChildren<GLVideo*>().size() >= 6; }, 60000, [this](bool ok) {
      if (!ok) return fail("no scope tiles after 60 s");
      for (GLVideo* t : m_window->findChildren<GLVideo*>()) {
        // The quad indexes arrays of six, so tiles with another number are left out.
        if (t->quad() < 0 || t->quad() > 5) continue;
        m_tiles[t->quad()] = t;
        connect(t, &GLVideo::frameDrawn, this, [this, t](int type) { drawn(t->quad(), type); });
      }
      setUp();
    });
  }

  // Updates the tile's counters first, then hands the frame to m_watch, which is set while a
  // switch or layout change is being timed and empty otherwise.
  void drawn(int quad, int type) {
    Tile& s = m_state[quad];
    if (std::getenv("WINDOW_BENCH_DEBUG") && s.lastType != type) std::printf("tile %d draws type %d\n", quad, type);
    s.frames++;
    s.lastType = type;
    s.lastMs = ms();
    if (m_watch) m_watch(quad, type);
  }

  void setUp() {
    std::printf("load average at start: %s\n", loadAverage().c_str());
    m_window->setLayoutCount(6);
    // As the remote control and the keyboard switch them.
    using orlivex::surfaces::storeTypeAndShow;
    // The last two arguments are column and row. With quad = row * 3 + column, the six calls fill
    // quads 0 to 5.
    storeTypeAndShow(*m_window, QControlGroup::Picture, 0, 0);
    storeTypeAndShow(*m_window, QControlGroup::Waveform, 1, 0);
    storeTypeAndShow(*m_window, QControlGroup::WaveformRGB, 2, 0);
    storeTypeAndShow(*m_window, QControlGroup::Vector, 0, 1);
    storeTypeAndShow(*m_window, QControlGroup::Histogram, 1, 1);
    storeTypeAndShow(*m_window, QControlGroup::Status, 2, 1);
    waitUntil(
        [this] {
          int shown = 0;
          // A tile counts if it drew within the last 500 ms, so all six must be drawing at the
          // same time, not merely have drawn once.
          for (const Tile& s : m_state) shown += s.frames > 0 && ms() - s.lastMs < 500;
          return shown == 6;
        },
        60000, [this](bool ok) {
          if (!ok) std::printf("warning: not every tile drew within 60 s\n");
          std::printf("six tiles drawing after %.1f s; settling 5 s\n", ms() / 1000);
          after(5000, [this] { steady(); });
        });
  }

  // ---- Goal: processor, skipped frames, memory over a steady run.

  void steady() {
    // The thread, frame and update counters keep running; their start values are kept here and
    // subtracted in steadyDone().
    m_before = threadTimes();
    m_skippedBefore = hwbTestSkippedFrames(g_dChanInt);
    for (int i = 0; i < 6; ++i) m_framesBefore[i] = m_state[i].frames;
    m_composesBefore = m_composes;
    m_steadyStart = ms();
    m_lateness.clear();
    m_measureLateness = true;
    m_rss.clear();
    sampleRss(0);
  }

  void sampleRss(int k) {
    m_rss.emplace_back((ms() - m_steadyStart) / 1000, rssMb());
    if ((ms() - m_steadyStart) / 1000 >= m_steadySeconds) return steadyDone();
    // Samples fall on a 10 s grid counted from the start, so delays do not add up, and the last is
    // due at the end: a 25 s run samples at 0, 10, 20 and 25 s. The 1 ms minimum covers a sample
    // that is already overdue.
    const double next = m_steadyStart + std::min<double>((k + 1) * 10000.0, m_steadySeconds * 1000.0);
    after(static_cast<int>(std::max(1.0, next - ms())), [this, k] { sampleRss(k + 1); });
  }

  void steadyDone() {
    m_measureLateness = false;
    const double seconds = (ms() - m_steadyStart) / 1000;
    const auto now = threadTimes();
    const long hz = sysconf(_SC_CLK_TCK);
    std::map<std::string, double> groups;
    std::map<std::string, double> others;
    for (const auto& [tid, t] : now) {
      auto b = m_before.find(tid);
      // A thread started during the run is not in m_before and counts from 0; one that ended
      // during the run is not in `now` and drops out of the sums.
      const long used = t.ticks - (b != m_before.end() ? b->second.ticks : 0);
      // 1500 ticks at 100 a second are 15 s of work; over 60 s that is 0.25 cores.
      const double cores = used / static_cast<double>(hz) / seconds;
      const std::string g = groupOf(tid, t.name);
      groups[g] += cores;
      if (g == "other" || g == "engine") others[t.name] += cores;
    }
    double total = 0;
    for (const auto& [g, c] : groups) total += c;
    const uint32_t skipped = hwbTestSkippedFrames(g_dChanInt) - m_skippedBefore;
    const double boardFrames = seconds * 30000.0 / 1001.0;
    std::printf("\n== Steady run: six tiles at 1080p29.97, %.1f s (load average %s)\n", seconds,
                loadAverage().c_str());
    std::printf("cpu (cores): total %.3f", total);
    for (const auto& [g, c] : groups) std::printf(", %s %.3f", g.c_str(), c);
    std::printf("\n  by thread name (engine and other):");
    for (const auto& [n, c] : others)
      if (c >= 0.005) std::printf(" %s %.3f;", n.c_str(), c);
    std::printf("\nboard: skipped %u of %.0f frames (%.2f %%)\n", skipped, boardFrames,
                100.0 * skipped / boardFrames);
    std::printf("frames drawn per tile (of %.0f):", boardFrames);
    for (int i = 0; i < 6; ++i) std::printf(" %d:%ld", i, m_state[i].frames - m_framesBefore[i]);
    std::printf("\nwindow updates (composed and flushed): %.1f a second", (m_composes - m_composesBefore) / seconds);
    std::printf("\nGUI event lateness (10 ms timer): p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                percentile(m_lateness, 50), percentile(m_lateness, 99), percentile(m_lateness, 100));
    std::printf("resident memory (MB) over time:");
    for (const auto& [t, mb] : m_rss) std::printf(" %.0fs:%.0f", t, mb);
    std::printf("\n");
    std::fflush(stdout);
    switches(0);
  }

  // ---- Goal: a tile switch shows its result.

  void switches(int k) {
    if (k >= m_switches) {
      report("tile switch", m_switchMs);
      return layouts(0);
    }
    // Tile (1, 0) goes through the scopes in turn; (1, 1) swaps histogram and gamut.
    struct Step {
      int column, row, type, scope;
    };
    // Each step gives its tile a type other than the one it has, also when the list wraps: quad 1
    // goes 3, 2, 6, 254, 4, 3 and quad 4 goes 6, 7, 6. With an unchanged type, a frame of the old
    // state would pass for the result.
    static const Step kSteps[] = {
        {1, 0, 2, QControlGroup::Vector},   {1, 1, 7, QControlGroup::Chromaticity},
        {1, 0, 6, QControlGroup::Histogram}, {1, 1, 6, QControlGroup::Histogram},
        {1, 0, 254, QControlGroup::Picture}, {1, 0, 4, QControlGroup::WaveformRGB},
        {1, 0, 3, QControlGroup::Waveform},
    };
    const Step& s = kSteps[k % (sizeof kSteps / sizeof kSteps[0])];
    const int quad = s.row * 3 + s.column;
    const double start = ms();
    auto done = std::make_shared<bool>(false);
    // Set before the switch is requested, so a frame drawn during that call is not missed. The
    // time is taken as the frame arrives, so the 5 ms polling adds nothing to it, and `done` keeps
    // later frames from adding a second value.
    m_watch = [this, quad, s, start, done](int q, int type) {
      if (q == quad && type == s.type && !*done) {
        *done = true;
        m_switchMs.push_back(ms() - start);
      }
    };
    orlivex::surfaces::storeTypeAndShow(*m_window, s.scope, s.column, s.row);
    waitUntil([done] { return *done; }, 10000, [this, k](bool ok) {
      m_watch = nullptr;
      // A timeout enters as 10000 ms, so it raises the percentiles instead of vanishing from them.
      if (!ok) m_switchMs.push_back(10000);
      after(300, [this, k] { switches(k + 1); });
    });
  }

  // ---- Goal: a layout change shows its result (every tile it shows has drawn).

  void layouts(int k) {
    if (k >= m_switches) {
      report("layout change", m_layoutMs);
      return uhd();
    }
    // setUp() left six tiles, so starting with one makes the first round a real change.
    const int count = (k % 2 == 0) ? 1 : 6;
    const double start = ms();
    auto seen = std::make_shared<std::vector<bool>>(6, false);
    auto done = std::make_shared<bool>(false);
    m_watch = [this, count, start, seen, done](int q, int) {
      if (*done || q >= count) return;
      (*seen)[q] = true;
      for (int i = 0; i < count; ++i)
        if (!(*seen)[i]) return;
      *done = true;
      // Reached once quads 0 to count - 1 have each drawn since the start, so the slowest tile
      // sets the time.
      m_layoutMs.push_back(ms() - start);
    };
    m_window->setLayoutCount(count);
    waitUntil([done] { return *done; }, 10000, [this, k](bool ok) {
      m_watch = nullptr;
      if (!ok) m_layoutMs.push_back(10000);
      after(300, [this, k] { layouts(k + 1); });
    });
  }

  void report(const char* what, const std::vector<double>& v) {
    std::printf("%s to first frame drawn (ms, %zu): p50 %.1f, p95 %.1f, max %.1f (load average %s)\n", what,
                v.size(), percentile(v, 50), percentile(v, 95), percentile(v, 100), loadAverage().c_str());
    std::fflush(stdout);
  }

  // ---- Goal: memory back after 2160p.

  void uhd() {
    m_rss1080 = rssMb();
    qtValueSet(kValFormat, kFormat2160);
    after(m_uhdSeconds * 1000, [this] {
      // Read at the end of the wait, when the format has had m_uhdSeconds to take effect; the way
      // back gets the same time.
      m_rss2160 = rssMb();
      qtValueSet(kValFormat, kFormat1080);
      after(m_uhdSeconds * 1000, [this] {
        const double back = rssMb();
        uint w = 0, h = 0;
        if (m_tiles[0]) m_tiles[0]->GetVideoSize(w, h);
        std::printf("\n== 2160p and back (load average %s)\nresident memory (MB): 1080p %.0f, at 2160p %.0f, "
                    "back at 1080p (%ux%u) %.0f (%+.1f %%)\n",
                    loadAverage().c_str(), m_rss1080, m_rss2160, w, h, back,
                    100.0 * (back - m_rss1080) / m_rss1080);
        std::fflush(stdout);
        finish(0);
      });
    });
  }

  void fail(const char* why) {
    std::printf("failed: %s\n", why);
    finish(1);
  }

  // Ends app.exec() in main() with this code, which becomes the exit status: 0 after a full run, 1
  // when the tiles never appeared.
  void finish(int code) {
    m_window->close();
    QCoreApplication::exit(code);
  }

  struct Tile {
    long frames = 0;
    int lastType = 0;
    double lastMs = 0;
  };

  MainWindow* m_window;
  int m_steadySeconds, m_uhdSeconds, m_switches;
  QElapsedTimer m_clock;
  QTimer* m_tick = nullptr;
  qint64 m_lastTick = 0;
  bool m_measureLateness = false;
  std::vector<double> m_lateness;
  GLVideo* m_tiles[6] = {};
  Tile m_state[6];
  std::function<void(int, int)> m_watch;
  std::map<int, ThreadTime> m_before;
  uint32_t m_skippedBefore = 0;
  long m_framesBefore[6] = {};
  long m_composes = 0, m_composesBefore = 0;
  double m_steadyStart = 0;
  std::vector<std::pair<double, double>> m_rss;
  std::vector<double> m_switchMs, m_layoutMs;
  double m_rss1080 = 0, m_rss2160 = 0;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace orlivex;
  const int steadySeconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  const int uhdSeconds = argc > 2 ? std::max(5, std::atoi(argv[2])) : 20;
  // At least two, so layouts() goes through both one tile and six.
  const int switchCount = argc > 3 ? std::max(2, std::atoi(argv[3])) : 30;

  startup::EngineSnapshot snapshot;
  // The same snapshot goes through three calls: this one before the QApplication exists,
  // applyRunOverrides() after it, and restoreEngineConfig() once the event loop has ended.
  startup::beforeApplication(snapshot);
  QApplication app(argc, argv);
  g_appColor = DiscoverColor(255, true);
  applyProgramLook();
  startup::applyRunOverrides(snapshot);
  initWidgetResources();

  int code = 0;
  {
    // The block destroys the bench first, then the window, and both before `app`, because widgets
    // must not outlive the QApplication.
    MainWindow window(nullptr, nullptr);
    window.show();
    Bench bench(&window, steadySeconds, uhdSeconds, switchCount);
    code = app.exec();
    startup::restoreEngineConfig(snapshot);
  }
  return code;
}
