// The generated HTML pages: live engine state for a plain web browser.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "htmlcode.h"
#include "httprequest.h"
#include "httpserver.h"
#include "mediacmd.h"
#include "qel.h"
#include "timecode.h"
#include "clipbin.h"
#include "ymalloc.h"

// Builds the HTML pages from values read through the qel calls and hands each to the caller as a
// body and a length. Most handlers join a string and let pageReply copy it into YMAlloc memory;
// the status page prints straight into a fixed buffer, the error page only measures the body it is
// given, and the pass-through handler reads a file under the HTML root. The request is seen
// through members such as m_dwChannel and m_dwPageType. Names and timecodes from the engine pass
// through htmlText before they are joined to markup.
extern char gsztHTTPPath[4096];

namespace {

// Outside addresses of the Misc page and the index page's notice: ours, in one place.
const char* const kMakerSite = "https://www.example.com";
const char* const kJavaSite = "https://java.example.com";
const char* const kMakerNotice = "Orlivex network interface";

const char* const kMeta =
    "\n<meta http-equiv=\"expires\" content=\"Wed, 5 July 1995 09:48:57 EST\"></meta>\n<meta "
    "http-equiv=\"Pragma\" CONTENT=\"no-cache\"></meta>\n<meta http-equiv=\"cache-control\" "
    "content=\"no-cache\"></meta>\n<meta http-equiv=\"pragma\" content=\"no-cache\"></meta>\n<link "
    "rel=\"stylesheet\" type=\"text/css\" href=\"qel.css\"></link>\n";

// Leaves the HEAD element open, so callers can add to it and must write "</HEAD><BODY>"
// themselves. refresh is the reload interval in seconds; 0 writes no refresh tag.
std::string head(const char* title, int refresh = 0) {
  std::string h = std::string("<HTML><HEAD><TITLE>") + title + "</TITLE>";
  if (refresh) h += "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"" + std::to_string(refresh) + "\">";
  return h + kMeta;
}

// The page into a body of its length plus extra bytes.
int pageReply(const std::string& page, size_t extra, char*& body, unsigned int& length) {
  // extra must be at least 1, because the copy below takes the string's closing zero along. length
  // leaves that zero out: a page of 500 characters with extra 1 gets 501 bytes and length 500.
  // When the allocation fails the answer is 0 and length keeps its old value.
  body = static_cast<char*>(YMAlloc(page.size() + extra));
  if (!body) return 0;
  memcpy(body, page.c_str(), page.size() + 1);
  length = static_cast<unsigned int>(page.size());
  return 1;
}

// get is one of the qel text getters, called with channel, buffer and buffer size. Its result is
// not looked at: the buffer starts zeroed, so a getter that writes nothing yields an empty text,
// and the last byte is set to zero in case the text fills the buffer.
std::string engineText(uint32_t channel, int (*get)(uint32_t, char*, uint32_t)) {
  char t[4096] = {};
  get(channel, t, sizeof t);
  t[sizeof t - 1] = 0;
  return htmlText(t);
}

// Percent of normal speed; reverse speeds show negative.
long percent(int32_t speed) {
  // Multiplied in 64 bits, since a large speed times 100 would not fit 32. Half of
  // QEL_SPEED_NORMAL gives 50, and -QEL_SPEED_NORMAL gives -100.
  return static_cast<long>(static_cast<int64_t>(speed) * 100 / QEL_SPEED_NORMAL);
}

// One row of the code-to-text tables that nameOf searches.
struct Named {
  int32_t code;
  const char* name;
};

// Compares the whole code, not single bits, and the first equal row wins. In kTcTypes 132
// therefore finds its own row although it contains the bits of 128 and 4, while a mix without a
// row, such as 3, gets the fallback.
template <size_t N>
const char* nameOf(const Named (&table)[N], int32_t code, const char* fallback) {
  for (const auto& n : table)
    if (n.code == code) return n.name;
  return fallback;
}

const Named kTcTypes[] = {{1, "Film (24 FPS)"},   {2, "Non Drop Frame (29.97/30 FPS)"},
                          {4, "Drop Frame (29.97 FPS)"}, {8, "PAL (25 FPS)"},
                          {16, "PAL (50 FPS)"},   {32, "59.94 FPS"},
                          {64, "60 FPS"},         {68, "100 FPS"},
                          {128, "23.98 FPS"},     {132, "23.98DF FPS"}};
const Named kModes[] = {{0, "Server Mode"}, {1, "VTR Mode"}, {2, "Single Mode"}, {3, "Film Mode"}};
// Used for both the input and the output row of the audio page.
const Named kAudioConnectors[] = {{1, "Unbalanced -10"}, {2, "Unbalanced +4"}, {16, "Balanced -10"},
                                  {32, "Balanced +4"},   {256, "SPDIF"},       {512, "AES/EBU"},
                                  {1024, "D1 Embedded"}};
const Named kVideoInputs[] = {{1, "Composite"},         {2, "S-Video"},          {4, "Composite 2"},
                              {16, "Component Beta"},   {32, "Component M2"},    {64, "Component SMPTE"},
                              {128, "Component RGB"},   {256, "Serial Digital"}, {512, "Parallel Digital"},
                              {1024, "SDTI"},           {0x4000, "Serial Digital 2"}};
// Kept apart from the input table because the sets differ: 16 is named only for inputs, 4096 only
// for outputs.
const Named kVideoOutputs[] = {{1, "Composite"},         {2, "S-Video"},          {4, "Composite 2"},
                               {32, "Component M2"},     {64, "Component SMPTE"}, {128, "Component RGB"},
                               {256, "Serial Digital"},  {512, "Parallel Digital"}, {1024, "SDTI"},
                               {4096, "S-Video 2"},      {0x4000, "Serial Digital 2"}};

// cell is the complete opening tag of the label cell, so a caller can choose its width. label and
// value go in as they are; a value with foreign text has to be escaped before it gets here.
std::string row(const char* cell, const char* label, const std::string& value) {
  return std::string("\n <TR>\n  ") + cell + label + "</TD><TD>" + value + "</TD>\n </TR>";
}

// Whoever writes this also has to write the closing "</TABLE>".
const char* const kTableOpen = "\n<TABLE cellSpacing=2 cellPadding=2 border=2>";

// Full scale is 65536 and fractions are cut off: 32768 gives 50 and 65535 gives 99. A level of -1
// is shown as 0 instead of being scaled.
std::string audioLevel(int32_t level) {
  return std::to_string(level == -1 ? 0 : static_cast<long>(static_cast<int64_t>(level) * 100 / 65536));
}

// format is a timecode type, to which the media page adds TC_DISPLAY_TYPE. The result is already
// HTML text, so callers join it to the page without escaping it again.
std::string tcText(uint32_t frames, uint32_t format) {
  char t[64] = {};
  tc2String(frames, format, t);
  t[sizeof t - 1] = 0;
  return htmlText(t);
}

// The four values of a channel's status line.
struct StatusLine {
  std::string state, tc, clip;
  long percent;
};

// The status update runs before the four reads. The braces fill StatusLine in member order, so the
// order of the calls must follow the order of its fields.
StatusLine statusOf(uint32_t channel) {
  qelUpdateStatus(channel);
  return {engineText(channel, qelGetCurState), engineText(channel, qelGetCurTC),
          engineText(channel, qelGetClipName), percent(qelGetSpeed(channel))};
}

}  // namespace

