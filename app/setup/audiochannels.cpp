#include "audiochannels.h"

#include "settingsstore.h"

QAudioChannelsWidget::QAudioChannelsWidget(QString title, bool, QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle(title);
  setObjectName(title);
}

void QAudioChannelsWidget::updateChannelCount() { m_channels = intOrlivex(QStringLiteral("AudioChannels"), 8); }
