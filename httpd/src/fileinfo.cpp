// File information elements. The path may still hold escapes: everything that touches
// the file itself uses its decoded copy.
#include "fileinfo.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include <tinyxml.h>

#include "errlog.h"
#include "htmlcode.h"
#include "mediaio.h"
#include "mfmetanames.h"
#include "sequence.h"
#include "tctypename.h"
#include "timecode.h"
#include "xmlreply.h"
#include "ymos.h"

namespace {

// Describes one folder entry or file as XML child elements of the caller's parent node.
// FillXMLFileInfo works with two forms of the path: the given text, which is split and echoed in
// the reply, and a decoded copy for looking at the disk. It leaves early for a list end, a folder,
// a plain request or a file the media library cannot open, so the run of elements differs in
// length. An extended request passes the open file to addExtended, which gathers the library's
// records and lets addMetadata write the last of them.
constexpr size_t kPathRoom = 4096;

// LinkEndChild hands the new nodes to the TinyXML tree, which deletes them, so nothing is freed
// here.
void addText(TiXmlElement* parent, const char* tag, const std::string& text) {
  auto* e = new TiXmlElement(tag);
  e->LinkEndChild(new TiXmlText(text.c_str()));
  parent->LinkEndChild(e);
}

// An element whose Value attribute and text both carry the signed decimal value.
void addNumber(TiXmlElement* parent, const char* tag, long long value) {
  auto* e = new TiXmlElement(tag);
  // The value goes through text because the integer form of SetAttribute takes an int, and a file
  // size can need 64 bits.
  std::string text = std::to_string(value);
  e->SetAttribute("Value", text.c_str());
  e->LinkEndChild(new TiXmlText(text.c_str()));
  parent->LinkEndChild(e);
}

// Gives 0 for an empty file as well as for one that cannot be opened or measured. All three share
// modes are asked for, so that a file still being written can be measured too.
long long fileSize(const char* path) {
  YMHANDLE f = ymOSCreateFile(path, YM_GENERIC_READ, YM_FILE_SHARE_READ | YM_FILE_SHARE_WRITE | YM_FILE_SHARE_DELETE,
                              nullptr, YM_OPEN_EXISTING, 0);
  if (f == YM_INVALID_HANDLE) return 0;
  int64_t size = 0;
  if (!ymOSGetFileSizeEx(f, &size)) size = 0;
  ymOSCloseFile(f);
  return size;
}

// The type elements; answers the type number (-1 when unknown).
int addTypeElements(TiXmlElement* parent, const char* path) {
  int type = mfGuessFileType(path, 0);
  // A negative guess leaves out all the type elements; the caller still reports the number in the
  // extended set.
  if (type < 0) return type;
  char shortDesc[256] = "", longDesc[1024] = "";
  uint32_t flags = 0;
  if (mfGetFileTypeInfo(static_cast<uint32_t>(type), nullptr, 0, shortDesc, sizeof shortDesc, longDesc, sizeof longDesc,
                        &flags) != 0)
    return type;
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
  // Each listed flag becomes a 0 or 1 attribute, while the element's text keeps the whole mask, so
  // a bit without a name here still reaches the reader.
  for (const auto& b : bits) e->SetAttribute(b.name, (flags & b.bit) ? 1 : 0);
  e->LinkEndChild(new TiXmlText(text));
  parent->LinkEndChild(e);
  return type;
}

// Indexed by text slot, so the order of the list must match the slots of MFMETADATA::text.
const char* const kMetaNames[MF_METADATA_NAMES] = {MF_METADATA_NAME_LIST};

// Element name of a text slot; null for the slots the message never writes (the custom
// block pointer, the image information and the raw XML).
const char* slotName(unsigned slot) {
  if (slot >= MF_META_TEXT_SLOTS || slot == 80 || slot == 81 || slot == 83) return nullptr;
  return kMetaNames[slot];
}

// Pads to eight digits: 255 becomes 0x000000FF.
std::string hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The text of a compression code: a small number in decimal, else its four
// characters from the most significant byte.
std::string compressionText(uint32_t code) {
  // Code 3 gives "3"; 0x44585431 lies above the limit and gives "DXT1".
  if (code <= 0x1FFFFFFFu) return std::to_string(code);
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((code >> shift) & 0xFF);
    // A zero byte becomes a blank, because the callers pass the result on as a C string, which
    // would end there.
    text += c ? c : ' ';
  }
  return text;
}