// Lists every channel from 0 to the engine's count with its name, type, presets, mode and timecode
// type; m_dwChannel only selects which type text heads the page. A count of 0 or less leaves just
// the heading lines.
int CMyHttpClient::QELHandleSystem(char*& body, unsigned int& length) {
  std::string p = std::string("<HTML>\n  <HEAD>\n<TITLE>QEL System (Generated)</TITLE>\n") + kMeta +
                  "  </HEAD>\n<BODY>\n<P><H1 class=\"pageheader\">QEL System</H1></P>";
  char* type = qelGetQELType(m_dwChannel);
  const int n = qelGetMaxChannels();
  p += htmlText(type) + "<BR>\n" + std::to_string(n) + " Channels<BR>\n";
  uint32_t video = 1, audio = 3, info = 0;
  for (int i = 0; i < n; i++) {
    const uint32_t ch = static_cast<uint32_t>(i);
    char hex[3][16];
    qelGetAvailablePresets(ch, &video, &audio, &info);
    snprintf(hex[0], sizeof hex[0], "%x", video);
    snprintf(hex[1], sizeof hex[1], "%x", audio);
    snprintf(hex[2], sizeof hex[2], "%x", info);
    p += "\n\n<HR><CENTER><B>Channel " + std::to_string(i) +
         "</B></CENTER><BR>\n<TABLE cellSpacing=\"2\" cellPadding=\"2\" border=\"2\">";
    p += "\n <TR><TD colSpan=\"2\">" + engineText(ch, qelGetChannelName) + "</TD></TR>\n";
    p += "\n <TR><TD width=\"100\">Type</TD><TD width=\"250\">" + std::to_string(qelGetChannelType(ch)) +
         "</TD></TR>";
    p += std::string("\n <TR><TD>Presets</TD><TD>V-0x") + hex[0] + " A-0x" + hex[1] + " I-0x" + hex[2] +
         "</TD></TR>";
    p += std::string("\n <TR><TD>Mode</TD><TD>") + nameOf(kModes, qelGetClipMode(ch), "Default Mode") +
         "</TD></TR>";
    p += std::string("\n <TR><TD>TC Type</TD><TD>") +
         nameOf(kTcTypes, static_cast<int32_t>(httpdGetTCType(ch)), "Unkown FPS") + "</TD></TR>\n</TABLE>";
  }
  p += "\n<center><a href=\"QELSystem\">[REFRESH]</A></center><BR>\n</BODY></HTML>\n\r";
  // Released only here, after htmlText has put its own copy of the text into the page.
  qelFreeString(type);
  return pageReply(p, 1, body, length);
}

