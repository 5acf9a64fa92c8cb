// The router's URL families: XML messages, plain values and pages, timecode conversions.
#include "router.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>

#include "qel.h"
#include "tctypename.h"
#include "timecode.h"
#include "virtualdir.h"
#include "ymalloc.h"

namespace {

// A text reply in a body of the given room; length is the text's length.
int textReply(const std::string& text, size_t room, char*& body, unsigned int& length) {
  // The room counts the closing zero, and snprintf cuts a longer text to fit. That is why length
  // is measured on the buffer and not taken from text. A failed allocation answers 0, which
  // RouteQelRequest turns into no reply.
  body = static_cast<char*>(YMAlloc(room));
  if (!body) return 0;
  snprintf(body, room, "%s", text.c_str());
  length = static_cast<unsigned int>(strlen(body));
  return 1;
}

// The lambdas in the table capture nothing, so they convert to this plain function pointer. A
// handler sets body and length and answers nonzero when there is a reply to send.
typedef int (*XmlHandler)(CMyHttpClient& client, char*& body, unsigned int& length, CHttpRequest* request);

// The XML family's words in test order: an earlier word wins over a later one that the
// request text also holds.
const struct {
  // Looked for anywhere in the request text, with case counting.
  const char* word;
  XmlHandler handler;
} kXmlWords[] = {
    {"MediaCmd",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest* r) {
       // The preview marker is also looked for in the whole request text, so its place among the
       // parameters does not matter.
       if (r->m_request.find("&mpreview") != std::string::npos) return c.QELXMLMediaCmdMime(b, l, r);
       return c.QELXMLMediaCmd(b, l, r);
     }},
    {"Status",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest*) { return c.QELXMLStatus(b, l); }},
    {"NextClip",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest* r) { return c.QELXMLNextClip(b, l, r); }},
    {"GetPicon",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest* r) { return c.QELXMLGetPicon(b, l, r); }},
    {"ClipInfo",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest* r) { return c.QELXMLClipInfo(b, l, r); }},
    {"GetLastChangeMs",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest*) {
       // The cast makes a value with the top bit set print as a negative number: 0xFFFFFFFF is
       // sent as "-1".
       return textReply(std::to_string(static_cast<int32_t>(qelGetLastChangeMs(c.m_dwChannel, -1, 0))), 32, b,
                        l);
     }},
    {"EDLState",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest* r) { return c.QELXMLEDLState(b, l, r); }},
    {"EDLInfo",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest* r) { return c.QELXMLEDLInfo(b, l, r); }},
    {"NextDirEntry",
     [](CMyHttpClient&, char*& b, unsigned int& l, CHttpRequest* r) { return QELXMLNextDirEntry(b, l, r); }},
    {"MakeDir",
     [](CMyHttpClient&, char*& b, unsigned int& l, CHttpRequest* r) { return QELXMLMakeDir(b, l, r); }},
    {"FileInfo",
     [](CMyHttpClient&, char*& b, unsigned int& l, CHttpRequest* r) { return QELXMLFileInfo(b, l, r); }},
    {"ErrorMsg",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest* r) { return c.QELXMLErrorMsg(b, l, r); }},
    {"ErrorLogSave",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest*) { return c.QELXMLErrorLogSave(b, l); }},
    {"MetaData",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest* r) { return c.QELXMLMetaData(b, l, r); }},
    {"CardInfo",
     [](CMyHttpClient& c, char*& b, unsigned int& l, CHttpRequest* r) { return c.QELXMLCardInfo(b, l, r); }},
    {"WatchFolder", [](CMyHttpClient& c, char*& b, unsigned int& l,
                       CHttpRequest* r) { return c.QELXMLWatchFolders(b, l, r); }},
};

// The wide parameter takes both signed and unsigned 32-bit values unchanged, so a count above
// 2147483647 does not turn negative.
std::string decimal(long long v) {
  return std::to_string(v);
}

// Multiples of normal speed with two truncated decimals; reverse speeds get a minus sign.
std::string speedText(int32_t speed) {
  // The negation is done in unsigned arithmetic because the lowest int32_t has no positive
  // counterpart and negating it directly would overflow.
  uint32_t s = speed < 0 ? 0u - static_cast<uint32_t>(speed) : static_cast<uint32_t>(speed);
  char buf[32];
  // The whole part is the quotient and the decimals come from the remainder times 100, widened to
  // 64 bits first. Reverse play at one and a half times normal gives "-1.50"; two thirds of normal
  // gives "0.66", not "0.67".
  snprintf(buf, sizeof buf, "%s%u.%02u", speed < 0 ? "-" : "", s / QEL_SPEED_NORMAL,
           static_cast<unsigned int>((static_cast<uint64_t>(s % QEL_SPEED_NORMAL) * 100) / QEL_SPEED_NORMAL));
  return buf;
}