// The attribute shows the same 32 bits as a signed number: 0xFFFFFFFF, the preset of the user
// bits, gives Value -1 and the text 0xFFFFFFFF.
void addBits(TiXmlElement* parent, const char* tag, uint32_t bits) {
  auto* e = new TiXmlElement(tag);
  e->SetAttribute("Value", std::to_string(static_cast<int32_t>(bits)).c_str());
  e->LinkEndChild(new TiXmlText(hex32(bits).c_str()));
  parent->LinkEndChild(e);
}

void addTypeName(TiXmlElement* parent, const char* tag, uint32_t type) {
  // Type 0 means none was given and writes no element. A type without a name still gets one, with
  // its number and an empty text.
  if (!type) return;
  const char* name = TcTypeName(type);
  auto* e = new TiXmlElement(tag);
  e->SetAttribute("Value", std::to_string(type).c_str());
  e->LinkEndChild(new TiXmlText(name ? name : ""));
  parent->LinkEndChild(e);
}

void addIfKnown(TiXmlElement* parent, const char* tag, int64_t value) {
  // The mark of an unset field is -1, as presetMetadata leaves it; 0 is a real value and is
  // written.
  if (value != -1) addNumber(parent, tag, value);
}

// Only what the file tells differs from this after the library filled the record.
void presetMetadata(MFMETADATA& m) {
  memset(m.text, 0, sizeof m.text);
  // These four start at 0 and not at -1, so addMetadata writes them unless the library puts -1
  // there.
  m.timeCode = m.vitcTimeCode = m.posterFrame = m.aFrame = 0;
  m.userBits = m.vitcUserBits = 0xFFFFFFFFu;
  m.tcType = m.ltcTcType = m.vitcTcType = 0xFFFFFFFFu;
  for (int64_t* n : {&m.aspectRatio, &m.originalRate, &m.originalScale, &m.totalConversions, &m.versionNumber,
                     &m.fileSize, &m.fileDate, &m.fileTime, &m.sequenceNumber, &m.totalStreams, &m.totalLength,
                     &m.filmManufacturerCode, &m.filmTypeCode, &m.whitePoint, &m.blackPoint, &m.blackGain,
                     &m.breakPoint, &m.gamma1000, &m.tagNumber, &m.flags, &m.prodDate, &m.uniqueId,
                     &m.northSouthEastWest, &m.latitude, &m.longitude, &m.exposure, &m.redGain, &m.blueGain,
                     &m.whiteBalance, &m.matrix, &m.iso})
    *n = -1;
  memset(m.compressionId, 0, sizeof m.compressionId);
}