// Page types 1 and 2 give compact lines for embedding in a frame or a script's view, any other
// type the full page with a heading. All of them reload every second.
int CMyHttpClient::QELHandleStatus(char*& body, unsigned int& length) {
  const StatusLine s = statusOf(m_dwChannel);
  constexpr size_t kRoom = 4096;
  body = static_cast<char*>(YMAlloc(kRoom));
  if (!body) return 0;
  const char* title = m_dwPageType == 1   ? "QEL Status Type 1(Generated)"
                      : m_dwPageType == 2 ? "QEL Status Type 2(Generated)"
                                          : "QEL Status (Generated)";
  // All three formats take the same arguments in the same order: head, state, percent as a long,
  // timecode, clip, closing tags. A change to one format or to the argument list has to be made in
  // all of them.
  const char* format =
      m_dwPageType == 1   ? "%s%s %ld%% %s %s%s"
      : m_dwPageType == 2 ? "%s%s %ld%% <BR>%s %s%s"
                          : "%s<P><H1 class=pageheader>QEL Status</H1></P><P>%s</P><P>%ld%%</P><P>%s</P><P>%s</P>%s";
  const std::string h = head(title, 1) + "</HEAD><BODY>";
  snprintf(body, kRoom, format, h.c_str(), s.state.c_str(), s.percent, s.tc.c_str(), s.clip.c_str(),
           "</BODY></HTML>\n\r");
  // Measured from the buffer because snprintf answers the length the full text would have had.
  // With texts too long for kRoom the page is cut at 4095 characters, and the larger number would
  // point past the buffer.
  length = static_cast<unsigned int>(strlen(body));
  return 1;
}

// Shows all channels side by side in one table row, each cell filled from its own statusOf call,
// and reloads every two seconds.
int CMyHttpClient::QELHandleChannels(char*& body, unsigned int& length) {
  std::string p = head("QEL Channel Status (Generated)", 2) +
                  "\n</HEAD><BODY><P><TABLE style=\"HEIGHT: 50px\" cellSpacing=2 cellPadding=2 border=2><TR "
                  "align=middle>";
  const int n = qelGetMaxChannels();
  for (int i = 0; i < n; i++) {
    const StatusLine s = statusOf(static_cast<uint32_t>(i));
    p += "\n<TD width=100>" + s.state + " &nbsp;" + std::to_string(s.percent) + "%<BR>" + s.tc + "<BR>" +
         s.clip + "</TD>";
  }
  p += "</TR></TABLE></P></BODY></HTML>\n\r";
  return pageReply(p, 1, body, length);
}

