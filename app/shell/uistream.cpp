/*
 * Grabs the main window's pixels at a steady pace and publishes them as an NDI source. The
 * constructor reads the settings and starts the thread; run() waits out a delay, checks that the
 * window has a screen, then, for type 1, calls streamPass() once per frame period. UiStreamFrame
 * turns the grabbed image into the frame that the sender transmits. The stop flag, its mutex and
 * its wait condition link closing() with the thread, so a sleeping thread ends early.
 */
#include "uistream.h"

#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "guicall.h"
#include "mainwindow.h"
#include "ndidiscovery.h"
#include "syncwait.h"
#include "sysutil.h"
#include "ymcopy.h"

namespace {

// A stream name is a short label; a longer stored text is cut.
const uint32_t kMaxNameBytes = 1024;

// The window's screen: that of its native window, else the primary one. GUI thread.
QScreen* windowScreen(QWidget* window) {
  if (QWindow* native = window->windowHandle())
    if (QScreen* screen = native->screen()) return screen;
  return QGuiApplication::primaryScreen();
}

// Reads the name in two calls: the first passes no buffer and asks for the length, the second
// fills the buffer. A length of 2000 is cut to 1024, giving 1025 bytes with the closing zero,
// which is set here whatever the call wrote. On null, run() ends without streaming.
std::unique_ptr<char[]> readStreamName() {
  uint32_t length = 0;
  if (ymCFGValueString(-1, "QEL\\Config", "UIStreamName", nullptr, &length, 0) != 0 || length == 0) return nullptr;
  length = std::min(length, kMaxNameBytes);
  auto name = std::make_unique<char[]>(length + 1);
  uint32_t room = length + 1;
  if (ymCFGValueString(-1, "QEL\\Config", "UIStreamName", name.get(), &room, 0) != 0) return nullptr;
  name[length] = 0;
  return name;
}

}  // namespace

QByteArray uiStreamProductMetadata() {
  return QStringLiteral(
             "<ndi_product long_name=\"Quorvel Scopes\" short_name=\"Quorvel Scopes\" manufacturer=\"Quorvel\" "
             "version=\"7.000.000\" session=\"default\"/>")
      .toLatin1();
}

QThreadUIStream::QThreadUIStream(QWidget* window) : QThreadUIStream(window, Timing()) {}

QThreadUIStream::QThreadUIStream(QWidget* window, Timing timing)
    : QThread(window), m_window(window), m_timing(timing) {
  using orlivex::ndi::configDword;
  m_type = configDword("UIStreamType", 0);
  m_name = readStreamName();
  m_rate = configDword("UIStreamRate", 30);
  m_scale = configDword("UIStreamScale", 1);
  m_width = configDword("UIStreamWidth", 0);
  m_height = configDword("UIStreamHeight", 0);
  if (m_rate == 0 || m_scale == 0) {
    ErrFmtOut(0x40000000, "CAUTION(gen): %s\n\r", "UIStream rate or scale 0, streaming at 30/1");
    m_rate = 30;
    m_scale = 1;
  }
  // Whole milliseconds, rounded down: 30/1 gives 33, and so does 30000/1001 (33.37). The zero
  // check above must come first because the rate is the divisor.
  m_period = static_cast<int>(1000.0 * m_scale / m_rate);
  // Started last, since run() reads the fields set above without a lock.
  start(QThread::InheritPriority);
}

QThreadUIStream::~QThreadUIStream() {
  closing();
  // A running thread must not be destroyed: the process would abort.
  wait();
}

void QThreadUIStream::closing() {
  {
    // Changed under the mutex so that the thread cannot miss the wake between testing the flag and
    // starting to wait. The lock is released before wait() below, because the thread needs the
    // mutex to leave its sleep.
    QMutexLocker hold(&m_mutex);
    m_stop = true;
    m_wake.wakeAll();
  }
  if (!wait(static_cast<unsigned long>(m_timing.closeWaitMs))) qDebug("ThreadUIStream->wait() TIMEDOUT");
}

bool QThreadUIStream::sleepUnlessStopped(int ms) {
  QMutexLocker hold(&m_mutex);
  if (!m_stop && ms > 0) m_wake.wait(&m_mutex, static_cast<unsigned long>(ms));
  return !m_stop;
}

void QThreadUIStream::run() {
  if (!sleepUnlessStopped(m_timing.startDelayMs) || !m_name) return;
  // Asked of the GUI thread, which may be busy building the window: asked again each
  // period until it answers or the program closes.
  bool answered = false, haveScreen = false;
  while (!m_stop && !answered) {
    answered = orlivex::guicall::run([&] { haveScreen = m_window && windowScreen(m_window); }, m_period);
    if (!answered && (orlivex::guicall::isClosing() || !sleepUnlessStopped(m_period))) return;
  }
  if (!haveScreen || m_stop) return;

  while (!m_stop) {
    // Taken before the work so that its duration counts towards the period: a pass of 12 ms at a
    // period of 33 leaves 21 ms to sleep.
    const uint32_t t0 = vsyncGetCurMs();
    if (m_type == 0) {
      sleepUnlessStopped(100);
    } else if (m_type == 1) {
      streamPass();
    }
    // Signed difference: a wrap of the 32-bit clock gives at most one period.
    const int32_t left = static_cast<int32_t>(t0 + static_cast<uint32_t>(m_period) - vsyncGetCurMs());
    if (left > 0) sleepUnlessStopped(std::min<int32_t>(left, m_period));
  }
  m_frame.release();
}

