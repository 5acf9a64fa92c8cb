// The text form of command records: a command word, then parameter and flag words,
// separated by "&".
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "httprequest.h"
#include "qelhttpd.h"
#include "qelutil.h"
#include "tctypename.h"
#include "timecode.h"

namespace {

// Ignores case and looks only at the beginning of the token, so whatever follows the word is
// accepted.
bool startsWith(const std::string& token, const char* word) {
  return strncasecmp(token.c_str(), word, strlen(word)) == 0;
}

// Command words in match order: a token that begins with the word matches.
const struct {
  const char* word;
  uint32_t command;
} kCommandWords[] = {
    {"Stop", ctStop},
    {"Pause", ctPause},
    {"Switch", ctSwitch},
    {"Play", ctPlay},
    {"Record", ctRecord},
    {"RecStop", ctRecStop},
    {"Eject", ctEject},
    {"Transfer", ctTransfer},
    {"Insert", ctInsert},
    {"Blank", ctBlank},
    {"Delete", ctDelete},
    {"Trim", ctTrim},
    {"ChanSelect", ctChanSelect},
    {"GetState", ctGetState},
    {"SetState", ctSetState},
    {"GetValue", ctGetValue},
    {"ValueGet", ctGetValue},
    {"ValueSupported", ctValueSupported},
    {"SetValue", ctSetValue},
    {"ValueSet", ctSetValue},
    {"Error", ctError},
    {"Terminate", ctTerminate},
    {"Abort", ctAbort},
};

// The first match wins. Copy and Convert set the same bits as NoClipFiles and NoTCSpaces.
const struct {
  const char* word;
  uint32_t flag;
  // Keeps a longer token that merely begins with such a short, common word from setting the flag.
  bool whole;  // must be the whole token
} kFlagWords[] = {
    {"Deferred", cmdflagDeferred, false},
    {"loop", cmdflagLoop, false},
    {"OverrideDeferred", cmdflagOverrideDeferred, false},
    {"OverideDeferred", cmdflagOverrideDeferred, false},
    {"AllIDs", cmdflagAllIDs, false},
    {"NoClipFiles", cmdflagNoClipFiles, false},
    {"NoTCSpaces", cmdflagNoTCSpaces, false},
    {"Copy", cmdflagNoClipFiles, true},
    {"Convert", cmdflagNoTCSpaces, true},
    {"IsShuttle", cmdflagIsShuttle, false},
    {"UsingCurrent", cmdflagUsingCurrent, false},
    {"UseFrameCount", cmdflagUseFrameCount, false},
    {"Fields", cmdflagFields, false},
    {"Ripple", cmdflagRipple, false},
    {"Trigger", cmdflagTrigger, false},
    {"Preview", cmdflagPreview, false},
    {"Invert", cmdflagInvert, false},
    {"Test", cmdflagTest, false},
    {"NoReturn", cmdflagNoReturn, false},
};

// "%" and the two characters after it become one blank; nothing else is decoded.
std::string unescape(const std::string& text) {
  // "my%20clip" becomes "my clip", but "%41" also gives a blank and not "A".
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      out += ' ';
      // Together with the loop's own step this passes the sign and two characters; a "%" near the
      // end simply finishes the text.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Writes text at offset, cut at the end of the record; answers the offset past its zero.
uint32_t putText(MEDIACMD* record, uint32_t offset, const std::string& text) {
  uint32_t size = mediaCmdSize(record);
  // 0 says that there is no room left. The address loop in QELDecodeCommandLine stops on it.
  if (offset >= size) return 0;
  // One byte is kept for the closing zero. The subtraction cannot wrap, because offset is below
  // size here.
  std::string cut = text.substr(0, std::min<size_t>(text.size(), size - offset - 1));
  return mediaCmdPutString(record, offset, cut.c_str());
}

// Reading stops at the first character that is no digit, and an empty text gives 0. "0x1F" gives
// 31.
uint32_t hexOrDecimal(const std::string& v) {
  if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
    return static_cast<uint32_t>(strtoul(v.c_str() + 2, nullptr, 16));
  return static_cast<uint32_t>(strtoul(v.c_str(), nullptr, 10));
}

uint32_t timecodeFrames(const std::string& v, uint32_t tcType) {
  // Holds 63 characters and the closing zero; longer texts are cut.
  char buf[64] = {};
  memcpy(buf, v.c_str(), std::min(v.size(), sizeof buf - 1));
  uint32_t frames = 0;
  // Only the code of the type word, one with a text form: a channel that does not
  // answer its type (-1) would otherwise read every text as no timecode at all.
  tc2Frame(buf, TcTextCode(tcType) | TC_FORM_TEXT, &frames);
  return frames;
}

// Position, start or end: an optional sign, then a timecode, "0x" hex, decimal or a name.
uint32_t numberForm(const std::string& token, uint32_t tcType, bool* relative) {
  // The order of the tests matters. A timecode and a hex value both begin with a digit, so the
  // colon and "0x" are tested before plain decimal, which would read "00:00:10:00" as 0.
  std::string v = token;
  bool negative = false;
  *relative = false;
  // A blank counts as a plus sign, since form encoding writes a blank as "+".
  if (!v.empty() && (v[0] == '+' || v[0] == '-' || v[0] == ' ')) {
    *relative = true;
    negative = v[0] == '-';
    v = v.substr(1);
  }
  uint32_t value = 0;
  if (v.find(':') != std::string::npos) {
    value = timecodeFrames(v, tcType);
  } else if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    ub2Value(v.c_str() + 2, 0, &value);
  } else if (!v.empty() && v[0] >= '0' && v[0] <= '9') {
    value = static_cast<uint32_t>(strtoul(v.c_str(), nullptr, 10));
  } else {
    gsFromString(v.c_str(), &value);
  }
  // The negative value wraps in 32 bits: "-30" gives 4294967266, which is -30 when read as a
  // signed number.
  return negative ? 0u - value : value;
}

}  // namespace

