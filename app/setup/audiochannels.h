// The audio routing window; the main window keeps one, hidden until the user opens it.
#pragma once

#include <QWidget>

class QAudioChannelsWidget : public QWidget {
  Q_OBJECT
 public:
  QAudioChannelsWidget(QString title, bool build, QWidget* parent);

  // Takes the channel count from the setting "AudioChannels" (default 8).
  void updateChannelCount();
  int channelCount() const { return m_channels; }

 private:
  int m_channels = 8;
};
