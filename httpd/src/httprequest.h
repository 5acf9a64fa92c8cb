// The request object and the module's router object.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "mediacmd.h"

// The parts of one request as texts. Lives on the stack of the module reply path for
// the time of one request.
class CHttpRequest {
 public:
  CHttpRequest() = default;
  virtual ~CHttpRequest() = default;

  std::string m_query;    // what follows the first "?" of the request text
  std::string m_query1;   // copy read by the clip and folder handlers
  std::string m_query2;   // copy read by the pass-through page
  std::string m_request;  // URL path with its query, without "/" and protocol
  uint8_t m_fSet = 0;     // 1 once SetRequest filled the object
};

// The router object: exactly one per module (g_client). Its members keep the state of
// the request being routed; every use runs under the module lock.
class CMyHttpClient {
 public:
  CMyHttpClient();
  // A router object for one request: it shares the module's folders and current
  // channel and keeps only its own request's state, so requests need not take turns
  // while one of them waits in a hook.
  struct ForRequest {};
  explicit CMyHttpClient(ForRequest) : m_fModuleObject(false) {}
  virtual ~CMyHttpClient();

  // The router: answers nonzero when it handled the request, with body (a YMAlloc
  // buffer, or null) and its length.
  virtual int HandleRequest(char* text, char*& body, unsigned int& length, CHttpRequest* request);
  virtual void PostLog(int, unsigned int) {}
  // The page commands: resets the per-request state, then runs the query's command
  // words in order through the channel engine. 1.
  virtual int ProcessQELCmds(CHttpRequest* request);

  // Page widgets; base is a page link with its parameters, to which the widget appends
  // its command words.
  std::string AddChannelSelect(const char* base);
  std::string AddModeSelect(const char* base);
  std::string AddSmallTransport(const char* base);

  // Fills the request object from a raw request (the request line and header lines, or
  // a bare message name beginning with "QELXML").
  void SetRequest(const char* text, CHttpRequest* request);
  // Whether the router answers this request at all.
  bool IsQelRequest(const CHttpRequest* request) const;
  // Video, audio and info channel counts of the client's channel; each pointer may be
  // null. 0.
  int GetAvailChannels(unsigned int* video, unsigned int* audio, unsigned int* info);

  // The text form of command records: fills the caller's record from the query; 1 when
  // a command, parameter or flag word was recognised, else 0 (command Error).
  int QELDecodeCommandLine(MEDIACMD* record, CHttpRequest* request);
  // The client's channel from the query's last "channel=" word, else the current one. 1.
  int QELXMLGetModifiers(CHttpRequest* request);
  // A channel's timecode type, asked through the command-record hook.
  unsigned int httpdGetTCType(unsigned int channel);

  // XML messages; each sets body (a YMAlloc buffer, or null) and length.
  int QELXMLMediaCmd(char*& body, unsigned int& length, CHttpRequest* request);
  int QELXMLMediaCmdMime(char*& body, unsigned int& length, CHttpRequest* request);
  int QELXMLErrorMsg(char*& body, unsigned int& length, CHttpRequest* request);
  int QELXMLErrorLogSave(char*& body, unsigned int& length);
  int QELXMLMetaData(char*& body, unsigned int& length, CHttpRequest* request);
  int QELXMLStatus(char*& body, unsigned int& length);
  int QELXMLWatchFolders(char*& body, unsigned int& length, CHttpRequest* request);
  int QELXMLCardInfo(char*& body, unsigned int& length, CHttpRequest* request);
  // The edit line under the channel's position: an EDLLine document, or the whole reply
  // record as XML. 1.
  int QELXMLEDLState(char*& body, unsigned int& length, CHttpRequest* request);
  int QELXMLEDLInfo(char*& body, unsigned int& length, CHttpRequest* request);
  // A ClipInfo document of one clip of the client's channel (with its picon when it has
  // one), or the error record for an unknown clip. 1.
  int QELXMLCreateClipInfo(char* clipId, char*& body, unsigned int& length);
  // The clip after the one the query names (the first when it names none). 1.
  int QELXMLNextClip(char*& body, unsigned int& length, CHttpRequest* request);
  // The clip the query names. 1.
  int QELXMLClipInfo(char*& body, unsigned int& length, CHttpRequest* request);
  // The JPEG bytes of a picon: of a frame (VTR mode), a special clip or a clip or file of
  // the virtual folders. 1 with a body, 0 without one.
  int QELXMLGetPicon(char*& body, unsigned int& length, CHttpRequest* request);
  // Every "%" of the name becomes a blank and the two characters after it go. 0.
  static int RemoveIllegalEDL(char* name);
  // Generated pages: each sets body (a YMAlloc buffer, or null) and length; 1.
  int QELHandleSystem(char*& body, unsigned int& length);
  int QELHandleStatus(char*& body, unsigned int& length);
  int QELHandleMedia(char*& body, unsigned int& length);
  int QELHandleAudio(char*& body, unsigned int& length);
  int QELHandleVideo(char*& body, unsigned int& length);
  int QELHandleMisc(char*& body, unsigned int& length);
  int QELHandleChannels(char*& body, unsigned int& length);
  int QELHandleIndex(char*& body, unsigned int& length);
  // Only sets length to the length of the text already in body.
  int QELHandleErrors(char*& body, unsigned int& length);
  // A file under the HTML root named by the query: 1 with the file, or with no body
  // when it is refused or missing; 0 for an empty file.
  int QELHandlePassThrough(char*& body, unsigned int& length, CHttpRequest* request);
  // Short names of a timecode type and source for page texts (text: 15 bytes or more);
  // 0 for the value 0, else 1 (an unknown value leaves text as it was).
  int QELTcType(unsigned int type, char* text);
  int QELTcSource(unsigned int source, char* text);

  // HTML text encoding (no state).
  static unsigned int HTTP2String(const char* text, char* out);
  static unsigned int String2HTTP(const char* text, char* out, size_t room);
  static int strcmpHTTP(const char* a, const char* b);

  // Per-request state of the page commands.
  uint32_t m_dwFlags = 0;                 // what the page commands did (0x1: a clip was loaded)
  uint32_t m_dwChannel = 0;               // the channel the current request works on
  uint32_t m_dwPosition = 0;              // frame count of the last positioning command
  int32_t m_lSpeed = 0xFFF0;              // speed for "play"
  uint32_t m_dwLoad = 0;                  // handed to the engine's clip load
  uint32_t m_dwRecordStop = 0xFFFFFFFFu;  // handed to the engine's record stop
  uint32_t m_dwPageType = 0;              // page variant
  char m_szClipId[9] = {};                // clip of the current request
  char m_szPage[4096] = {};               // the "page=" word's text

 private:
  bool m_fModuleObject = true;  // owns the module's folder lists
};

// The current channel, kept across requests.
extern uint32_t m_dwCurChannel;
// The module's router object.
extern CMyHttpClient g_client;

// Text with & < > " ' as HTML entities, for engine texts put into pages.
std::string htmlText(const char* text);

// Count of a channel mask: the number of its highest set bit, counted from 1; 0 for an
// empty mask. With lowBitIsNone, a mask whose only set bit is bit 0 also counts 0.
unsigned int channelCount(uint32_t mask, bool lowBitIsNone);