// Changes the record while writing it: the length and the timecode types are completed in place,
// and later elements show the completed values.
void addMetadata(TiXmlElement* parent, MFMETADATA& m, int64_t videoLength) {
  if (m.totalLength == 0 || m.totalLength == -1) m.totalLength = videoLength;
  for (uint32_t slot = 0; slot < MF_META_TEXT_SLOTS; ++slot) {
    // Terminated before it is read, so a slot filled to its last byte cannot run on into the next.
    m.text[slot][MF_META_TEXT_SIZE - 1] = 0;
    if (slotName(slot) && m.text[slot][0]) addText(parent, slotName(slot), m.text[slot]);
  }
  // Kept before the next block may replace it with the default 2, so that the VITC choice can
  // still tell that no type was given.
  const uint32_t generalGiven = m.tcType;
  if (m.timeCode != -1) {
    // The first nonzero type wins: general, LTC, VITC, then 2. With 0, 0 and 4 the timecode is
    // written as type 4.
    m.tcType = m.tcType ? m.tcType : m.ltcTcType ? m.ltcTcType : m.vitcTcType ? m.vitcTcType : 2;
    const char* name = TcTypeName(m.tcType);
    XmlTimeCode(parent, "TimeCode", m.timeCode, m.tcType, name ? name : "");
  }
  addBits(parent, "UserBits", m.userBits);
  if (m.vitcTimeCode != -1) {
    // Here a type found nowhere goes unnamed.
    const uint32_t chosen = m.vitcTcType ? m.vitcTcType : m.ltcTcType ? m.ltcTcType : generalGiven;
    m.vitcTcType = chosen ? chosen : 2;
    const char* name = chosen ? TcTypeName(chosen) : "";
    XmlTimeCode(parent, "VITCTimeCode", m.vitcTimeCode, m.vitcTcType, name ? name : "");
  }
  addBits(parent, "VITCUserBits", m.vitcUserBits);
  // The rows copy their values, so totalLength has to be settled before this table is built.
  const struct {
    const char* tag;
    int64_t value;
  } first[] = {{"PosterFrame", m.posterFrame},
               {"A-Frame", m.aFrame},
               {"AspectRatio", m.aspectRatio},
               {"OriginalRate", m.originalRate},
               {"OriginalScale", m.originalScale},
               {"TotalConversions", m.totalConversions},
               {"VersionNumber", m.versionNumber},
               {"FileSize", m.fileSize},
               {"FileDate", m.fileDate},
               {"FileTime", m.fileTime},
               {"SequenceNumber", m.sequenceNumber},
               {"TotalStreams", m.totalStreams},
               {"TotalLength", m.totalLength},
               {"FilmManufacturerCode", m.filmManufacturerCode},
               {"FilmTypeCode", m.filmTypeCode},
               {"WhitePoint", m.whitePoint},
               {"BlackPoint", m.blackPoint},
               {"BlackGain", m.blackGain},
               {"BreakPoint", m.breakPoint},
               {"Gamma1000", m.gamma1000},
               {"TagNumber", m.tagNumber},
               {"Flags", m.flags}};
  for (const auto& n : first) addIfKnown(parent, n.tag, n.value);
  // Placed after both timecode blocks, so that these elements show the types really used, a
  // default of 2 included.
  addTypeName(parent, "TimeCodeType", m.tcType);
  addTypeName(parent, "LTCTimeCodeType", m.ltcTcType);
  addTypeName(parent, "VITCTimeCodeType", m.vitcTcType);
  const struct {
    const char* tag;
    int64_t value;
  } second[] = {{"ProdDate", m.prodDate},   {"UniqueID", m.uniqueId},   {"NorthSouthEastWest", m.northSouthEastWest},
                {"Latitude", m.latitude},   {"Longitude", m.longitude}, {"Exposure", m.exposure},
                {"RedGain", m.redGain},     {"BlueGain", m.blueGain},   {"WhiteBalance", m.whiteBalance},
                {"Matrix", m.matrix},       {"ISO", m.iso}};
  for (const auto& n : second) addIfKnown(parent, n.tag, n.value);
}

// The extended set of an open media file.
void addExtended(TiXmlElement* parent, MFHANDLE& file, int fileType) {
  // Zeroed, so that whatever the library leaves alone counts as absent in the tests below.
  QELGENERAL general{};
  QELVIDEO video{};
  QELAUDIO audio{};
  QELTCINFO tc{};
  auto meta = std::make_unique<MFMETADATA>();
  presetMetadata(*meta);
  mfGetFileInfo(&file, 0xFFFFFFFFu, &general, &video, &audio, &tc);
  mfGetFileMetadata(&file, meta.get());

  parent->LinkEndChild(new TiXmlComment(" Extended file info for audio video files"));
  const BITMAPINFOHEADER& b = video.bmi;
  addNumber(parent, "Width", b.biWidth);
  // A negative height marks a picture stored from the top row down; the reply gives the size
  // alone, so -1080 becomes 1080. The value is widened first, because the smallest 32-bit number
  // has no positive counterpart.
  addNumber(parent, "Height", b.biHeight < 0 ? -static_cast<int64_t>(b.biHeight) : b.biHeight);
  addNumber(parent, "Planes", b.biPlanes);
  addNumber(parent, "BitCount", b.biBitCount);
  auto* compression = new TiXmlElement("Compression");
  compression->SetAttribute("Value", std::to_string(static_cast<int32_t>(b.biCompression)).c_str());
  compression->LinkEndChild(new TiXmlText(compressionText(b.biCompression).c_str()));
  parent->LinkEndChild(compression);
  addNumber(parent, "SizeImage", b.biSizeImage);
  const uint32_t* id = meta->compressionId;
  // A second element of the same name carries the four-part id from the metadata. A reader tells
  // the two apart by their order or by the Value1 attribute.
  auto* extended = new TiXmlElement("Compression");
  extended->SetAttribute("Value", std::to_string(static_cast<int32_t>(id[0])).c_str());
  extended->SetAttribute("Value1", std::to_string(static_cast<int32_t>(id[1])).c_str());
  extended->SetAttribute("Value2", std::to_string(static_cast<int32_t>(id[2])).c_str());
  extended->SetAttribute("Value3", std::to_string(static_cast<int32_t>(id[3])).c_str());
  extended->LinkEndChild(
      new TiXmlText((hex32(id[0]) + " " + hex32(id[1]) + " " + hex32(id[2]) + " " + hex32(id[3])).c_str()));
  parent->LinkEndChild(extended);

  // Stream timing: a file without pictures is timed by its general description.
  const uint32_t scale = video.scale ? video.scale : general.scale;
  const uint32_t rate = video.rate ? video.rate : general.rate;
  const int64_t length = video.frameCount ? video.frameCount : general.frameCount;
  addNumber(parent, "Scale", scale);
  addNumber(parent, "Rate", rate);
  addNumber(parent, "Start", 0);
  addNumber(parent, "Length", length);
  addNumber(parent, "SuggestedBufferSize", b.biSizeImage);
  addNumber(parent, "Quality", video.quality);
  addNumber(parent, "SampleSize", 0);
  addNumber(parent, "Pitch", video.rowBytes);
  // For a file this is the second FileType element: a bare number, -1 when the type is unknown,
  // after the one that carries IsDirectory.
  addNumber(parent, "FileType", fileType);
  // Zero channels means no sound, and the four elements are left out.
  if (audio.wfx.nChannels) {
    addNumber(parent, "AudioType", audio.wfx.wFormatTag);
    addNumber(parent, "AudioChannels", audio.wfx.nChannels);
    addNumber(parent, "AudioFrequency", audio.wfx.nSamplesPerSec);
    addNumber(parent, "AudioBits", audio.wfx.wBitsPerSample);
  }
  addMetadata(parent, *meta, length);
}

}  // namespace

