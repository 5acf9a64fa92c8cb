// Fixture of the meter tests: the widget test application with its fresh settings
// folder, and the built-in test board open as the program's channel, its record log
// cleared.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "boardtest.h"
#include "hwboard_testing.h"
#include "qtestapp.h"

class QAudioMeterCtrl;
class QWidget;

namespace metertest {

void setSetting(const QString& key, int value);
void setScale(int scale);

// The records of that command and value id logged since the last clear.
std::vector<HWB_LOGENTRY> records(uint32_t command, uint32_t valueId);

// A one-time answer to the next command of a value id (GetValue unless command is
// given): the named fields as given, result 1.
struct Answer {
  uint32_t fields = 0;
  uint32_t position = 0, start = 0, end = 0, videoMask = 0, audioMask = 0;
  uint32_t command = 0;
};
void answerOnce(uint32_t valueId, const Answer& a);
void answerAlways(uint32_t valueId, const Answer& a);

// What the log file gained since the fixture started.
std::string newLogText();

class MeterTest : public orlivex::test::QtTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A panel in a shown host of the main window's meter size (192 x 486), with its poll
  // timer stopped: tests drive the poll themselves.
  QAudioMeterCtrl& buildPanel(int channels = 8, int width = 192, int height = 486);
  // Runs one poll with every level answer given (levels in start, peaks in end), and
  // the eight loudness answers when the scale reads them.
  void pollWith(uint32_t levels, uint32_t peaks, const std::vector<uint32_t>& loudness = {});

  std::unique_ptr<QWidget> host;
  QAudioMeterCtrl* panel = nullptr;
  size_t logStart = 0;
  std::unique_ptr<orlivex::test::TestBoard> board;
};

}  // namespace metertest
