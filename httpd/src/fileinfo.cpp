// File information elements. The path may still hold escapes: everything that touches
// the file itself uses its decoded copy.
#include "fileinfo.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include <tinyxml.h>

#include "htmlcode.h"
#include "mediaio.h"
#include "sequence.h"
#include "ymos.h"

namespace {

constexpr size_t kPathRoom = 4096;

void addText(TiXmlElement* parent, const char* tag, const std::string& text) {
  auto* e = new TiXmlElement(tag);
  e->LinkEndChild(new TiXmlText(text.c_str()));
  parent->LinkEndChild(e);
}

// An element whose Value attribute and text both carry the signed decimal value.
void addNumber(TiXmlElement* parent, const char* tag, long long value) {
  auto* e = new TiXmlElement(tag);
  std::string text = std::to_string(value);
  e->SetAttribute("Value", text.c_str());
  e->LinkEndChild(new TiXmlText(text.c_str()));
  parent->LinkEndChild(e);
}

long long fileSize(const char* path) {
  YMHANDLE f = ymOSCreateFile(path, YM_GENERIC_READ, YM_FILE_SHARE_READ | YM_FILE_SHARE_WRITE | YM_FILE_SHARE_DELETE,
                              nullptr, YM_OPEN_EXISTING, 0);
  if (f == YM_INVALID_HANDLE) return 0;
  int64_t size = 0;
  if (!ymOSGetFileSizeEx(f, &size)) size = 0;
  ymOSCloseFile(f);
  return size;
}

void addTypeElements(TiXmlElement* parent, const char* path) {
  int type = mfGuessFileType(path, 0);
  if (type < 0) return;
  char shortDesc[256] = "", longDesc[1024] = "";
  uint32_t flags = 0;
  if (mfGetFileTypeInfo(static_cast<uint32_t>(type), nullptr, 0, shortDesc, sizeof shortDesc, longDesc, sizeof longDesc,
                        &flags) != 0)
    return;
  if (shortDesc[0]) addText(parent, "ShortFileTypeDesc", shortDesc);
  if (longDesc[0]) addText(parent, "LongFileTypeDesc", longDesc);
  auto* e = new TiXmlElement("FileTypeFlags");
  char text[16];
  snprintf(text, sizeof text, "0x%X", flags);
  const struct {
    const char* name;
    uint32_t bit;
  } bits[] = {{"CanRead", MF_TYPEFLAG_READ},   {"CanWrite", MF_TYPEFLAG_WRITE}, {"IsDiscreet", MF_TYPEFLAG_STILL},
              {"CanAudio", MF_TYPEFLAG_AUDIO}, {"CanVideo", MF_TYPEFLAG_VIDEO}, {"CanInfo", MF_TYPEFLAG_INFO},
              {"IsContainer", MF_TYPEFLAG_CONTAINER}};
  for (const auto& b : bits) e->SetAttribute(b.name, (flags & b.bit) ? 1 : 0);
  e->LinkEndChild(new TiXmlText(text));
  parent->LinkEndChild(e);
}

}  // namespace

int FillXMLFileInfo(char* path, char* name, bool isDirEntry, bool isEndOfList, bool, void* parentNode,
                    unsigned int count) {
  auto* parent = static_cast<TiXmlElement*>(parentNode);
  if (!parent) return 1;
  const char* given = path ? path : "";
  char raw[kPathRoom], work[kPathRoom];
  snprintf(raw, sizeof raw, "%s", given);
  HTTP2String(raw, work);
  std::string locator(String2HTTP(name ? name : "", nullptr, 0) + 1, '\0');
  String2HTTP(name ? name : "", &locator[0], locator.size());
  locator.resize(strlen(locator.c_str()));

  auto* loc = new TiXmlElement("Locator");
  loc->SetAttribute("IsEndOfList", isEndOfList ? 1 : 0);
  loc->LinkEndChild(new TiXmlText(locator.c_str()));
  parent->LinkEndChild(loc);
  addText(parent, "Path", given);
  if (isEndOfList || !*given) return 1;

  PathParts parts = SplitPathParts(given);
  char lastFrame[kPathRoom];
  snprintf(lastFrame, sizeof lastFrame, "%s", given);
  bool sequence = CheckDiscrete(lastFrame, 1) != 0;
  bool onDisk = !sequence && ymOSFileIsDir(work) != 0;
  bool isFolder = isDirEntry || onDisk;
  if (onDisk) {
    // A folder name with a dot in it is one name.
    parts.name += parts.ext;
    parts.ext.clear();
  }
  addText(parent, "PathRoot", parts.folder);
  addText(parent, "LocatorRoot", locator);
  if (parts.name.empty() && parts.ext.empty())
    addText(parent, "FileName", locator);
  else
    addText(parent, "FileName", isFolder ? "\\" + parts.name + parts.ext : parts.name);
  if (!isFolder && parts.ext.size() > 1) addText(parent, "FileExt", parts.ext.substr(1));
  addNumber(parent, "TotalFilesInDir", count);

  if (isFolder) {
    auto* type = new TiXmlElement("FileType");
    type->SetAttribute("IsDirectory", 1);
    type->SetAttribute("IsSequence", 0);
    type->LinkEndChild(new TiXmlText("Directory"));
    parent->LinkEndChild(type);
    addText(parent, "Icon", "Graphics/f0.gif");
    return 1;
  }
  auto* type = new TiXmlElement("FileType");
  type->SetAttribute("IsDirectory", 0);
  type->SetAttribute("IsSequence", sequence ? 1 : 0);
  type->LinkEndChild(new TiXmlText("Unknown"));
  parent->LinkEndChild(type);

  // A sequence's picon belongs to its base form: shot_*.dpx has shot_.picon.jpg.
  char piconOf[kPathRoom];
  snprintf(piconOf, sizeof piconOf, "%s", work);
  if (sequence) {
    CheckDiscrete(piconOf, 0);
    MakeDiscreteBase(piconOf);
  }
  PathParts piconParts = SplitPathParts(piconOf);
  std::string piconName = piconParts.name;
  if (sequence && !piconName.empty() && piconName.back() == '*') piconName.pop_back();
  piconName += ".picon.jpg";
  addText(parent, "Icon", ymOSFileExists((piconParts.folder + piconName).c_str()) ? piconName : "");
  addText(parent, "Size", std::to_string(fileSize(work)));
  addTypeElements(parent, work);
  return 1;
}
