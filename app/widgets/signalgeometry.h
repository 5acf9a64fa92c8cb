// Program-wide state shared by many windows: where the picture lines of the current
// signal start, the active picture region, the dimness level and the lock count.
// GUI thread only.
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

class QPainter;
class QPushButton;
class QShaderRange;

extern int g_vidSignalLineOffset;
extern int g_vidSignalIOffset;
extern bool g_vidSignalInterlaced;
extern long m_vidSignalPixelOffset;
extern QRect g_activeRegion;
extern int g_dim;  // alpha 0 (none) to 230 (darkest)
extern long g_lockCount;

// Asks the open channel for the line geometry (value 317); true when it changed.
bool initVidSignalLineOffset();
int vidSignalLineOffset();
int vidSignalIOffset();
bool vidSignalInterlaced();
int vidSignalMinOffset();
int vidSignalMaxOffset();
void setVidSignalPixelOffset(long offset);
long vidSignalPixelOffset();

// Note the order: the horizontal pair first.
void setActiveRegion(int left, int right, int top, int bottom);
QRect getActiveRegion();

int getDim();
void setDim(int dim);
void ymDrawDim(QPainter* painter, QRect r);
// Lets the user pick a level; true when g_dim changed.
bool openDim();

// Counts lock events minus unlock events around the scope canvas.
void qLockEvent(const char* file, long line, QString function, QString state);

namespace orlivex::dim {

const int kMaxAlpha = 230;

// Percent the user picks (0..100) to the stored alpha, and back.
int percentToAlpha(int percent);
int alphaToPercent(int alpha);

}  // namespace orlivex::dim

class QDimSelect : public QDialog {
  Q_OBJECT
 public:
  explicit QDimSelect(QWidget* parent = nullptr);
  void init();
  int getValue() const;
  QShaderRange* range() const { return m_range; }
  QPushButton* doneButton() const { return m_done; }

 public slots:
  void onDone();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QShaderRange* m_range = nullptr;
  QPushButton* m_done = nullptr;
};