// The plain family's words in test order; a null answer means a page not served yet.
typedef int (*PlainHandler)(uint32_t channel, CMyHttpClient& client, char*& body, unsigned int& length);

// The order matters where one word contains another: GetSpeedRaw must stay before GetSpeed, and
// TotalChannels before Channels, or the shorter word would take the longer one's requests.
const struct {
  const char* word;
  // Null for the words that need the request itself, which this signature does not carry;
  // routeFamilies then calls QELHandlePassThrough.
  PlainHandler handler;
} kPlainWords[] = {
    {"PassThrough", nullptr},
    {"Page", nullptr},
    {"TotalChannels", [](uint32_t, CMyHttpClient&, char*& b,
                         unsigned int& l) { return textReply(decimal(qelGetMaxChannels()), 16, b, l); }},
    {"TotalInternalChannels",
     [](uint32_t, CMyHttpClient&, char*& b, unsigned int& l) {
       return textReply(decimal(qelGetMaxInternalChannels()), 16, b, l);
     }},
    {"GetState",
     [](uint32_t ch, CMyHttpClient&, char*& b, unsigned int& l) {
       // Zeroed first, so the reply is an empty text if the call writes nothing.
       char t[16] = {};
       qelGetCurState(ch, t, sizeof t);
       return textReply(t, 16, b, l);
     }},
    {"GetPosition",
     [](uint32_t ch, CMyHttpClient&, char*& b, unsigned int& l) {
       char t[16] = {};
       qelGetCurTC(ch, t, sizeof t);
       return textReply(t, 16, b, l);
     }},
    {"GetFrame", [](uint32_t ch, CMyHttpClient&, char*& b,
                    unsigned int& l) { return textReply(decimal(qelGetPosition(ch)), 16, b, l); }},
    {"GetSpeedRaw", [](uint32_t ch, CMyHttpClient&, char*& b,
                       unsigned int& l) { return textReply(decimal(qelGetSpeed(ch)), 16, b, l); }},
    {"GetSpeed", [](uint32_t ch, CMyHttpClient&, char*& b,
                    unsigned int& l) { return textReply(speedText(qelGetSpeed(ch)), 16, b, l); }},
    {"GetNextClip",
     [](uint32_t ch, CMyHttpClient& c, char*& b, unsigned int& l) {
       // The id is fetched into the client's own clip id field, replacing one that the query may
       // have set. The zero at index 8 ends the text before it is copied into the reply.
       qelGetNextClip(ch, c.m_szClipId);
       c.m_szClipId[8] = 0;
       return textReply(c.m_szClipId, 16, b, l);
     }},
    {"GetLastChangeXferMs",
     [](uint32_t ch, CMyHttpClient&, char*& b, unsigned int& l) {
       return textReply(decimal(static_cast<int32_t>(qelGetLastChangeXferMs(ch))), 32, b, l);
     }},
    {"GetLastChangeMs",
     [](uint32_t ch, CMyHttpClient&, char*& b, unsigned int& l) {
       return textReply(decimal(static_cast<int32_t>(qelGetLastChangeMs(ch, -1, 0))), 32, b, l);
     }},
    {"GetErrorLogMs",
     [](uint32_t, CMyHttpClient&, char*& b, unsigned int& l) {
       return textReply(decimal(static_cast<int32_t>(qelGetErrorLogMs())), 32, b, l);
     }},
    {"TcType", [](uint32_t ch, CMyHttpClient&, char*& b,
                  unsigned int& l) { return textReply(decimal(qelGetTCType(ch)), 32, b, l); }},
    {"SetErrorLogClear",
     [](uint32_t, CMyHttpClient&, char*& b, unsigned int& l) {
       return textReply(decimal(qelSetErrorLog(QEL_ERRORLOG_CLEAR)), 32, b, l);
     }},
    {"SetErrorLogSave",
     [](uint32_t, CMyHttpClient&, char*& b, unsigned int& l) {
       return textReply(decimal(qelSetErrorLog(QEL_ERRORLOG_SAVE)), 32, b, l);
     }},
    {"SetErrorLogStop",
     [](uint32_t, CMyHttpClient&, char*& b, unsigned int& l) {
       return textReply(decimal(qelSetErrorLog(QEL_ERRORLOG_STOP)), 32, b, l);
     }},
    {"ChannelName",
     [](uint32_t ch, CMyHttpClient&, char*& b, unsigned int& l) {
       char t[4096] = {};
       qelGetChannelName(ch, t, sizeof t);
       return textReply(t, 4096, b, l);
     }},
    {"SetErrorLogStart",
     [](uint32_t, CMyHttpClient&, char*& b, unsigned int& l) {
       return textReply(decimal(qelSetErrorLog(QEL_ERRORLOG_START)), 32, b, l);
     }},
    {"System", [](uint32_t, CMyHttpClient& c, char*& b, unsigned int& l) { return c.QELHandleSystem(b, l); }},
    {"Status", [](uint32_t, CMyHttpClient& c, char*& b, unsigned int& l) { return c.QELHandleStatus(b, l); }},
    {"Media", [](uint32_t, CMyHttpClient& c, char*& b, unsigned int& l) { return c.QELHandleMedia(b, l); }},
    {"Audio", [](uint32_t, CMyHttpClient& c, char*& b, unsigned int& l) { return c.QELHandleAudio(b, l); }},
    {"Video", [](uint32_t, CMyHttpClient& c, char*& b, unsigned int& l) { return c.QELHandleVideo(b, l); }},
    {"Misc", [](uint32_t, CMyHttpClient& c, char*& b, unsigned int& l) { return c.QELHandleMisc(b, l); }},
    {"Channels", [](uint32_t, CMyHttpClient& c, char*& b, unsigned int& l) { return c.QELHandleChannels(b, l); }},
};

