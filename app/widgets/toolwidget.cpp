/*
 * Gives a tool window a memory of its place and visibility, kept in the settings group that bears
 * its name. restore() reads that state and saveGeometry() writes it, also on behalf of closing().
 * The window filters its own events, so listeners hear of a key before its handler runs, and
 * showing or hiding is announced together with the name.
 */
#include "toolwidget.h"

#include <QEvent>
#include <QPainter>
#include <QRect>

#include "settingsstore.h"

QToolWidget::QToolWidget(QString name, QWidget* parent) : QWidget(parent), m_name(name) {
  m_constructing = true;
  // A title bar with a close button only.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(name);
  m_constructing = false;
  installEventFilter(this);
}

void QToolWidget::restore(bool geometry, bool visibility) {
  QSettingsOrlivex store;
  store.beginGroup(m_name);
  if (geometry && store.contains(QStringLiteral("geometry"))) {
    // A value that is no rectangle (an older window state, say) would shrink the window
    // to nothing: it is passed over.
    const QRect stored = store.value(QStringLiteral("geometry")).toRect();
    if (stored.isValid()) setGeometry(stored);
  }
  // Visibility that is not asked for or not stored hides the window.
  if (visibility && store.contains(QStringLiteral("visible")))
    setVisible(store.value(QStringLiteral("visible"), false).toBool());
  else
    hide();
  store.endGroup();
}

void QToolWidget::saveGeometry() {
  // A save during construction would overwrite the stored state with a new window's defaults.
  if (m_constructing) return;
  QSettingsOrlivex store;
  store.beginGroup(m_name);
  store.setValue(QStringLiteral("geometry"), geometry());
  store.setValue(QStringLiteral("visible"), isVisible());
  store.endGroup();
}

void QToolWidget::closing() {
  saveGeometry();
}

bool QToolWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
    emit postKeyEvent(watched, event);
  // The base returns false, so the key goes on to the window's own handler.
  return QObject::eventFilter(watched, event);
}

void QToolWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(55, 55, 55, 255));
}

void QToolWidget::showEvent(QShowEvent*) {
  emit trackVisible(m_name, true);
}

void QToolWidget::hideEvent(QHideEvent*) {
  emit trackVisible(m_name, false);
}