int CMyHttpClient::QELHandleAudio(char*& body, unsigned int& length) {
  unsigned int channels = 0;
  // Only the audio count is asked for; the other two results are passed as null. channels starts
  // at 0, which is what the page shows if the call writes nothing.
  GetAvailChannels(nullptr, &channels, nullptr);
  const uint32_t c = m_dwChannel;
  std::string p = head("QEL Audio (Generated)") + "</HEAD><BODY><P><H1 class=pageheader>QEL Audio</H1></P>" +
                  kTableOpen;
  const char* cell = "<TD width=100>";
  p += row(cell, "Channels", std::to_string(channels));
  p += row(cell, "Input", nameOf(kAudioConnectors, qelGetAudioInput(c), "Unknown"));
  p += row(cell, "In Level", audioLevel(qelGetAudioInputLevel(c)));
  p += row(cell, "Output", nameOf(kAudioConnectors, qelGetAudioOutput(c), "Unknown"));
  p += row(cell, "Out Level", audioLevel(qelGetAudioOutputLevel(c)));
  p += "</TABLE></BODY></HTML>\r\n";
  return pageReply(p, 1, body, length);
}

int CMyHttpClient::QELHandleVideo(char*& body, unsigned int& length) {
  const uint32_t c = m_dwChannel;
  // An input setup of -1 switches all four levels to the TBC getters, so the page never mixes
  // values of the two sources.
  const bool tbc = qelGetVideoInputSetup(c) == -1;
  const int32_t levels[4] = {
      tbc ? qelGetVideoTBCVideo(c) : qelGetVideoInputVideo(c),
      tbc ? qelGetVideoTBCSetup(c) : qelGetVideoInputSetup(c),
      tbc ? qelGetVideoTBCHue(c) : qelGetVideoInputHue(c),
      tbc ? qelGetVideoTBCChroma(c) : qelGetVideoInputChroma(c),
  };
  static const struct {
    const char* label;
    const char* cell;
  } kLevels[] = {{"Video", "<TD width=100>"}, {"Setup", "<TD width=75>"}, {"Hue", "<TD>"}, {"Chroma", "<TD>"}};
  std::string p = head("QEL Video (Generated)") + "</HEAD><BODY><P><H1 class=pageheader>QEL Video</H1></P>" +
                  kTableOpen;
  p += row("<TD width=100>", "Input", nameOf(kVideoInputs, qelGetVideoInput(c), "Unknown"));
  for (int i = 0; i < 4; i++) {
    // -1 marks a level without a value, and its row is left out of the table.
    if (levels[i] == -1) continue;
    // Adding 32768, half of the 65536 scale, rounds to the nearest percent for levels of 0 and
    // above: 65535 gives 100, where plain division would give 99.
    p += row(kLevels[i].cell, kLevels[i].label,
             std::to_string(static_cast<long>((static_cast<int64_t>(levels[i]) * 100 + 32768) / 65536)));
  }
  p += row("<TD>", "Reference", qelGetVideoGenlock(c) ? "External" : "Internal");
  p += row("<TD width=100>", "Output", nameOf(kVideoOutputs, qelGetVideoOutput(c), "Unknown"));
  p += "</TABLE></BODY></HTML>\n\r";
  return pageReply(p, 1, body, length);
}

int CMyHttpClient::QELHandleMisc(char*& body, unsigned int& length) {
  char* qel = qelGetQELVersion();
  char* cn = qelGetCNVersion();
  // The versions are shown only as a pair: if either pointer is null, both lines read "Not
  // Available" and neither is handed to htmlText.
  const bool have = qel && cn;
  const std::string site = kMakerSite;
  std::string p = head("QEL Misc (Generated)") + "</HEAD><BODY>\n<P><H1 class=pageheader>QEL Misc</H1></P>";
  p += "\n<P><B>Revisions:</B><BR>\nQEL:&nbsp; " + (have ? htmlText(qel) : std::string("Not Available")) +
       "<BR>CN:&nbsp; " + (have ? htmlText(cn) : std::string("Not Available")) + "</P>\n";
  p += "<center><p><B>Download standalone Java controller software:</B><br>\n<FONT size=3><STRONG>\n[<A "
       "href=\"Apps/AmbrelXO.exe\">Windows</A>]</STRONG></FONT><br>\n<FONT size=3><STRONG>[<A "
       "href=\"Apps/AmbrelXO.jar\">Mac OS-X</A>]</STRONG></FONT><br><FONT size=3><STRONG>\n[<A "
       "href=\"Apps/AmbrelXO-linux\">Linux</A>]</STRONG></FONT><br><FONT size=3><STRONG>\n[<A "
       "href=\"Apps/AmbrelXO.jar\">Other (JAR File)</A>]</STRONG></FONT><br>\n<P>\n";
  p += "<B>External links</B><br>(requires internet connection):<br>\n<FONT size=3><STRONG>\n[<A href=\"" + site +
       "\" target=NewBrowser>Quorvel Web Site</A>]<br>\n[<A href=\"" + site +
       "/software.html\" target=NewBrowser><STRONG>Software Updates</STRONG></A>]<BR>\n[<A href=\"" + site +
       "/contact.html\" target=NewBrowser>Contact</A>]<BR><BR>\n[<A href=\"" + kJavaSite +
       "\" target=NewBrowser>Jave Runtime</A>]<BR>\n</STRONG></FONT></P></center>\n</BODY></HTML>\n\r";
  // Both pointers are passed on as they came, null included, once the page holds its own copies.
  qelFreeString(qel);
  qelFreeString(cn);
  return pageReply(p, 1, body, length);
}