// Returns 1 on each path, so a caller sees a failed lookup only by an empty or missing element.
int FillXMLFileInfo(char* path, char* name, bool isDirEntry, bool isEndOfList, bool extended, void* parentNode,
                    unsigned int count) {
  auto* parent = static_cast<TiXmlElement*>(parentNode);
  if (!parent) return 1;
  const char* given = path ? path : "";
  char raw[kPathRoom], work[kPathRoom];
  snprintf(raw, sizeof raw, "%s", given);
  HTTP2String(raw, work);
  // The first call measures and the second fills. The extra byte holds the terminator, which the
  // resize then drops.
  std::string locator(String2HTTP(name ? name : "", nullptr, 0) + 1, '\0');
  String2HTTP(name ? name : "", &locator[0], locator.size());
  locator.resize(strlen(locator.c_str()));

  auto* loc = new TiXmlElement("Locator");
  loc->SetAttribute("IsEndOfList", isEndOfList ? 1 : 0);
  loc->LinkEndChild(new TiXmlText(locator.c_str()));
  parent->LinkEndChild(loc);
  addText(parent, "Path", given);
  // The end mark of a list and an empty path have nothing to look up.
  if (isEndOfList || !*given) return 1;

  PathParts parts = SplitPathParts(given);
  char lastFrame[kPathRoom];
  // CheckDiscrete gets a buffer of its own, so that the given text stays whole for the steps
  // below.
  snprintf(lastFrame, sizeof lastFrame, "%s", given);
  bool sequence = CheckDiscrete(lastFrame, 1) != 0;
  // The sequence test comes first: a path taken for a sequence is not looked up as a folder. The
  // caller's isDirEntry makes it a folder without asking the disk.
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
  // The extension is held with its dot: .dpx is written as dpx, and a lone dot writes nothing.
  if (!isFolder && parts.ext.size() > 1) addText(parent, "FileExt", parts.ext.substr(1));
  addNumber(parent, "TotalFilesInDir", count);

  // Folders end here, before the picon, size and media type.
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
  // The name goes out without its folder. When no such file exists the element stays, but empty.
  addText(parent, "Icon", ymOSFileExists((piconParts.folder + piconName).c_str()) ? piconName : "");
  addText(parent, "Size", std::to_string(fileSize(work)));
  const int fileType = addTypeElements(parent, work);
  if (!extended) return 1;
  MFHANDLE file = mfOpen(work, MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0x80, 0);
  // The elements written so far then stand as the whole answer.
  if (!file) return 1;
  addExtended(parent, file, fileType);
  // The handle goes in by address; one that is still set afterwards is logged.
  mfClose(&file);
  if (file) ErrOut("MF not closed\n");
  return 1;
}
