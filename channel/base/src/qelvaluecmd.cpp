// The value-command dispatcher: GetValue, SetValue and ValueSupported records reach the
// one accessor their value id names (the rows of qelvalue_ids.inc).
#include <algorithm>
#include <vector>

#include "errlog.h"
#include "qelsettings.h"
#include "syshelp.h"

namespace {

using ValueFn = int (*)(CQELSettings*, MEDIACMD*, char*);

// The unsigned form of -1: ValueCmd stores an accessor's answer in position and compares it with
// this to detect a failure.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kRelativeBits = 0x80u | 0x200u | 0x800u;
// Consumed by applyFlags, which masks it out so that it does not reach the record's flags.
constexpr uint32_t kAddOnly = 0x80000000u;  // row flag: add the bits, clear nothing
constexpr uint32_t kFlagMasksGiven = 0x20u;
constexpr uint32_t kFlagRipple = 0x200000u;
constexpr uint32_t kFlagUsingCurrent = 0x40000u;
// Room for any text an accessor may write from byte 76 or 85 (4096 with its zero).
constexpr size_t kScratch = (MEDIACMD_STD_SIZE - MEDIACMD_HEADER_SIZE) + 16;
constexpr size_t kUserTextScan = 4108;

// The set function runs for ctSetValue; every other command, ctValueSupported included, runs the
// get function.
struct ValueRow {
  uint32_t id;
  uint32_t flags;
  ValueFn get;
  ValueFn set;
};

uint32_t dataRoom(const MEDIACMD* c) { return mediaCmdDataSize(c); }

}  // namespace

