// The program-wide channel state the scope view uses, and the steps of opening the
// channel that the view and its canvas holder share.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "channelstate.h"
#include "hwboard.h"
#include "mediacmd.h"
#include "ymtypes.h"

extern uint32_t g_dwInfChan;          // information channel answered by avChannels
extern QELVIDEO m_vvVid;              // video information of the open channel
extern QELAUDIO m_vvAud;              // audio information of the open channel

namespace orlivex::scope {

const uint32_t kBoardNetwork = 18;

struct OpenSpec {
  uint32_t flags = 0x700;  // 0x1700 for a named back-end
  bool named = false;      // false: the name is null
  QByteArray name;
};

// What avOpen gets for an input board: the scope-link back-ends 13 to 17 and the network
// source 18 by name, every other board the local hardware.
OpenSpec openSpecFor(uint32_t board, const QString& networkAddress);

// Opens the channel for gdwBoard into g_dChanInt (under the channel write lock); answers
// the handle, null when the open failed.
HWBHANDLE openScopeChannel();

// The records every freshly opened channel gets: the video delay (64002) and 735.
void sendFreshChannelRecords();

// avChannels, then avGetInfo of the video and the audio side. A side whose size, rate or
// scale reads zero keeps the previous values of those fields. False when avChannels or
// the video avGetInfo fails.
bool readChannelInfo();

// Takes the outside description into the kept one, field pair by field pair: a zero
// width or height keeps the previous size, a zero rate or scale the previous rate, a
// zero sample rate or channel count the previous one.
void takeVideoInfo(const QELVIDEO& fresh, QELVIDEO& kept);
void takeAudioInfo(const QELAUDIO& fresh, QELAUDIO& kept);

// Text in a reply's data area: at most up to the record's size, always terminated.
QString recordText(const MEDIACMD& record);

// Writes a 32-bit value under "QEL\Advanced\<section>" (failures are not reported).
void writeAdvanced(const char* section, const char* name, uint32_t value);

}  // namespace orlivex::scope