// Frame count of a timecode text in the channel's timecode type.
uint32_t framesOfText(uint32_t channel, const std::string& text) {
  constexpr size_t kRoom = 4096;
  // TcTextCode gives a code that has a text form even when the channel's type word has none, so
  // the conversion always gets a usable type.
  const uint32_t t = TcTextCode(static_cast<uint32_t>(qelGetTCType(channel)));
  // A type word of another form may read or clear four bytes of its input: give it room.
  char in[kRoom] = {};
  // Copying at most one byte less than the room leaves the last zero of the cleared buffer in
  // place.
  memcpy(in, text.c_str(), std::min(text.size(), kRoom - 1));
  // Stays 0 when the conversion writes no result.
  uint32_t frames = 0;
  tc2Frame(in, t | TC_FORM_TEXT, &frames);
  return frames;
}

// Timecode conversions: the argument is the piece after the first "&".
int timecodeReply(uint32_t channel, const std::string& text, char*& body, unsigned int& length) {
  constexpr size_t kRoom = 4096;
  size_t amp = text.find('&');
  // A missing argument is answered with this text as an ordinary reply (nonzero result), so the
  // client does see it.
  if (amp == std::string::npos) return textReply("BadArg", kRoom, body, length);
  std::string arg = text.substr(amp + 1);
  // Without a second "&", find gives npos and the minimum falls back to the size limit. From
  // "...TimecodeToFrame&00:00:10:00&channel=1" the argument is "00:00:10:00".
  arg = arg.substr(0, std::min(arg.find('&'), kRoom - 1));
  // Only the code of the type word: the text forms are chosen here.
  const uint32_t t = TcTextCode(static_cast<uint32_t>(qelGetTCType(channel)));
  char tc[64] = {};
  // This word alone takes a frame number as its argument; a text that is no number counts as frame
  // 0. The other conversions below read the argument as a timecode text.
  if (text.find("TimecodeToString") != std::string::npos) {
    tc2String(static_cast<uint32_t>(atoi(arg.c_str())), t | TC_DISPLAY_TYPE, tc);
    tc[sizeof tc - 1] = 0;
    return textReply(tc, kRoom, body, length);
  }
  const uint32_t frames = framesOfText(channel, arg);
  // In 30 frames non-drop, "00:00:10:00" is answered as "300".
  if (text.find("TimecodeToFrame") != std::string::npos)
    return textReply(decimal(frames), kRoom, body, length);
  // Any other Timecode word turns the text into frames and back, which gives the timecode in the
  // channel's own display form.
  tc2String(frames, t | TC_DISPLAY_TYPE, tc);
  tc[sizeof tc - 1] = 0;
  return textReply(tc, kRoom, body, length);
}