// Ids with steps of their own.
namespace vx {

// All three masks are written to the record whichever one is asked for; which picks the answer: 0
// video, 1 audio, otherwise info.
int channelMasks(CQELSettings* s, MEDIACMD* c, int which) {
  int v = s->getVidChan();
  int a = s->getAudChan();
  int i = s->getInfChan();
  c->videoMask = static_cast<uint32_t>(v);
  c->audioMask = static_cast<uint32_t>(a);
  c->infoMask = static_cast<uint32_t>(i);
  return which == 1 ? a : which == 0 ? v : i;
}

int alsoEnd(MEDIACMD* c, int answer) {
  c->end = static_cast<uint32_t>(answer);
  return answer;
}

// The text left in t comes from m_recordDirectory, because the copy starts at t[0] after
// getRecDrive has run.
int getRecordDrive(CQELSettings* s, MEDIACMD*, char* t) {
  s->getRecDrive(t);
  size_t n = strnlen(s->m_recordDirectory, CQELSettings::kTextRoom - 1);
  memcpy(t, s->m_recordDirectory, n);
  t[n] = '\0';
  strStripEnd(t, static_cast<uint32_t>(n + 1));
  return 1;
}

int setRecordDrive(CQELSettings* s, char* t) {
  // Stopping at kScratch - 2 leaves room for the slash and the zero that may be appended below.
  size_t n = strnlen(t, kScratch - 2);
  t[n] = '\0';
  n = strStripEnd(t, static_cast<uint32_t>(n + 1));
  if (n == 0 || t[n - 1] != '/') {
    t[n++] = '/';
    t[n] = '\0';
  }
  s->setRecDrive(t);
  // A folder the member cannot hold is refused whole.
  if (n >= CQELSettings::kTextRoom) return -1;
  // The length test above guarantees that n + 1 bytes, zero included, fit the member.
  memcpy(s->m_recordDirectory, t, n + 1);
  strStripEnd(s->m_recordDirectory, static_cast<uint32_t>(n + 1));
  return 0;
}

int loadSpace(CQELSettings* s, MEDIACMD* c, char* t, int which) {
  // The path may start nine bytes into the text. With "C:\" there, t[10] is ':' and t[11] is '\',
  // so the name is t + 9; otherwise it is t. Only the edit space (4) also accepts '/' after the
  // colon.
  bool drive = t[10] == ':' && (t[11] == '\\' || (which == 4 && t[11] == '/'));
  char* name = drive ? t + 9 : t;
  strStripEnd(name, 4097);
  uint32_t ripple = (c->flags & kFlagRipple) ? 1 : 0;
  switch (which) {
    case 1: return s->setLoadClipSpace(name, c->start, c->end, ripple);
    case 2: return s->setLoadTCSpace(name, c->start, c->end, ripple);
    case 3: return s->setLoadFilmSpace(name, c->start, c->end, ripple);
    default: return s->setLoadEditSpace(name, c->start, c->end, ripple);
  }
}

// Texts one after another: a further text counts only when the ones before leave room.
int userTexts(CQELSettings* s, MEDIACMD* c, char* t, uint32_t id) {
  char* t1 = t;
  size_t l1 = strlen(t1);
  // The second text is looked for only while twice the first length is within the scan limit: 2054
  // gives 4108 and passes, 2055 gives 4110 and passes null. The third follows the same pattern and
  // also needs a second.
  char* t2 = l1 + l1 <= kUserTextScan ? t1 + l1 + 1 : nullptr;
  size_t l2 = t2 ? strlen(t2) : 0;
  char* t3 = t2 && l1 + l2 + l2 <= kUserTextScan ? t2 + l2 + 1 : nullptr;
  switch (id) {
    case 900000: return s->setUserLogIn(t1, t2, t3, c->position);
    case 900002: return s->getUserList(c->position, t1, t2, &c->start);
    default: return s->setUserAdd(t1, t2, c->position);
  }
}

int gpiIn(CQELSettings* s, MEDIACMD* c) {
  // Read before the call, because getGPIIn receives pointers into the record and start selects
  // whether both log lines appear.
  bool log = c->start == 1;
  if (log) ErrOut("\ngetGPIIn called %s() %s(%d)", "ValueCmd", "qelsettings", 2564);
  int r = s->getGPIIn(&c->videoMask, &c->audioMask, &c->infoMask);
  if (log) ErrOut("\npost getGPIIn, returning %d", r);
  return r;
}

int exportClip(CQELSettings* s, MEDIACMD* c, char* t) {
  uint32_t f = c->flags;
  return s->setExportClip(c->start, c->end, c->position, static_cast<uint32_t>(c->speed), t + 9, (f & 0x1) != 0,
                          c->videoMask, c->audioMask, (f & 0x4000) != 0, (f & 0x80000) != 0, (f & kFlagRipple) != 0,
                          c->infoMask);
}

// A picture buffer as large as the record's data area and never smaller than a path.
std::vector<char> pictureBuffer(const MEDIACMD* c) {
  uint32_t room = dataRoom(c);
  // The floor of kScratch lets an accessor write a path even when the record's data area is small,
  // and the extra byte stays zero after the copy.
  std::vector<char> buf(std::max<size_t>(room, kScratch) + 1, 0);
  memcpy(buf.data(), c->data, room);
  return buf;
}

// Puts a path answer into the record; false when it does not fit.
bool putPath(MEDIACMD* c, const char* path) {
  // The terminator counts: a room of 10 takes 9 characters, while 10 are refused and the record is
  // left untouched.
  size_t n = strnlen(path, kScratch);
  if (n + 1 > dataRoom(c)) return false;
  memcpy(c->data, path, n + 1);
  return true;
}

// Position selects the form of the request. Zero or all ones asks for a path, which goes back
// through putPath; another value is a byte count, and the picture itself is copied into the data
// area with size set to match.
int getPicon(CQELSettings* s, MEDIACMD* c) {
  uint32_t room = dataRoom(c);
  bool noCreate = (c->flags & kFlagUsingCurrent) != 0;
  std::vector<char> buf = pictureBuffer(c);
  int r;
  if (c->position == kAllOnes || c->position == 0) {
    r = s->getPiconFrame(buf.data(), c->position, c->start, noCreate);
    // A path the record cannot hold is a failure: the size never grows past its bytes.
    if (r != -1 && !putPath(c, buf.data())) {
      c->size = MEDIACMD_HEADER_SIZE;
      r = -1;
    }
    // Set after the call because start is also the frame passed to getPiconFrame.
    c->start = s->m_defaultPiconFrame;
    return r;
  }
  // A byte count above the room fails without calling the accessor.
  r = c->position <= room ? s->getPiconFrame(buf.data(), c->position, c->start, noCreate) : -1;
  // The unsigned cast makes every other negative answer exceed the room too. A good answer of 2000
  // gives a size of header plus 2000 and returns 1, so the byte count is read from size, not from
  // position.
  if (r == 0 || r == -1 || static_cast<uint32_t>(r) > room) {
    c->size = MEDIACMD_HEADER_SIZE;
    return -1;
  }
  memcpy(c->data, buf.data(), static_cast<size_t>(r));
  c->size = MEDIACMD_HEADER_SIZE + static_cast<uint32_t>(r);
  return 1;
}

int setPicon(CQELSettings* s, MEDIACMD* c) {
  // Start acts as an offset here, with all ones meaning none: position 100 and start 5 address
  // 105.
  if (c->start != kAllOnes) c->position += c->start;
  std::vector<char> buf = pictureBuffer(c);
  int r = s->setPiconFrame(buf.data(), c->position, (c->flags & kFlagUsingCurrent) != 0);
  // The record is rewritten only if the accessor changed the buffer, and then as a path; one that
  // does not fit leaves the data as it was.
  if (memcmp(buf.data(), c->data, dataRoom(c)) != 0) putPath(c, buf.data());
  return r;
}

int previewJpeg(CQELSettings* s, MEDIACMD* c) {
  uint32_t room = dataRoom(c);
  if (c->position != kAllOnes && c->position > room) return -1;
  std::vector<char> buf = pictureBuffer(c);
  int r = s->getPreviewJPEG(buf.data(), c->position);
  // Bytes are copied only when the answer equals the requested count. For a position of 1000, an
  // answer of 900 is returned but the data stays unchanged; with all ones nothing is copied.
  if (c->position != kAllOnes && r > 0 && static_cast<uint32_t>(r) == c->position)
    memcpy(c->data, buf.data(), static_cast<size_t>(r));
  return r;
}

}  // namespace vx

