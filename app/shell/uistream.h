// The main window as an NDI video stream: a thread of its own captures the window at the
// configured rate (on the GUI thread, asked through guicall) and sends each capture as a
// BGRX frame.
#pragma once

#include <QThread>

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>

#include "ndilib.h"
#include "seams.h"

class QImage;
class QWidget;

// The connection metadata text of every sender, in Latin-1.
QByteArray uiStreamProductMetadata();

// GUI thread: the whole window as its screen (or the primary one) grabs it; null without
// a screen.
QImage uiStreamGrab(QWidget* window);

// The pixel buffer, reused while the size stays, and the frame that hands it over.
class UiStreamFrame {
 public:
  // Copies the image as 32-bit BGRX into the buffer, allocated anew when the size
  // changes, and fills the frame; false for an empty image.
  bool fill(const QImage& image, uint32_t rate, uint32_t scale);
  const NDIlib_video_frame_v2_t& frame() const { return m_frame; }
  void release();

 private:
  std::unique_ptr<uint8_t[]> m_buffer;
  int m_width = 0, m_height = 0;
  NDIlib_video_frame_v2_t m_frame{};
};

class QThreadUIStream : public QThread, public orlivex::UiStream {
  Q_OBJECT
 public:
  struct Timing {
    int startDelayMs = 1000;
    int closeWaitMs = 1000;
  };

  explicit QThreadUIStream(QWidget* window);
  QThreadUIStream(QWidget* window, Timing timing);
  ~QThreadUIStream() override;

  // Sets the stop flag and waits for the thread a bounded time.
  void closing();

  uint32_t type() const { return m_type; }
  uint32_t rate() const { return m_rate; }
  uint32_t scale() const { return m_scale; }
  int framePeriod() const { return m_period; }

 protected:
  void run() override;

 private:
  // Sleeps ms unless stopped first; false once stopped.
  bool sleepUnlessStopped(int ms);
  // Type 1: makes the sender on the first pass, then captures and sends one frame.
  void streamPass();
  bool makeSender();
  // The window's picture, asked of the GUI thread; null when none came within one frame
  // period.
  QImage capture();

  QWidget* m_window;
  const Timing m_timing;
  std::atomic<bool> m_stop{false};
  QMutex m_mutex;
  QWaitCondition m_wake;
  uint32_t m_type = 0, m_width = 0, m_height = 0, m_rate = 30, m_scale = 1;
  int m_period = 33;
  std::unique_ptr<char[]> m_name;
  bool m_senderCreated = false;
  NDIlib_send_instance_t m_sender = nullptr;
  UiStreamFrame m_frame;
};