// Ignores case. A piece shorter than the word does not match, because its closing zero already
// differs.
bool startsWith(const std::string& piece, const char* word) {
  return strncasecmp(piece.c_str(), word, strlen(word)) == 0;
}

// A clip id is at most 8 characters.
void setClipId(CMyHttpClient& c, const std::string& rest) {
  // The whole field is cleared first, so a short id leaves nothing of the previous one and the
  // last byte remains zero.
  memset(c.m_szClipId, 0, sizeof c.m_szClipId);
  memcpy(c.m_szClipId, rest.c_str(), std::min(rest.size(), sizeof c.m_szClipId - 1));
}

// One piece of a page query: the first word it begins with acts; others are ignored.
void runPageWord(CMyHttpClient& c, const std::string& piece) {
  // Pieces act one by one in query order, so a setting must come before the action that uses it:
  // "speed=" before "play", "channel=" before "load=". Call rest only after startsWith has
  // matched, since substr throws when the piece is shorter than the word.
  auto rest = [&](const char* word) { return piece.substr(strlen(word)); };
  auto number = [&](const char* word) { return atoi(rest(word).c_str()); };
  if (startsWith(piece, "page=")) {
    snprintf(c.m_szPage, sizeof c.m_szPage, "%s", rest("page=").c_str());
  } else if (startsWith(piece, "channel=")) {
    c.m_dwChannel = static_cast<uint32_t>(number("channel="));
  } else if (startsWith(piece, "mode=")) {
    qelSetClipMode(c.m_dwChannel, number("mode="));
  } else if (startsWith(piece, "type=")) {
    c.m_dwPageType = static_cast<uint32_t>(number("type="));
  } else if (startsWith(piece, "setchannel=")) {
    // Unlike "channel=", this also changes the shared current channel, which ProcessQELCmds and
    // QELXMLGetModifiers take as the default for later requests.
    c.m_dwChannel = m_dwCurChannel = static_cast<uint32_t>(number("setchannel="));
  } else if (startsWith(piece, "load=")) {
    setClipId(c, rest("load="));
    // The load is carried out here at once, and the flag bit records it. The delete, remove and
    // insert words below only keep the clip id and set their bit.
    qelLoadClip(c.m_dwChannel, c.m_szClipId, static_cast<int32_t>(c.m_dwLoad));
    c.m_dwFlags |= 0x1;
  } else if (startsWith(piece, "delete=")) {
    setClipId(c, rest("delete="));
    c.m_dwFlags |= 0x2;
  } else if (startsWith(piece, "remove=")) {
    setClipId(c, rest("remove="));
    c.m_dwFlags |= 0x4;
  } else if (startsWith(piece, "insert=")) {
    setClipId(c, rest("insert="));
    c.m_dwFlags |= 0x8;
  } else if (startsWith(piece, "clipid=")) {
    setClipId(c, rest("clipid="));
  } else if (startsWith(piece, "eject")) {
    // Words without "=" also match by their beginning alone, so extra characters after them do not
    // prevent the action.
    qelEject(c.m_dwChannel);
  } else if (startsWith(piece, "play")) {
    // m_lSpeed is normal speed unless an earlier "speed=" piece of the same query changed it.
    if (c.m_lSpeed == QEL_SPEED_NORMAL)
      qelPlay(c.m_dwChannel);
    else
      qelPlayAtSpeed(c.m_dwChannel, c.m_lSpeed, -1);
  } else if (startsWith(piece, "stop")) {
    qelStop(c.m_dwChannel);
  } else if (startsWith(piece, "pause")) {
    qelPause(c.m_dwChannel);
  } else if (startsWith(piece, "record")) {
    qelRecord(c.m_dwChannel);
  } else if (startsWith(piece, "recstop")) {
    qelRecordStop(c.m_dwChannel, rest("recstop").c_str(), static_cast<int32_t>(c.m_dwRecordStop));
  } else if (startsWith(piece, "speed=")) {
    c.m_lSpeed = number("speed=");
  } else if (startsWith(piece, "seek=")) {
    std::string value = rest("seek=");
    // A sign makes the seek relative. Form encoding writes a blank as "+", so a decoded plus sign
    // can arrive as a blank and is accepted as one. In 30 frames non-drop, "seek=-00:00:01:00"
    // moves back 30 frames.
    if (!value.empty() && (value[0] == ' ' || value[0] == '+' || value[0] == '-')) {
      int32_t frames = static_cast<int32_t>(framesOfText(c.m_dwChannel, value.substr(1)));
      qelSeekRelative(c.m_dwChannel, value[0] == '-' ? -frames : frames);
    } else {
      // Without a sign the value is an absolute position, which is also kept in the client for the
      // page handlers.
      c.m_dwPosition = framesOfText(c.m_dwChannel, value);
      qelSeek(c.m_dwChannel, c.m_dwPosition);
    }
  } else {
    // The marks are read and kept; nothing acts on them yet.
    for (const char* word : {"setin=", "setout=", "setpos="})
      if (startsWith(piece, word)) c.m_dwPosition = framesOfText(c.m_dwChannel, rest(word));
  }
}