namespace {

// These shorthands are for the rows of qelvalue_ids.inc. They name c and t, so they expand
// correctly only inside the lambda of QV_FN. Names starting with O pass a pointer, so the accessor
// writes straight into the record.
#define POS c->position
#define STA c->start
#define END c->end
#define SPD static_cast<uint32_t>(c->speed)
#define VM c->videoMask
#define AM c->audioMask
#define IM c->infoMask
#define OPOS &c->position
#define OSTA &c->start
#define OEND &c->end
#define OSPD reinterpret_cast<uint32_t*>(&c->speed)
#define OVM &c->videoMask
#define OAM &c->audioMask
#define OIM &c->infoMask
#define OALT &c->cmdalt
#define OCMD &c->command
// The text starts at byte 76 of the record, so nine further on is byte 85.
#define T85 (t + 9)
#define UT reinterpret_cast<uint8_t*>(t)
#define RT reinterpret_cast<char*>(c->data)
#define SENT static_cast<int>(c->position)
#define NOPE (-1)
// The comma expression sets both ends and itself yields 0x10000, which becomes the answer if used
// alone. The outer parentheses keep its comma from splitting a macro argument.
#define RANGE (c->start = 0, c->end = 0x10000)
#define START0 (c->start = 0)
#define F(bits) (bits)
#define ADD(bits) ((bits) | kAddOnly)
// A zero row flag makes applyFlags return without touching the record's flags.
#define UNCH 0u
// The lambda captures nothing, which is what lets it convert to the plain ValueFn pointer stored
// in a row.
#define QV_FN(expr)                                           \
  [](CQELSettings* s, MEDIACMD* c, char* t) -> int {          \
    (void)s;                                                  \
    (void)c;                                                  \
    (void)t;                                                  \
    return static_cast<int>(expr);                            \
  }
#define QV(id, flags, get, set) {static_cast<uint32_t>(id), flags, QV_FN(get), QV_FN(set)},

// Rows may stand in any order, but an id outside every range of kRuns is not indexed and cannot be
// found. Adding such an id means extending kRuns as well.
const ValueRow kRows[] = {
#include "qelvalue_ids.inc"
};

#undef QV
#undef QV_FN

struct Run {
  uint32_t first, last;
};
// Both bounds are inclusive. The runs must stay ascending and must not overlap, since findRow
// searches on their first ids.
constexpr Run kRuns[] = {{1, 1030},          {3000, 3009},       {10000, 10005},     {20000, 20002},
                         {50000, 50011},     {60000, 60004},     {64000, 64005},     {64250, 64265},
                         {65536, 65546},     {100000, 100006},   {900000, 900006},   {1000000, 1000008},
                         {1100000, 1100021}, {0x7FFF0002, 0x7FFF0002}};
constexpr size_t kRunCount = sizeof kRuns / sizeof kRuns[0];

// Per run, the row of each id (or -1): the id is placed by its run, then indexed.
struct RunIndex {
  std::vector<int16_t> slots[kRunCount];
  RunIndex() {
    for (size_t r = 0; r < kRunCount; ++r) slots[r].assign(kRuns[r].last - kRuns[r].first + 1, -1);
    // If two rows share an id, the later one replaces the earlier in the slot. The int16_t slots
    // limit the table to 32768 rows.
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
      for (size_t r = 0; r < kRunCount; ++r) {
        if (kRows[i].id >= kRuns[r].first && kRows[i].id <= kRuns[r].last)
          slots[r][kRows[i].id - kRuns[r].first] = static_cast<int16_t>(i);
      }
    }
  }
};

