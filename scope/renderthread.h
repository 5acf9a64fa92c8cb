// Holder of the scope canvas (the 32-bit pixel surface the hardware layer draws the
// scopes into) and of the draw table of the six tiles. Derives from QThread but is never
// started: every operation runs on the calling (GUI) thread.
#pragma once

#include <QMutex>
#include <QSize>
#include <QThread>

#include <cstdint>

#include "drawrecords.h"
#include "scopechannel.h"

class RenderThread : public QThread {
  Q_OBJECT
 public:
  explicit RenderThread(QObject* parent);
  ~RenderThread() override;

  // Creates the canvas when none exists and attaches it to the channel (64006).
  bool startYMDraw(QSize size);
  // Re-creates the canvas for a new size; the same size attaches the same canvas again.
  void sizeYMDraw(QSize size);
  // Detaches and releases the canvas.
  void closing();
  void setDisplayCount(long count) { m_displayCount = count; }

  // Sends one slot's draw and quality records, or the whole-view record.
  void setYMDraw(int slot, uint32_t drawType);
  void setYMDraw(uint32_t drawType);

  // Close and re-open the channel and the canvas; the second form first applies the
  // setup window's board switch words.
  void resetYMDraw();
  void resetYMDraw(const DWORD (&words)[16]);

  orlivex::scope::DrawSlot& slot(int i) { return m_draw[i]; }
  orlivex::scope::WholeView& wholeView() { return m_whole; }
  long displayCount() const { return m_displayCount; }
  void* canvasHandle() const;
  QSize canvasSize() const { return QSize(m_width, m_height < 0 ? -m_height : m_height); }
  // Negative while a canvas exists (rows run top to bottom).
  int32_t storedHeight() const { return m_height; }
  QSize lastSize() const { return m_lastSize; }

 private:
  void* exchangeHandle(void* handle);
  void sendDetach();
  void releaseCanvas(const char* function);
  void reopen(const DWORD* words);

  orlivex::scope::DrawSlot m_draw[orlivex::scope::kSlots];
  QObject* m_parent;
  orlivex::scope::WholeView m_whole;
  long m_displayCount = 1;
  int32_t m_width = 720;
  int32_t m_height = 480;
  uint32_t m_bitsPerPixel = 32;
  uint64_t m_imageSize = 720u * 480u * 4u;
  void* volatile m_handle = nullptr;
  uint8_t* m_buffer = nullptr;
  QSize m_lastSize{-1, -1};
  QMutex m_mutex;
};
