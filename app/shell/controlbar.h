// The block of icon buttons beside the meters: every button starts a command of the
// main window (its parent), connected by text signature; the bar itself switches the
// data view button, builds the capture menu and opens the manual.
#pragma once

#include <QString>
#include <QWidget>

#include "seams.h"

class QImageButton;
class QImageToggle;
class QMenu;

namespace orlivex {

// The manual's path for an application folder: a bundle's "MacOS" folder is replaced
// by its "Resources/html/" folder; any other folder gets the name appended as it is.
QString manualPath(const QString& appDir, const QString& fileName);

}  // namespace orlivex

class QControlBar : public QWidget, public orlivex::ToolBar {
  Q_OBJECT
 public:
  explicit QControlBar(QWidget* parent);

  // The toolbar seam.
  QWidget* widget() override { return this; }
  void setDisplayCount(int count) override;
  void clearAreaSelect() override;
  bool areaSelect() override;
  void setDataOn(bool on) override;

  // A new capture menu without parent, its entries connected; the caller owns it.
  QMenu* buildCaptureMenu();

  QImageButton* scopeButton() const { return m_scope; }
  QImageButton* dataButton() const { return m_data; }
  QImageButton* captureButton() const { return m_capture; }
  QImageToggle* areaSelectToggle() const { return m_areaSelect; }

 signals:
  void showScope();
  void showData();
  void screenShot();
  void frameShot();
  void frameJpg();
  void LoadFrame();
  void LoadFrameJpg();

 public slots:
  void onData();
  void onScope();
  void onScreenShot();
  void onManual();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QImageButton* m_scope;
  QImageButton* m_setup;
  QImageButton* m_ipSetup;
  QImageButton* m_data;
  QImageButton* m_capture;
  QImageButton* m_manual;
  QImageButton* m_displayMode;
  QImageButton* m_events;
  QImageToggle* m_areaSelect;
  QImageButton* m_web;
  QImageButton* m_info;
  QImageButton* m_audioRouting;
};
