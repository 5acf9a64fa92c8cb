#include "httpcommands.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "controlgroup.h"
#include "displaymodes.h"
#include "qelhttpd_hooks.h"
#include "sysutil.h"

namespace orlivex::surfaces {

namespace {

const char kMarker[] = "quorvelcmd?";
const unsigned kQueryBit = 0x40000000;

bool beginsWith(std::string_view text, const char* word, size_t letters) {
  return text.size() >= letters && strncasecmp(text.data(), word, letters) == 0;
}

bool beginsWith(std::string_view text, const char* word) {
  return beginsWith(text, word, std::char_traits<char>::length(word));
}

// The C atoi rule (leading blanks, a sign, digits up to the first other character),
// with values beyond int held at its limits.
int toInt(std::string_view text) {
  const std::string copy(text);
  errno = 0;
  const long v = std::strtol(copy.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// What a request asks: the text behind the marker and its parameters, all read from
// the request line only. The query ends at the first blank of the line; each parameter
// is found at its first occurrence anywhere in the query ("setsetting=key=graticule"
// holds "key="), its text running to the next "&".
struct Query {
  std::string_view command;
  int x = 0;
  int y = 0;
  bool hasKey = false;
  bool hasValue = false;
  std::string_view key;
  int value = 0;
};

// The text behind the first occurrence of name, up to the next "&"; false when absent.
// A name with a letter before it is part of another ("y=" in "key=").
bool findParameter(std::string_view query, std::string_view name, std::string_view* text) {
  for (size_t at = query.find(name); at != std::string_view::npos; at = query.find(name, at + 1)) {
    if (at > 0 && std::isalpha(static_cast<unsigned char>(query[at - 1]))) continue;
    std::string_view rest = query.substr(at + name.size());
    *text = rest.substr(0, rest.find('&'));
    return true;
  }
  return false;
}

bool parseQuery(const char* request, Query* q) {
  const std::string_view text(request);
  const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  const size_t marker = line.find(kMarker);
  if (marker == std::string_view::npos) return false;
  std::string_view query = line.substr(marker + sizeof kMarker - 1);
  query = query.substr(0, query.find_first_of(" \t"));
  q->command = query;
  std::string_view found;
  if (findParameter(query, "x=", &found)) q->x = toInt(found);
  if (findParameter(query, "y=", &found)) q->y = toInt(found);
  q->hasKey = findParameter(query, "key=", &q->key);
  if ((q->hasValue = findParameter(query, "value=", &found))) q->value = toInt(found);
  return true;
}

// What a request answers when its hand-over to the GUI thread did not run: -1 (as
// without a window) once the program is closing, busy while the GUI thread is only slow.
int unanswered(guicall::Outcome outcome) { return outcome == guicall::Outcome::Closing ? -1 : QELHTTPD_BUSY; }

using guicall::Outcome;

bool isQuadrant(int x, int y) { return x >= 0 && x <= 2 && y >= 0 && y <= 1; }

int answer(char** reply, const char* format, int number) {
  char* text = static_cast<char*>(YMAlloc(kReplySize));
  if (!text) return -1;
  const int n = std::snprintf(text, kReplySize, format, number);
  *reply = text;
  return n;
}

int valueReply(char** reply, int value) { return answer(reply, "{\n \"response\": 0,\n \"value\": %d\n}", value); }

int plainReply(char** reply, int number) { return answer(reply, "{ \"response\": %d }", number); }

// ---- "setscope=" names.

const int kData = -2;

struct ScopeName {
  const char* name;
  int type;  // scope type id stored, or kData (nothing stored)
};

const ScopeName kScopeNames[] = {
    {"picture", QControlGroup::Picture},         {"vector", QControlGroup::Vector},
    {"waveformrgb", QControlGroup::WaveformRGB}, {"waveform", QControlGroup::Waveform},
    {"histogram", QControlGroup::Histogram},     {"chromaticity", QControlGroup::Chromaticity},
    {"gamut", QControlGroup::Chromaticity},      {"timing", QControlGroup::IPTiming},
    {"status", QControlGroup::Status},           {"audiovector", QControlGroup::AudioVector},
    {"audiophase", QControlGroup::AudioPhase},   {"audiohistogram", QControlGroup::AudioHistogram},
    {"audiowave", QControlGroup::AudioWave},     {"data", kData},
};

// ---- Setting names of "setsetting=" and "getsetting=".

enum class Kind { Bool, Int };

struct Setting {
  const char* name;
  Kind kind;
  unsigned id;
  size_t setLetters;  // letters a set must match; 0: the whole name
  size_t getLetters;  // letters a get must match; 0: the whole name
  bool gettable;
};

const Setting kSettings[] = {
    {"activepicture", Kind::Bool, 101, 0, 0, true},
    {"graphicsafe", Kind::Bool, 104, 0, 0, true},
    {"picturesafe", Kind::Bool, 103, 0, 0, true},
    {"activeregion", Kind::Bool, 105, 0, 0, true},
    {"titlesafe", Kind::Bool, 102, 0, 0, true},
    {"graticule", Kind::Bool, 201, 0, 0, true},
    {"100marks", Kind::Bool, 203, 0, 0, true},
    {"75marks", Kind::Bool, 204, 0, 0, true},
    {"anglemarker", Kind::Bool, 205, 7, 9, true},
    {"skintoneline", Kind::Bool, 206, 7, 9, true},
    {"color", Kind::Bool, 505, 0, 0, true},
    {"intensity", Kind::Int, 3, 0, 0, true},
    {"brightness", Kind::Int, 5, 0, 9, true},
    {"showparade", Kind::Bool, 302, 0, 9, true},
    {"onlyluma", Kind::Bool, 305, 0, 0, true},
    {"scopewhite", Kind::Bool, 303, 0, 9, true},
    {"scaletype", Kind::Int, 301, 0, 0, true},
    {"fullscale", Kind::Bool, 7, 0, 0, true},
    {"triangle601", Kind::Bool, 601, 0, 0, true},
    {"triangle709", Kind::Bool, 602, 0, 0, true},
    {"triangle2020", Kind::Bool, 603, 0, 0, true},
    {"trianglep3", Kind::Bool, 604, 0, 0, true},
    {"invert", Kind::Bool, 605, 0, 0, true},
    {"black", Kind::Bool, 606, 0, 0, true},
    {"histogramtype", Kind::Int, 501, 0, 0, true},
    {"audvectortype", Kind::Int, 1001, 0, 0, true},
    {"audhistlog", Kind::Int, 1002, 0, 0, true},
    {"audhistscale", Kind::Int, 1003, 0, 0, true},
    {"displaymode", Kind::Int, 106, 0, 0, false},
    {"freeze", Kind::Bool, 107, 0, 0, true},
    {"lineselect", Kind::Bool, 108, 0, 0, true},
    {"wavehilo", Kind::Int, 306, 0, 0, true},
    {"overlay", Kind::Bool, 308, 0, 0, true},
    {"lowpass", Kind::Bool, 307, 0, 0, true},
};

const Setting* findSetting(std::string_view key, bool forSet) {
  for (const Setting& s : kSettings) {
    const size_t letters = forSet ? s.setLetters : s.getLetters;
    if (beginsWith(key, s.name, letters ? letters : std::char_traits<char>::length(s.name))) return &s;
  }
  return nullptr;
}

// ---- Commands, tested in this order.

int getScopeNumber(ScopeWindow& window, const Query&, char** reply) {
  int count = 0;
  const Outcome o = window.onGuiThread([&] { count = window.displayCount(); });
  if (o != Outcome::Done) return unanswered(o);
  return valueReply(reply, count);
}

int setScopeNumber(ScopeWindow& window, const Query& q, char** reply) {
  if (q.hasKey) {
    const int count = toInt(q.key);
    if (count == 1 || count == 2 || count == 4 || count == 6) {
      const Outcome o = window.onGuiThread([&] { window.setLayoutCount(count); });
      if (o != Outcome::Done) return unanswered(o);
    }
  }
  return plainReply(reply, 0);
}

int setScope(ScopeWindow& window, const Query& q, char** reply) {
  if (!q.hasKey) return plainReply(reply, 0);
  for (const ScopeName& n : kScopeNames) {
    if (!beginsWith(q.key, n.name)) continue;
    // An unchecked quadrant would write keys of tiles that cannot exist ("quad-71"); the
    // frame data viewer and the timing display are shown whatever the quadrant.
    const bool anyQuadrant = n.type == kData || n.type == QControlGroup::IPTiming;
    if (!anyQuadrant && !isQuadrant(q.x, q.y)) break;
    const Outcome o = window.onGuiThread([&] {
      if (n.type == kData)
        window.showData();
      else if (isQuadrant(q.x, q.y))
        storeTypeAndShow(window, n.type, q.x, q.y);
      else
        window.showS2Timing(q.x, q.y);
    });
    if (o != Outcome::Done) return unanswered(o);
    break;
  }
  return plainReply(reply, 0);
}

int getScope(ScopeWindow& window, const Query& q, char** reply) {
  if (!isQuadrant(q.x, q.y)) return plainReply(reply, 0);
  uint32_t word = 0;
  const Outcome o = window.onGuiThread([&] { word = window.drawWord(q.y * 3 + q.x); });
  if (o != Outcome::Done) return unanswered(o);
  return valueReply(reply, static_cast<int>(word));
}

int nothing(ScopeWindow&, const Query&, char** reply) { return plainReply(reply, 0); }

int setSetting(ScopeWindow& window, const Query& q, char** reply) {
  if (!q.hasKey || !q.hasValue) return plainReply(reply, 0);
  if (const Setting* s = findSetting(q.key, true)) {
    const Outcome o = window.onGuiThread([&] {
      if (s->kind == Kind::Bool)
        window.menuValueBool(s->id, q.x, q.y, q.value != 0);
      else
        window.menuValueInt(s->id, q.x, q.y, q.value);
    });
    if (o != Outcome::Done) return unanswered(o);
  } else if (const display::DisplayMode* m = display::modeForHttpName(q.key.data(), q.key.size())) {
    // A command record only: it goes to the channel from this thread.
    display::sendDisplayMode(m->mode);
  }
  return plainReply(reply, q.value);
}

int getSetting(ScopeWindow& window, const Query& q, char** reply) {
  if (!q.hasKey) return plainReply(reply, 0);
  const Setting* s = findSetting(q.key, false);
  if (!s || !s->gettable) return plainReply(reply, 0);
  int value = 0;
  const Outcome o = window.onGuiThread([&] {
    if (s->kind == Kind::Bool)
      value = window.menuValueBool(s->id | kQueryBit, q.x, q.y, false) != 0 ? 1 : 0;
    else
      value = window.menuValueInt(s->id | kQueryBit, q.x, q.y, 0);
  });
  if (o != Outcome::Done) return unanswered(o);
  return valueReply(reply, value);
}

struct Command {
  const char* word;
  int (*run)(ScopeWindow&, const Query&, char**);
};

const Command kCommands[] = {
    {"getscopenumber", getScopeNumber}, {"setscopenumber=", setScopeNumber}, {"setscope=", setScope},
    {"getscope=", getScope},            {"setmeters=", nothing},             {"getmeters=", nothing},
    {"setsetting=", setSetting},        {"getsetting=", getSetting},
};

}  // namespace

int httpCommand(ScopeWindow& window, const char* request, char** reply) {
  if (!request || !reply) return -1;
  Query q;
  if (!parseQuery(request, &q)) return -1;
  for (const Command& c : kCommands)
    if (beginsWith(q.command, c.word)) return c.run(window, q, reply);
  return plainReply(reply, 0);
}

}  // namespace orlivex::surfaces