// A fixed page that asks the engine for nothing; it tells the user that the virtual base path for
// the HTML files needs to be set.
int CMyHttpClient::QELHandleIndex(char*& body, unsigned int& length) {
  std::string p =
      "<HTML><HEAD><TITLE></TITLE></HEAD><BODY bgColor=black bottomMargin=0 leftMargin=0 rightMargin=0 "
      "topMargin=0>\n<P><STRONG><FONT color=honeydew size=5>QEL Network Interface </FONT></STRONG></P>\n<P><FONT "
      "color=honeydew size=5><STRONG>";
  p += kMakerNotice;
  p += "</STRONG></FONT></P>\n<P><FONT color=white><STRONG>The server is improperly configured.  Please check "
       "virtual base path for html files.</STRONG></FONT></P>\n</BODY></HTML>\n\r";
  return pageReply(p, 1, body, length);
}

// Unlike the other handlers this one reads body on entry: it must be null or a zero-terminated
// text, and it stays in place with only its length filled in.
int CMyHttpClient::QELHandleErrors(char*& body, unsigned int& length) {
  length = body ? static_cast<unsigned int>(strlen(body)) : 0;
  return 1;
}

// Answers 1 with a null body when there is nothing to serve: no request, a refused name, a missing
// or unsuitable file, or a failed read. An empty regular file answers 0, also with a null body. On
// success the body is a YMAlloc block.
int CMyHttpClient::QELHandlePassThrough(char*& body, unsigned int& length, CHttpRequest* request) {
  body = nullptr;
  length = 0;
  if (!request) return 1;
  // Only names under the HTML root are served; anything else reads as not there.
  const std::string raw = request->m_query2 + m_szPage;
  std::string name(raw.size() + 1, '\0');
  // Cuts the name to the decoded length. Without this the spare zeros of the buffer would stay in
  // the string, and the test for zero bytes below would refuse every name.
  name.resize(HTTP2String(raw.c_str(), &name[0]));
  for (char& c : name)
    if (c == '\\') c = '/';
  size_t at = 0;
  // Walks the name segment by segment after backslashes have become slashes, and refuses it if one
  // segment is exactly "..". For "a/../b" the segments start at 0 and 2, and the second one ends
  // the search; "a..b" passes as an ordinary name. With no further slash the segment runs to the
  // end, and at then moves past the size and stops the loop.
  while (at <= name.size()) {
    size_t slash = name.find('/', at);
    if (slash == std::string::npos) slash = name.size();
    if (name.compare(at, slash - at, "..") == 0 && slash - at == 2) return 1;
    at = slash + 1;
  }
  std::string real;
  // A zero byte would end the path early in the C calls, so the name opened would differ from the
  // one checked. realPathUnder follows links, and both of its nonzero answers, outside the root
  // and not existing, end here. The resolved path in real is the one opened below.
  if (!gsztHTTPPath[0] || name.find('\0') != std::string::npos ||
      realPathUnder(gsztHTTPPath, std::string(gsztHTTPPath) + "/" + name, &real) != 0)
    return 1;
  FILE* f = fopen(real.c_str(), "rb");
  if (!f) return 1;
  struct stat st {};
  int result = 1;
  // The size is taken from the open file, not from its name. fopen can also open a directory for
  // reading on Linux, hence the test for a regular file. The upper bound keeps the size within the
  // unsigned int length, with room for the two zeros added below.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= UINT_MAX - 2) {
    result = 1;
  } else if (st.st_size == 0) {
    result = 0;
  } else {
    const size_t size = static_cast<size_t>(st.st_size);
    body = static_cast<char*>(YMAlloc(size + 2));
    if (body && fread(body, 1, size, f) == size) {
      // Two zero bytes follow the contents so that they can be read as a text; length does not
      // count them.
      body[size] = body[size + 1] = 0;
      length = static_cast<unsigned int>(size);
    } else {
      // A short read gives no partial file: the block is released and body goes back to null,
      // which the caller sees as nothing to serve.
      if (body) YMFree(body);
      body = nullptr;
    }
  }
  fclose(f);
  return result;
}

