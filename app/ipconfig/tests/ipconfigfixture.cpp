/*
 * Gives each test a fresh start: a running Qt application, a reset PTP state and a store whose
 * listed keys are empty or 0. The fixture owns one dialog at a time, which make() replaces and
 * TearDown() destroys, and select() works on the controls of that dialog. A test fills the store
 * after SetUp(), since SetUp() clears it.
 */
#include "ipconfigfixture.h"

#include <QComboBox>

#include "ipconfigstore.h"
#include "nettime_testing.h"

namespace ipconfigtest {

void DialogTest::SetUp() {
  // Comes first because Qt widgets cannot be created without an application object.
  ensureQtApp();
  ymPTPTestReset();
  clearStore();
}

void DialogTest::TearDown() {
  // The dialog goes before the PTP state is reset, so no dialog is alive during the reset.
  m_dialog.reset();
  ymPTPTestReset();
}

QIPVideoConfig* DialogTest::make(bool standAlone) {
  // Destroys the old dialog before the new one is built. The assignment alone would build the new
  // one first, and two dialogs would share the store for a moment. The returned pointer is not
  // owned by the caller and ends with the next make() or TearDown().
  m_dialog.reset();
  m_dialog = standAlone ? std::make_unique<QIPVideoConfig>(true, nullptr)
                        : std::make_unique<QIPVideoConfig>(static_cast<QWidget*>(nullptr));
  return m_dialog.get();
}

// Picks the entry by its item data, not by its position or text, and settles so that the next line
// of a test sees the outcome.
void DialogTest::select(const char* box, unsigned value) {
  QIPVideoConfig::selectFromData(get<QComboBox>(box), value);
  settle();
}

void DialogTest::clearStore() {
  const char* const texts[] = {"IpGrandMasterID",
                               "SfpTopIPAddress",
                               "SfpBottomIPAddress",
                               "SfpSubnetMask",
                               "SfpGateway",
                               "TransmitIp",
                               "TransmitDestinationIp",
                               "TransmitInterface",
                               "TransmitAudIp",
                               "TransmitAudDestinationIp",
                               "TransmitAudInterface",
                               "TransmitAncIp",
                               "TransmitAncDestinationIp",
                               "TransmitAncInterface",
                               "ReceiveSourceIp",
                               "ReceiveDestinationIp",
                               "ReceiveInterface",
                               "ReceiveAudSourceIp",
                               "ReceiveAudDestinationIp",
                               "ReceiveAudInterface",
                               "ReceiveAncSourceIp",
                               "ReceiveAncDestinationIp",
                               "ReceiveAncInterface"};
  const char* const numbers[] = {"UseCurrentIpSettings",
                                 "TransmitSourcePort",
                                 "TransmitRemotePort",
                                 "TransmitFlags",
                                 "TransmitAudSourcePort",
                                 "TransmitAudRemotePort",
                                 "TransmitAudFlags",
                                 "TransmitAudPacketLength",
                                 "TransmitAudChannels",
                                 "TransmitAncSourcePort",
                                 "TransmitAncRemotePort",
                                 "TransmitAncFlags",
                                 "VideoType",
                                 "ClockType",
                                 "ClockSettings",
                                 "ClockDomain",
                                 "ReceiveSourcePort",
                                 "ReceiveDestinationPort",
                                 "ReceiveFlags",
                                 "ReceiveAudSourcePort",
                                 "ReceiveAudDestinationPort",
                                 "ReceiveAudFlags",
                                 "ReceiveAncSourcePort",
                                 "ReceiveAncDestinationPort",
                                 "ReceiveAncFlags",
                                 "J2KTransmitUllMode",
                                 "J2kReceiveAudioNumber",
                                 "SignalFormat",
                                 "IpGrandMasterDomain"};
  // Only channels 0 and 1 are cleared, text keys to empty and number keys to "0", each with the
  // flag of its kind. A key in neither list, such as ReceiveAudPacketLength or a numbered audio
  // key, keeps what was last stored.
  for (int c = 0; c < 2; ++c) {
    for (const char* name : texts) setCfgValue(name, QString(), true, c);
    for (const char* name : numbers) setCfgValue(name, QStringLiteral("0"), false, c);
  }
}

}  // namespace ipconfigtest