// Sends a get-value command to the channel; the answer comes back in the record's position field.
unsigned int CMyHttpClient::httpdGetTCType(unsigned int channel) {
  MEDIACMD cmd;
  initMediaCmd(&cmd);
  cmd.command = ctGetValue;
  cmd.cmdalt = 8;
  cmd.position = 0;
  httpdMediaCmd(channel, &cmd);
  return cmd.position;
}

// Takes only the channel from the query and leaves the other words to later decoding. Without a
// "channel=" word the shared current channel applies; with several, the last one wins.
int CMyHttpClient::QELXMLGetModifiers(CHttpRequest* request) {
  m_dwChannel = m_dwCurChannel;
  if (!request) return 1;
  const std::string& q = request->m_query;
  size_t start = 0;
  while (start <= q.size()) {
    size_t amp = q.find('&', start);
    std::string token = q.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (startsWith(token, "channel="))
      m_dwChannel = static_cast<uint32_t>(strtoul(token.c_str() + 8, nullptr, 10));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return 1;
}

// Fills the record from the query and answers 1 when a command, parameter or flag word was
// recognised. Flags are added to those already present, and the text writes depend on the record's
// size, so the caller must pass an initialised record.
int CMyHttpClient::QELDecodeCommandLine(MEDIACMD* record, CHttpRequest* request) {
  // Asked once, before the words are read, because position, start, end and speed may all hold
  // timecodes. It uses m_dwChannel, so QELXMLGetModifiers has to run first.
  const uint32_t tcType = httpdGetTCType(m_dwChannel);
  if (!record) return 0;
  const std::string query = request ? request->m_query : std::string();
  if (query.empty()) {
    record->command = ctError;
    return 0;
  }
  std::vector<std::string> tokens;
  for (size_t start = 0; start <= query.size();) {
    size_t amp = query.find('&', start);
    std::string token = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    // Empty tokens are dropped here, so the matching below never sees one.
    if (!token.empty()) tokens.push_back(token);
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  size_t at = 0;
  // The request's own name may stand first and is passed over to reach the command word.
  if (!tokens.empty() && startsWith(tokens[0], "QELXMLMediaCmd")) at = 1;
  record->channel = static_cast<int32_t>(m_dwChannel);
  if (at >= tokens.size()) {
    record->command = ctError;
    record->flags |= cmdflagFromQuery;
    return 0;
  }

  int result = 0;
  // Stays when the first token is no command word. That token is then not used up, and the loop
  // below tries it as a parameter or flag.
  record->command = ctError;
  for (const auto& w : kCommandWords)
    if (startsWith(tokens[at], w.word)) {
      record->command = w.command;
      result = 1;
      ++at;
      break;
    }

  // Collected first and written after the loop, because their order in the record is fixed while
  // the query may give them in any order.
  std::string address[3];  // destination, source, interface
  int lastAddress = -1;
  for (; at < tokens.size(); ++at) {
    const std::string& t = tokens[at];
    auto value = [&t](const char* word) { return t.substr(strlen(word)); };
    bool rel = false;
    bool matched = true;
    if (startsWith(t, "channel=")) {
      record->channel = static_cast<int32_t>(strtol(value("channel=").c_str(), nullptr, 10));
    } else if (startsWith(t, "position=")) {
      record->position = numberForm(value("position="), tcType, &rel);
      // Both bits are cleared before one is set, so a repeated word leaves only the form of its
      // last value. Start and end work the same way.
      record->flags =
          (record->flags & ~(cmdflagPosAbs | cmdflagPosRel)) | (rel ? cmdflagPosRel : cmdflagPosAbs);
    } else if (startsWith(t, "start=")) {
      record->start = numberForm(value("start="), tcType, &rel);
      record->flags =
          (record->flags & ~(cmdflagStartAbs | cmdflagStartRel)) | (rel ? cmdflagStartRel : cmdflagStartAbs);
    } else if (startsWith(t, "end=")) {
      record->end = numberForm(value("end="), tcType, &rel);
      record->flags =
          (record->flags & ~(cmdflagEndAbs | cmdflagEndRel)) | (rel ? cmdflagEndRel : cmdflagEndAbs);
    } else if (startsWith(t, "speed=")) {
      std::string v = value("speed=");
      // A value with a colon is a timecode turned into frames; otherwise it is a signed decimal,
      // so "-100" stays negative.
      record->speed = v.find(':') != std::string::npos ? static_cast<int32_t>(timecodeFrames(v, tcType))
                                                       : static_cast<int32_t>(strtol(v.c_str(), nullptr, 10));
      record->flags |= cmdflagSpeed;
    } else if (startsWith(t, "timems=")) {
      // The three time words and "cmdalt=" share this one field: the last value wins, while the
      // flag bits of all of them add up.
      record->cmdalt = static_cast<uint32_t>(strtoul(value("timems=").c_str(), nullptr, 10));
      record->flags |= 0x10002;
    } else if (startsWith(t, "targetms=")) {
      record->cmdalt = static_cast<uint32_t>(strtoul(value("targetms=").c_str(), nullptr, 10));
      record->flags |= 0x10006;
    } else if (startsWith(t, "housems=")) {
      record->cmdalt = static_cast<uint32_t>(strtoul(value("housems=").c_str(), nullptr, 10));
      record->flags |= 0x1000A;
    } else if (startsWith(t, "cmdalt=")) {
      std::string v = value("cmdalt=");
      // A leading digit means decimal or "0x" hex; anything else is looked up as a name.
      if (!v.empty() && v[0] >= '0' && v[0] <= '9')
        record->cmdalt = hexOrDecimal(v);
      else
        gsFromString(v.c_str(), &record->cmdalt);
      record->flags |= cmdflagCmdAlt;
    } else if (startsWith(t, "videochannels=")) {
      record->videoMask = hexOrDecimal(value("videochannels="));
      record->flags |= cmdflagMasks;
    } else if (startsWith(t, "audiochannels=")) {
      record->audioMask = hexOrDecimal(value("audiochannels="));
      record->flags |= cmdflagMasks;
    } else if (startsWith(t, "infochannels=")) {
      record->infoMask = hexOrDecimal(value("infochannels="));
      record->flags |= cmdflagMasks;
    } else if (startsWith(t, "clipid=") || startsWith(t, "clipname=")) {
      std::string v = t.substr(t.find('=') + 1);
      std::string id = unescape(v.substr(0, MEDIACMD_CLIPID_LEN));
      mediaCmdSetClipId(record, id.c_str());
      record->flags |= cmdflagStrings;
    } else if (startsWith(t, "filename=")) {
      putText(record, MEDIACMD_NAMES_OFFSET, unescape(value("filename=")));
      record->flags |= cmdflagStrings;
    } else if (startsWith(t, "targetname=")) {
      char name[MEDIACMD_STD_SIZE];
      // The target name is stored right behind the file name's zero, so "filename=" has to come
      // before "targetname=". A file name of 5 characters puts the target 6 bytes after the start
      // of the names.
      int n = mediaCmdGetString(record, MEDIACMD_NAMES_OFFSET, name, sizeof name);
      if (n >= 0)
        putText(record, MEDIACMD_NAMES_OFFSET + static_cast<uint32_t>(n) + 1, unescape(value("targetname=")));
      record->flags |= cmdflagStrings;
    } else if (startsWith(t, "string=")) {
      // "string=", "clockipaddress=" and the collected addresses all start at this same offset, so
      // the one written last is what remains there.
      putText(record, MEDIACMD_HEADER_SIZE, unescape(value("string=")));
      record->flags |= cmdflagStrings;
    } else if (startsWith(t, "sourceipaddress=") || startsWith(t, "destinationipaddress=") ||
               startsWith(t, "interfaceipaddress=")) {
      int kind = startsWith(t, "destination") ? 0 : startsWith(t, "source") ? 1 : 2;
      address[kind] = unescape(t.substr(t.find('=') + 1));
      // Keeps the highest kind seen, which tells how many texts must be written after the loop.
      if (kind > lastAddress) lastAddress = kind;
      continue;  // address words do not count as recognised
    } else if (startsWith(t, "clockipaddress=")) {
      putText(record, MEDIACMD_HEADER_SIZE, unescape(value("clockipaddress=")));
      record->flags |= cmdflagStrings;
    } else if (startsWith(t, "flags=")) {
      // Adds the given bits to the flags collected so far and clears none.
      record->flags |= hexOrDecimal(value("flags="));
    } else {
      // Flag words are tried only after all parameter words. A token that matches nothing is
      // ignored and does not make the decoding fail.
      matched = false;
      for (const auto& f : kFlagWords) {
        bool hit = f.whole ? strcasecmp(t.c_str(), f.word) == 0 : startsWith(t, f.word);
        if (hit) {
          record->flags |= f.flag;
          matched = true;
          break;
        }
      }
    }
    if (matched) result = 1;
  }

  // Set after the loop, whether or not a word was recognised.
  record->flags |= cmdflagFromQuery;
  if (lastAddress >= 0) {
    uint32_t offset = MEDIACMD_HEADER_SIZE;
    for (int i = 0; i <= lastAddress && offset; ++i)
      offset = putText(record, offset, address[i].empty() ? std::string("0.0.0.0") : address[i]);
    record->flags |= cmdflagStrings;
  }
  return result;
}