namespace {

// The tracks of an edit: V or V+, then AA or A and every audio bit number.
std::string trackText(uint32_t video, uint32_t audio) {
  // Only the value 1 is a plain "V"; any other nonzero mask becomes "V+". Audio bits count from 0,
  // so video 1 with audio 5 gives "VA0A2", while audio 3 is shortened to "AA".
  std::string t = video == 1 ? "V" : video ? "V+" : "";
  if (audio == 3) return t + "AA";
  for (int bit = 0; bit < 32; bit++)
    if (audio & (1u << bit)) t += "A" + std::to_string(bit);
  return t;
}

// width is the attribute with its leading blank, such as " width=40", or it would run into the
// class name. link and text are inserted unchanged, so text must already be escaped.
std::string mediaCell(const char* width, const std::string& link, const std::string& text) {
  return std::string("\n  <TD noWrap class=media") + width + "><A HREF=\"" + link + "\">" + text + "</A></TD>";
}

}  // namespace

// The table depends on the channel's clip mode: clips of the bin for server and single mode, edits
// of the list for VTR mode, and a grid of seek times for any other mode. Page type 0 shows the
// channel and mode selectors and the transport, type 1 only the transport, and higher types just
// the table.
int CMyHttpClient::QELHandleMedia(char*& body, unsigned int& length) {
  const uint32_t c = m_dwChannel;
  // Common start of the page's load and seek links; it carries type and channel so that following
  // one keeps the same view.
  const std::string L = "QELMedia?type=" + std::to_string(m_dwPageType) + "&channel=" + std::to_string(c);
  std::string p = head("QEL Media Page") + "</HEAD><BODY>\n\r";
  const int max = qelGetMaxChannels();
  // Checked before any call that uses the channel. The test for a negative count comes first
  // because the cast would turn it into a huge number and let every channel through.
  if (max < 0 || c >= static_cast<uint32_t>(max)) {
    p += "<H1 class=pageheader>Requested channel [" + std::to_string(c) + "] does not exist</H1><BR>" +
         AddChannelSelect(L.c_str()) + AddModeSelect(L.c_str()) + "</BODY></HTML>\n\r";
    return pageReply(p, 16, body, length);
  }
  // Only the low byte of the timecode type is kept, which holds every code of kTcTypes, the
  // largest being 132; the display flag is added on top.
  const uint32_t f = (httpdGetTCType(c) & 0xFFu) + TC_DISPLAY_TYPE;
  if (m_dwPageType == 0) p += AddChannelSelect(L.c_str()) + AddModeSelect(L.c_str());
  if (m_dwPageType <= 1) p += AddSmallTransport(L.c_str());
  const int32_t mode = qelGetClipMode(c);
  if (mode == QEL_CLIPMODE_SERVER || mode == QEL_CLIPMODE_SINGLE) {
    char selected[QEL_CLIPID_SIZE] = {};
    // With flag 0x1 the clip named in the request is highlighted, otherwise the channel's current
    // one. The copy stops one byte short so that the last zero of selected remains.
    if (m_dwFlags & 0x1)
      memcpy(selected, m_szClipId, sizeof selected - 1);
    else
      qelGetClipName(c, selected, sizeof selected);
    p += "\n<TABLE class=media>\n <TR>\n\n  <TD noWrap class=mediaHeader width=80>Clip Name</TD>\n  <TD noWrap "
         "class=mediaHeader width=80>Duration</TD>\n  <TD noWrap class=mediaHeader>FileName</TD>\n </TR>\n";
    char id[QEL_CLIPID_SIZE] = {};
    // A bin that repeats itself cannot hold the page forever.
    for (int guard = 0; guard < 1000000; guard++) {
      // id starts empty and is passed back unchanged in each round, so the call sees the clip it
      // answered before. An error or an empty id ends the list.
      if (qelGetNextClip(c, id) != 0 || !id[0]) break;
      id[QEL_CLIPID_SIZE - 1] = 0;
      uint32_t start = 0, end = 0;
      char file[4096] = {};
      qelGetClipInfo(c, id, &start, &end, nullptr, nullptr, nullptr, file, sizeof file);
      file[sizeof file - 1] = 0;
      const std::string eid = htmlText(id);
      // The unescaped ids are compared; eid serves only for output.
      p += strcmpClip(id, selected) == 0 ? "\n <TR class=\"mediaSelected\">" : "\n <TR>";
      p += "\n  <TD noWrap class=media width=80><a href=\"" + L + "&load=" + eid + "\">" + eid + "</A></TD>";
      p += "\n  <TD noWrap class=media width=80>" + tcText(end - start, f) + "</TD>";
      p += "\n  <TD noWrap class=media>" + htmlText(file) + "</TD> </TR>";
    }
    p += "</TABLE>\n";
  } else if (mode == QEL_CLIPMODE_VTR) {
    p += "\n<TABLE class=media>\n <TR>\n\n  <TD noWrap class=mediaHeader width=40>#</TD>\n  <TD noWrap "
         "class=mediaHeader width=160>File Name</TD>\n  <TD noWrap class=mediaHeader width=80>Time Line</TD>\n  "
         "<TD noWrap class=mediaHeader width=80>Edit</TD>\n  <TD noWrap class=mediaHeader width=80>Duration</TD>\n "
         " <TD noWrap class=mediaHeader>Directory</TD>\n </TR>\n";
    // Puts the edit list back to its start, because the loop below reads it one edit per call
    // without naming a position.
    qelEDLResetToStart(c);
    // k is the row number shown in the first column, hence the start at 1, and also bounds the
    // loop should the list not end.
    for (int k = 1; k < 1000000; k++) {
      int32_t timeline = 0, in = 0, out = 0;
      uint32_t video = 0, audio = 0;
      char file[4096] = {};
      if (qelEDLGetEdit(c, &timeline, &in, &out, &video, &audio, nullptr, nullptr, file, sizeof file, 0) == -1 ||
          out == -1)
        break;
      file[sizeof file - 1] = 0;
      const std::string T = tcText(static_cast<uint32_t>(timeline), f);
      const std::string link = L + "&seek=" + T;
      const char* slash = strrchr(file, '/');
      const char* back = strrchr(file, '\\');
      // Takes whichever separator comes last, so mixed paths split correctly: "D:\clips/a.mov"
      // gives the folder "D:\clips/" and the name "a.mov". Without a separator the whole text is
      // the name and the folder stays empty.
      if (back && (!slash || back > slash)) slash = back;
      const std::string base = slash ? slash + 1 : file;
      const std::string folder = slash ? std::string(file, static_cast<size_t>(slash - file + 1)) : "";
      p += "\n <TR>" + mediaCell(" width=40", link, std::to_string(k)) + mediaCell(" width=160", link, htmlText(base.c_str())) +
           mediaCell(" width=80", link, T);
      p += "\n  <TD noWrap class=media width=80>" + trackText(video, audio) + "</TD>";
      p += "\n  <TD noWrap class=media width=80>" + tcText(static_cast<uint32_t>(out - in), f) + "</TD>";
      p += "\n  <TD noWrap class=media>" + htmlText(folder.c_str()) + "</TD>";
    }
    p += "</TABLE>";
  } else {
    p += "\n<TABLE class=media>\n <TR>\n\n  <TR noWrap class=mediaHeader width=80>Start TC</TR>";
    // Writes 48 links, two for each hour, from 00:00:00:00 and 00:30:00:00 up to 23:30:00:00.
    for (int hh = 0; hh < 24; hh++) {
      char h[4];
      snprintf(h, sizeof h, "%02d", hh);
      p += std::string("\n  <TR noWrap class=media width=80><TD>&nbsp;&nbsp;<A HREF=\"") + L + "&seek=" + h +
           ":00:00:00\">" + h + ":00:00:00</A></TD></TR>";
      p += std::string("\n  <TR noWrap class=media width=80><TD>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<A HREF=\"") +
           L + "&seek=" + h + ":30:00:00\">" + h + ":30:00:00</A></TD></TR>";
    }
    p += "</TABLE>\n";
  }
  p += "\n<center><a href=\"QELMedia?type=" + std::to_string(m_dwPageType) +
       "\">[REFRESH]</A></center><BR>\n</BODY></HTML>\n\r";
  return pageReply(p, 16, body, length);
}
