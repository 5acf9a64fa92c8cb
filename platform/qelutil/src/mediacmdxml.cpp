/*
 * Builds an XML tree from a command record, and turns command names or timecode text back into
 * numbers. Both directions share one name table whose index is the command code. MediaCmdToXML
 * links each element in as it goes, through small helpers that format a value and attach it, while
 * the record's flags decide which optional fields appear.
 */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <tinyxml.h>

#include "qelutil_xml.h"
#include "timecode.h"

namespace {

// The position in this list is the command code: "Stop" is 0, "Play" is 2. A name added anywhere
// but at the end renumbers those after it, for writing and reading alike.
const char* const kCommandNames[] = {
    "Stop",           "Pause",  "Play",      "Record",     "RecStop",    "Eject",    "Transfer", "Insert",
    "Blank",          "Delete", "Trim",      "ChanSelect", "GetState",   "SetState", "GetValue", "SetValue",
    "ValueSupported", "Error",  "Terminate", "Abort",      "LoadFrames", "Switch",
};
constexpr uint32_t kCommandCount = sizeof kCommandNames / sizeof kCommandNames[0];

// The engine's default timecode type: what a bare timecode text is read in.
constexpr uint32_t kDefaultTcType = TC_CODE_NTSC_NDF;

// LinkEndChild hands the new node to its parent, which deletes it later; the returned pointer
// serves for adding attributes and must not be freed.
TiXmlElement* addText(TiXmlElement* parent, const char* name, const char* text) {
  auto* e = new TiXmlElement(name);
  e->LinkEndChild(new TiXmlText(text));
  parent->LinkEndChild(e);
  return e;
}

void addNumber(TiXmlElement* parent, const char* name, unsigned long value, bool hex) {
  char buf[32];
  snprintf(buf, sizeof buf, hex ? "0x%08lX" : "%lu", value);
  addText(parent, name, buf);
}

// A position field: its frame count and its timecode text; a relative one is signed.
void addPosition(TiXmlElement* parent, const char* name, uint32_t value, bool relative, uint32_t tcType) {
  char tc[32] = {};
  char val[16];
  // A relative 0xFFFFFFF6 is read as -10: "Value" gets -10, and the text is a minus sign followed
  // by the timecode of 10 frames, since tc2String is given an unsigned count.
  long v = relative ? static_cast<long>(static_cast<int32_t>(value)) : static_cast<long>(value);
  snprintf(val, sizeof val, "%ld", v);
  uint32_t magnitude = v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
  size_t at = 0;
  if (v < 0) tc[at++] = '-';
  tc2String(magnitude, (tcType & TC_CODE_MASK) | TC_DISPLAY_TYPE, tc + at);
  tc[sizeof tc - 1] = 0;
  TiXmlElement* e = addText(parent, name, tc);
  e->SetAttribute("Value", val);
}

}  // namespace

const char* gsCommandName(uint32_t command) {
  return command < kCommandCount ? kCommandNames[command] : nullptr;
}

int gsFromString(const char* text, uint32_t* value) {
  if (!text || !value) return -1;
  // Names are tried first and must match in full; none holds a colon, so a timecode cannot be
  // taken for one.
  for (uint32_t i = 0; i < kCommandCount; ++i)
    if (strcasecmp(text, kCommandNames[i]) == 0) {
      *value = i;
      return 0;
    }
  if (strchr(text, ':')) {
    for (const char* p = text; *p; ++p)
      if (!(*p >= '0' && *p <= '9') && *p != ':' && *p != ';' && *p != '.') return -1;
    char buf[TC_TEXT_SIZE + 2] = {};
    // A text that would fill the buffer is refused, so the zeroed tail leaves a terminator after
    // the copy.
    if (strlen(text) >= sizeof buf) return -1;
    memcpy(buf, text, strlen(text));
    uint32_t frames = 0;
    if (tc2Frame(buf, kDefaultTcType | TC_FORM_TEXT, &frames) == 0xFFFFFFFFu) return -1;
    *value = frames;
    return 0;
  }
  return -1;
}

int MediaCmdToXML(TiXmlDocument* doc, const MEDIACMD* record, uint32_t tcType) {
  if (!doc || !record) return -1;
  doc->LinkEndChild(new TiXmlDeclaration("1.0", "iso-8859-1", ""));
  auto* root = new TiXmlElement("MediaCmd");
  doc->LinkEndChild(root);
  auto* comment = new TiXmlComment();
  comment->SetValue(" Quorvel MediaCmd xml structure version 1,0 ");
  root->LinkEndChild(comment);

  const uint32_t f = record->flags;
  const char* name = gsCommandName(record->command);
  // A code outside the name table still gives a Command element, with empty text and its number in
  // "Value".
  TiXmlElement* cmd = addText(root, "Command", name ? name : "");
  cmd->SetAttribute("Value", static_cast<int>(record->command));
  char buf[32];
  snprintf(buf, sizeof buf, "%d", record->channel);
  addText(root, "Channel", buf);
  addNumber(root, "Flags", f, true);
  if (f & cmdflagSpeed) {
    snprintf(buf, sizeof buf, "%d", record->speed);
    addText(root, "Speed", buf);
  }
  if (f & cmdflagMasks) {
    addNumber(root, "VideoChannels", record->videoMask, true);
    addNumber(root, "AudioChannels", record->audioMask, true);
    addNumber(root, "InfoChannels", record->infoMask, true);
  }
  if (f & (cmdflagPosAbs | cmdflagPosRel))
    addPosition(root, "Position", record->position, (f & cmdflagPosRel) != 0, tcType);
  if (f & (cmdflagStartAbs | cmdflagStartRel))
    addPosition(root, "Start", record->start, (f & cmdflagStartRel) != 0, tcType);
  if (f & (cmdflagEndAbs | cmdflagEndRel))
    addPosition(root, "End", record->end, (f & cmdflagEndRel) != 0, tcType);
  if (f & cmdflagStrings) {
    // Texts are read within the record's own size, whatever a channel left in it.
    char text[MEDIACMD_STD_SIZE];
    char clip[MEDIACMD_CLIPID_LEN + 1];
    mediaCmdGetClipId(record, clip);
    addText(root, "ClipId", clip);
    mediaCmdGetString(record, MEDIACMD_HEADER_SIZE, text, sizeof text);
    addText(root, "String", text);
    int n = mediaCmdGetString(record, MEDIACMD_NAMES_OFFSET, text, sizeof text);
    addText(root, "FileName", text);
    // The target name starts just past the file name's zero: a file name of 5 characters puts it 6
    // bytes after MEDIACMD_NAMES_OFFSET. A negative length gives no such starting point, so
    // TargetName is then left out.
    if (n >= 0) {
      mediaCmdGetString(record, MEDIACMD_NAMES_OFFSET + static_cast<uint32_t>(n) + 1, text, sizeof text);
      addText(root, "TargetName", text);
    }
  }
  if (f & cmdflagCmdAlt) {
    snprintf(buf, sizeof buf, "%u", record->cmdalt);
    addText(root, "CmdAlt", buf);
  }
  return 0;
}
