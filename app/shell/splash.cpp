/*
 * Runs a splash window with the help of a small worker thread: the thread ticks at a fixed period,
 * and its queued signals make the GUI thread repaint or hide the frame. Both sides share the stop
 * flag, period, start time and duration under one mutex. A frame is shown by begin, gets a
 * deadline from end, and leaves through goAway, which joins the thread before hiding and which a
 * click reaches as well.
 */
#include "splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>

#include <atomic>

#include "appfonts.h"
#include "panelbuttons.h"
#include "syncwait.h"
#include "sysutil.h"

QUpdateSplash::QUpdateSplash(QObject* parent) : QThread(parent) {}

QUpdateSplash::~QUpdateSplash() {
  // Joined here, while the mutex and the fields that run() uses still exist; QThread's own
  // destructor runs after they are gone.
  end();
}

void QUpdateSplash::begin(unsigned long period) {
  {
    QMutexLocker hold(&m_mutex);
    m_period = period;
    m_duration = 0;
    m_stop = false;
    // Taken here rather than on the thread, so an end() armed at once is not undone.
    m_startMs = vsyncGetCurMs();
  }
  start(QThread::NormalPriority);
}

void QUpdateSplash::endAfter(unsigned long ms) {
  QMutexLocker hold(&m_mutex);
  m_startMs = vsyncGetCurMs();
  m_duration = ms;
}

void QUpdateSplash::end() {
  {
    QMutexLocker hold(&m_mutex);
    m_duration = 0;
    m_stop = true;
  }
  // The lock is released by now: run() takes it to see m_stop, so waiting with it held would never
  // return. The wait can last about one period, as run() may be asleep.
  wait();
}

void QUpdateSplash::run() {
  unsigned long period = 0;
  for (;;) {
    {
      QMutexLocker hold(&m_mutex);
      if (m_stop) break;
      // The deadline is checked once per period, so it is met late rather than early: with a
      // period of 66 and a duration of 100, the checks near 0 and 66 fail and the one near 132
      // completes. One more timeout() follows before the loop sees m_stop.
      if (m_duration && vsyncGetCurMs() - m_startMs > m_duration) {
        m_stop = true;
        // Emitted with the mutex held, which works because the frame lives in another thread and
        // its slot is queued. A direct call would reach end() and block on this same mutex.
        emit complete();
      }
      period = m_period;
    }
    msleep(period);
    emit timeout();
  }
  ErrOut("Splash Thread Ended\n");
}

QSplashFrame::QSplashFrame(QString path)
    : QFrame(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_path(path),
      m_image(new QPixmap(path)),
      m_thread(new QUpdateSplash(this)),
      m_button(new QFontButton(this)),
      m_info(new QLabel(this)) {
  setFixedSize(m_image->size());
  const QColor accent(35, 225, 215);
  m_button->setString(QString());
  m_button->setColor(accent);
  m_button->setAltColor(accent);
  m_button->setHiColor(accent);
  m_button->setStylePush(true);
  m_button->hide();
  connect(m_button, SIGNAL(clicked()), this, SLOT(goAway()));
  m_info->hide();
  connect(m_thread, SIGNAL(timeout()), this, SLOT(refresh()));
  connect(m_thread, SIGNAL(complete()), this, SLOT(goAway()));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_MouseTracking);
}

QSplashFrame::~QSplashFrame() {
  disconnect(m_thread, SIGNAL(timeout()), this, SLOT(refresh()));
  disconnect(m_thread, SIGNAL(complete()), this, SLOT(goAway()));
  // Stops and joins the thread before the frame goes.
  delete m_thread;
  m_thread = nullptr;
  delete m_image;
}

void QSplashFrame::setPosition(const QString& application) {
  QSettings settings(QStringLiteral("Quorvel"), application);
  if (!settings.contains(QStringLiteral("position"))) return;
  const QPoint centre = settings.value(QStringLiteral("position")).toRect().center();
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    // Subtracting the frame's own centre gives its top left corner: on a 1920x1080 screen at 0,0 a
    // 600x400 frame goes to (959,539) - (299,199) = (660,340). When no screen holds the stored
    // centre, the frame is not moved.
    if (g.contains(centre)) move(g.center() - rect().center());
  }
}

void QSplashFrame::centerOnScreen() {
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    if (g.contains(m_point)) move(g.center() - rect().center());
  }
}

void QSplashFrame::centerOnWidget(QWidget* widget) {
  if (!widget || widget->width() < 1 || widget->height() < 1) {
    centerOnScreen();
    return;
  }
  centerOnRect(widget->geometry());
}

void QSplashFrame::centerOnRect(QRect r) {
  if (r.width() < 1 || r.height() < 1) {
    centerOnScreen();
    return;
  }
  move(r.center() - rect().center());
}

void QSplashFrame::placeMessage() {
  const int b = m_button->width();
  const QRect place((width() - b) / 2, height() - 25, b, 25);
  m_button->setGeometry(place);
  m_info->setGeometry(place);
}

// Recentres the frame as well, so a message or info text moves it to the screen that holds
// m_point, whatever placement came before.
void QSplashFrame::adjustMessage() {
  placeMessage();
  centerOnScreen();
}

void QSplashFrame::setMessage(QString text, QColor colour) {
  m_message = text;
  m_messageColor = colour;
  m_button->setString(text);
  adjustMessage();
  m_button->show();
  update();
}

void QSplashFrame::clearMessage() {
  m_message.clear();
  m_button->setString(QString());
  m_button->hide();
  update();
}

void QSplashFrame::setInfo(QString text) {
  m_info->setText(text);
  adjustMessage();
  m_info->show();
  update();
}

void QSplashFrame::clearInfo() {
  m_info->clear();
  m_info->hide();
  update();
}

void QSplashFrame::begin(unsigned long period) {
  show();
  if (!m_thread->isRunning()) m_thread->begin(period);
  update();
}

void QSplashFrame::end(unsigned long ms) {
  m_thread->endAfter(ms);
}

void QSplashFrame::goAway() {
  if (m_thread->isRunning()) m_thread->end();
  hide();
}

void QSplashFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPixmap(QRect(0, 0, width(), height()), *m_image);
  p.setPen(QColor(45, 41, 38));
  p.drawText(QRect(0, 0, width() - 48, height() - 12), Qt::AlignHCenter | Qt::AlignBottom, versionString());
}

void QSplashFrame::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) goAway();
}

namespace orlivex {

Splash* createSplash(const QString& imagePath) {
  return new QSplashFrame(imagePath);
}

namespace {
std::atomic<unsigned long> g_splashHoldMs{1200};
}  // namespace

void setSplashHold(unsigned long ms) { g_splashHoldMs = ms; }

// The frame has no parent and goAway only hides it, so the caller owns the result. The sleep holds
// up the calling thread, not the ticks.
Splash* openSplash() {
  Splash* splash = createSplash(QStringLiteral(":/image/orlivex.png"));
  splash->setPosition(QStringLiteral("Orlivex"));
  splash->begin(66);
  QThread::msleep(g_splashHoldMs);
  return splash;
}

}  // namespace orlivex