bool QThreadUIStream::makeSender() {
  // Set before the attempt, so the sender is tried once; on failure streamPass() raises the stop
  // flag and the loop in run() ends.
  m_senderCreated = true;
  if (NDIlib_is_supported_CPU() && NDIlib_initialize()) {
    NDIlib_send_create_t settings{m_name.get(), nullptr, true, true};
    m_sender = NDIlib_send_create(&settings);
  }
  if (!m_sender) {
    ErrFmtOut(0x80000000, "WARNING(gen): %s\n\r", "UIStream NDI sender not created, stream ended");
    return false;
  }
  const QByteArray metadata = uiStreamProductMetadata();
  NDIlib_metadata_frame_t frame{0, NDIlib_send_timecode_synthesize, metadata.constData()};
  NDIlib_send_add_connection_metadata(m_sender, &frame);
  return true;
}

QImage uiStreamGrab(QWidget* window) {
  QScreen* screen = windowScreen(window);
  return screen ? screen->grabWindow(window->winId(), 0, 0, -1, -1).toImage() : QImage();
}

bool UiStreamFrame::fill(const QImage& captured, uint32_t rate, uint32_t scale) {
  if (captured.isNull() || captured.width() <= 0 || captured.height() <= 0) return false;
  // RGB32 pixels lie in memory as B, G, R and an unused byte on a little-endian machine, which is
  // the BGRX order declared below.
  const QImage image = captured.format() == QImage::Format_RGB32 ? captured : captured.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  const size_t row = static_cast<size_t>(w) * 4;
  if (!m_buffer || w != m_width || h != m_height) {
    // The old buffer goes first, so the two are not held together. If the allocation throws, the
    // null pointer makes the next call allocate again even at the same size.
    m_buffer.reset();
    m_buffer.reset(new uint8_t[row * static_cast<size_t>(h)]);
    m_width = w;
    m_height = h;
  }
  // Lines without padding go in one copy. Otherwise the copy by line drops the padding, as the
  // frame declares a stride of exactly width times 4: 7680 bytes for 1920 pixels.
  if (static_cast<size_t>(image.bytesPerLine()) == row) {
    CopyMemoryFast(m_buffer.get(), image.constBits(), row * static_cast<size_t>(h));
  } else {
    for (int y = 0; y < h; ++y) CopyMemoryFast(m_buffer.get() + row * static_cast<size_t>(y), image.constScanLine(y), row);
  }
  m_frame = NDIlib_video_frame_v2_t{};
  m_frame.xres = w;
  m_frame.yres = h;
  m_frame.FourCC = NDIlib_FourCC_video_type_BGRX;
  m_frame.frame_rate_N = static_cast<int>(rate);
  m_frame.frame_rate_D = static_cast<int>(scale);
  m_frame.picture_aspect_ratio = 0;
  m_frame.frame_format_type = NDIlib_frame_format_type_progressive;
  m_frame.timecode = NDIlib_send_timecode_synthesize;
  m_frame.p_data = m_buffer.get();
  m_frame.line_stride_in_bytes = static_cast<int>(row);
  m_frame.p_metadata = nullptr;
  m_frame.timestamp = 0;
  return true;
}

void UiStreamFrame::release() {
  m_buffer.reset();
  m_width = m_height = 0;
  m_frame = NDIlib_video_frame_v2_t{};
}

QImage QThreadUIStream::capture() {
  QImage image;
  // The window belongs to the GUI thread; the wait is one frame period at most and ends
  // at once when the program starts closing.
  orlivex::guicall::run([&] { image = uiStreamGrab(m_window); }, m_period);
  return image;
}

void QThreadUIStream::streamPass() {
  if (!m_senderCreated && !makeSender()) {
    QMutexLocker hold(&m_mutex);
    m_stop = true;
    return;
  }
  if (!m_sender) return;
  try {
    const QImage image = capture();
    // The conversion and the copy need no GUI thread.
    if (m_stop || !m_frame.fill(image, m_rate, m_scale)) return;
    // This is the synchronous call: NDI is done with the buffer when it returns, so the next
    // fill() may overwrite it.
    NDIlib_send_send_video_v2(m_sender, &m_frame.frame());
  } catch (...) {
    // The frame is skipped; the next pass tries again.
  }
}

namespace orlivex {

UiStream* createUiStream(MainWindow* window) { return new QThreadUIStream(window); }

}  // namespace orlivex