const ValueRow* findRow(uint32_t id) {
  // Built once, on the first lookup; the language makes that initialization thread-safe.
  static const RunIndex index;
  // Binary placement over the run bounds: a fixed number of comparisons.
  size_t lo = 0, hi = kRunCount;
  // Finds the last run whose first id is not above id, or run 0. For 3005 the bounds shrink from
  // 0..14 to 0..7, 0..3, 1..3 and 1..2, leaving run 1 and slot 5.
  while (lo + 1 < hi) {
    size_t mid = (lo + hi) / 2;
    if (id >= kRuns[mid].first) lo = mid; else hi = mid;
  }
  // Rejects ids in the gaps, such as 2000, which lands in run 0 but lies past 1030. It must
  // precede the subtraction, which would otherwise index outside the slots.
  if (id < kRuns[lo].first || id > kRuns[lo].last) return nullptr;
  int16_t slot = index.slots[lo][id - kRuns[lo].first];
  return slot < 0 ? nullptr : &kRows[slot];
}

bool mpegPair(uint32_t id) { return (id >= 700 && id <= 719) || (id >= 905 && id <= 909); }

// With flags 0x281, a row of 0x40 clears 0x80 and 0x200 and gives 0x41, while ADD(0x40) keeps them
// and gives 0x2C1.
void applyFlags(MEDIACMD* c, uint32_t rowFlags) {
  if (rowFlags == 0) return;
  if (rowFlags & kAddOnly) c->flags |= rowFlags & ~kAddOnly;
  else c->flags = (c->flags & ~kRelativeBits) | rowFlags;
}

}  // namespace

// Runs one record through its row: request members are set, the accessor works on a bounded copy
// of the text, and the answer replaces position and is returned. A null record gives -1, and an id
// without a row goes to the default handlers, whose result is returned directly.
int CQELSettings::ValueCmd(MEDIACMD* cmd) {
  if (!cmd) return -1;
  // Accessors read the value members of their own call.
  std::lock_guard<std::recursive_mutex> hold(m_valueLock);
  // Without the masks flag the caller's mask fields are not used; the accessor sees every channel
  // selected.
  if (!(cmd->flags & kFlagMasksGiven)) cmd->videoMask = cmd->audioMask = cmd->infoMask = kAllOnes;
  m_valueCommand = cmd->command;
  m_value = cmd->position;
  m_valueStart = cmd->start;
  m_valueEnd = cmd->end;

  const uint32_t id = cmd->cmdalt;
  const ValueRow* row = findRow(id);
  if (!row) return cmd->command == ctSetValue ? setDefault(cmd) : getDefault(cmd);

  // Accessors see the record's text within its data area only; what they write back
  // is cut to that area and terminated.
  const uint32_t room = dataRoom(cmd);
  // Capping at kScratch - 1 keeps at least two zero bytes at the end of text, so string calls on
  // it stop inside the array.
  const size_t inRoom = std::min<size_t>(room, kScratch - 1);
  char text[kScratch + 1];
  memcpy(text, cmd->data, inRoom);
  memset(text + inRoom, 0, sizeof text - inRoom);
  char before[kScratch + 1];
  memcpy(before, text, sizeof before);

  const bool set = cmd->command == ctSetValue;
  uint32_t rowFlags = row->flags;
  int answer;
  // This query passes position as the mode to test, so it bypasses the row's getter and supplies
  // its own flags.
  if (id == 65537 && cmd->command == ctValueSupported) {
    answer = getClipModeSupported(cmd->position);
    rowFlags = 0x40;
  } else {
    answer = (set ? row->set : row->get)(this, cmd, text);
  }

  // Only what the accessor wrote into the text goes back; a record accessor's own
  // writes to the data area stay.
  if (memcmp(text, before, sizeof text) != 0) {
    memcpy(cmd->data, text, inRoom);
    // An answer that ran past the room is cut: with a room of 10 and 12 characters written, 10 are
    // copied and the last becomes zero, leaving 9.
    if (inRoom > 0 && inRoom < kScratch && text[inRoom] != 0 && !memchr(cmd->data, 0, inRoom))
      cmd->data[inRoom - 1] = 0;
  }

  // From here position holds the answer; the request's own position survives only in m_value.
  cmd->position = static_cast<uint32_t>(answer);
  if (!set) applyFlags(cmd, rowFlags);

  // Support is judged by running the getter: -1 becomes 0 and every other answer, zero included,
  // becomes 1.
  if (m_valueCommand == ctValueSupported) {
    cmd->position = cmd->position == kAllOnes ? 0 : 1;
  } else if (cmd->command == ctGetValue && cmd->position == kAllOnes) {
    // This follows applyFlags so that a failed get ends with no flags at all.
    cmd->flags = 0;
    cmd->start = cmd->end = kAllOnes;
    if (room > 0) cmd->data[0] = 0;
  }
  // Placed last so that start and end copy the final position, after the support query has reduced
  // it to 0 or 1.
  if (mpegPair(id) && m_mpegAllowSettings == 0) cmd->start = cmd->end = cmd->position;
  if (cmd->size == 0) cmd->size = MEDIACMD_STD_SIZE;
  return static_cast<int>(cmd->position);
}
