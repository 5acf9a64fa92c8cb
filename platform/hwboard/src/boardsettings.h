// Settings of the setup window, the audio routing and the H/S scope controls, kept per
// board: what a SetValue gives stays with the board through a close and re-open.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "hwb_internal.h"

namespace hwb {

constexpr uint32_t kAudioOutputs = 32;
constexpr uint32_t kBoardNetwork = AVBOARD_NETWORK;

// The H/S scope tables: calibration, emulation and curve.
constexpr uint32_t kHsTables = 3;

// What one board keeps between opens.
struct BoardKept {
  std::map<uint32_t, Stored> values;
  uint32_t routing[kAudioOutputs] = {};  // source bitmask per audio output
  std::string hsFile[kHsTables];         // current file per H/S table
  uint32_t hsCurveShown = 0;
};

// Copies what a SetValue carries (fields, and its text when it has one) into v.
void storeRecord(Stored& v, const MEDIACMD* rec);

// The groups of signal formats a format list offers (the start bits of value id 900):
// every group the format table holds when the source switches formats, else the group
// of the format it follows.
uint32_t formatOffer(bool switches, uint32_t current);
// The group bit of one signal-format code; 0 for a code of no group.
uint32_t formatGroup(uint32_t code);

// The name of a board type in the board list; the built-in board's for a type the list
// does not hold (the local hardware is the test board then).
std::string boardName(uint32_t board);

// The signal format a board keeps, VIDSIGNAL_UNKNOWN when none was set.
uint32_t keptFormat(uint32_t board);
// Forgets what every board keeps.
void forgetBoards();

class BoardSettings {
 public:
  // named: the channel stands on a named back-end (openName); audioChannels: of its source.
  BoardSettings(uint32_t board, const std::string& openName, bool named, uint32_t audioChannels);

  // Answer or apply one value command; false when the id is not one of these settings.
  bool get(MEDIACMD* rec, uint32_t id, long& result);
  bool set(MEDIACMD* rec, uint32_t id, long& result);
  bool handles(uint32_t id) const;
  // The kept position of an id (test interface), -1 when it holds none.
  long stored(uint32_t id) const;
  // A signal-format switch the channel made: kept for the next open.
  void keepFormat(const MEDIACMD* rec);

 private:
  long setChoice(const MEDIACMD* rec, uint32_t id);
  long setPictureMode(const MEDIACMD* rec);
  long setNetworkSource(const MEDIACMD* rec);
  long getHs(MEDIACMD* rec);
  long setHs(MEDIACMD* rec);
  void save();

  uint32_t board_;
  std::string openName_;
  bool named_;
  uint32_t audioChannels_;
  BoardKept kept_;
};

}  // namespace hwb