// "QELXML" must be tested before "QEL", which it contains. In both families the first table word
// found decides, and its handler's answer is final: a 0 does not lead on to later words.
int routeFamilies(CMyHttpClient& client, CHttpRequest* request, char*& body, unsigned int& length) {
  const std::string& text = request->m_request;
  if (text.find("QELXML") != std::string::npos) {
    // Sets m_dwChannel from the query before a handler uses it.
    client.QELXMLGetModifiers(request);
    for (const auto& w : kXmlWords) {
      if (text.find(w.word) == std::string::npos) continue;
      return w.handler(client, body, length, request);
    }
    // An XML request without a known word ends here and does not fall through to the plain family.
    return 0;
  }
  if (text.find("QEL") != std::string::npos) {
    // The actions in the query are carried out before the reply is chosen, and so they take effect
    // even when no reply word matches.
    client.ProcessQELCmds(request);
    for (const auto& w : kPlainWords) {
      if (text.find(w.word) == std::string::npos) continue;
      // The pass-through words read the request itself.
      return w.handler ? w.handler(client.m_dwChannel, client, body, length)
                       : client.QELHandlePassThrough(body, length, request);
    }
    if (text.find("Timecode") != std::string::npos)
      return timecodeReply(client.m_dwChannel, text, body, length);
  }
  return 0;
}

}  // namespace

// On a nonzero answer the caller owns body and releases it with YMFree. With a null request body
// and length are left untouched.
int RouteQelRequest(CMyHttpClient& client, CHttpRequest* request, char*& body, unsigned int& length) {
  if (!request) return 0;
  // Cleared before the handlers run, so the failure path below can tell whether a buffer was made.
  body = nullptr;
  length = 0;
  int result = 0;
  try {
    // An exception from a handler or a string operation counts as no reply and does not reach the
    // caller.
    result = routeFamilies(client, request, body, length);
  } catch (...) {
    result = 0;
  }
  if (!result) {
    // No reply: a body already made is not sent.
    if (body) YMFree(body);
    body = nullptr;
    length = 0;
    // A request without a reply leaves no delete, remove or insert mark behind in the client.
    client.m_dwFlags = 0;
  }
  return result;
}

// Puts the fields used by the page words back to their defaults, so nothing from an earlier
// request on the same client carries over, then runs the query's pieces from left to right.
int CMyHttpClient::ProcessQELCmds(CHttpRequest* request) {
  m_dwFlags = 0;
  m_dwChannel = m_dwCurChannel;
  m_dwPosition = 0;
  m_lSpeed = QEL_SPEED_NORMAL;
  m_dwLoad = 0;
  m_dwRecordStop = 0xFFFFFFFFu;
  m_dwPageType = 0;
  memset(m_szClipId, 0, sizeof m_szClipId);
  m_szPage[0] = 0;
  // Must come after the reset: a request without a query still starts from the defaults.
  if (!request || request->m_query.empty()) return 1;

  const std::string& query = request->m_query;
  size_t start = 0;
  // The last piece sets start one past the size, which ends the loop. "channel=1&play" has 14
  // characters and gives pieces at 0 and 10; then start is 15.
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string::npos) amp = query.size();
    std::string piece = query.substr(start, amp - start);
    start = amp + 1;
    // Doubled or trailing "&" signs give empty pieces, which are skipped.
    if (!piece.empty()) runPageWord(*this, piece);
  }
  return 1;
}
