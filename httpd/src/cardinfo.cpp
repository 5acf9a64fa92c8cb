// The card information message: what a channel is set up for, from engine values and
// fixed code tables.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cardinfo.h"
#include "httprequest.h"
#include "qel.h"
#include <tinyxml.h>
#include "xmlreply.h"

namespace {

// One frame rate: the low byte it adds to a format code, the text it adds to the name, and the
// exact fraction. 29.97 is kept as 30000 / 1001, so nothing is lost to rounding.
struct Rate {
  uint8_t code;
  const char* text;
  uint32_t rate, scale;
};

// Each code is the whole part of its rate: 29.97 has 0x1d, which is 29, and 30 has 0x1e. A code
// used in a row but not listed here produces no table entry, and nothing reports it.
const Rate kRates[] = {{0x05, "5", 5, 1},           {0x0e, "14.98", 15000, 1001}, {0x0f, "15", 15, 1},
                       {0x17, "23.98", 24000, 1001}, {0x18, "24", 24, 1},          {0x19, "25", 25, 1},
                       {0x1d, "29.97", 30000, 1001}, {0x1e, "30", 30, 1},          {0x2f, "47.95", 48000, 1001},
                       {0x30, "48", 48, 1},          {0x32, "50", 50, 1},          {0x3b, "59.94", 60000, 1001},
                       {0x3c, "60", 60, 1},          {0xc8, "200", 200, 1}};

// A family row: base code with a zero low byte, one code per listed rate. A single row
// has one rate code of 0 and its own rate and scale.
struct Row {
  // The rate code is joined in with a bitwise or, so a family's low byte has to be zero. A single
  // row holds the complete code here.
  uint32_t code;
  const char* name;
  // Goes after the rate, as in "HD 1080i 50 Level B". Single rows do not use it.
  const char* suffix;
  uint32_t height, width;
  const char* frametype;
  std::vector<uint8_t> rates;  // empty: a single row
  // Read only when rates is empty; family rows take both values from kRates and leave these at 0.
  uint32_t rate, scale;
};

const char* const I = "interlaced";
const char* const P = "progressive";
const char* const S = "segmented";

// Built on the first call. A base code may stand in several rows with different names or sizes as
// long as their rate codes differ: 0x2380c000 is 720 lines high with 0x19 but 1080 with 0x18. If a
// full code occurred twice, the later row would never be found.
const std::vector<Row>& rows() {
  static const std::vector<Row> kRows = {
      {0x1100401d, "NTSC", "", 480, 640, I, {}, 30000, 1001},
      {0x11204200, "NTSC", "", 486, 720, I, {0x17}, 0, 0},
      {0x1120421d, "CCIR NTSC", "", 480, 720, I, {}, 30000, 1001},
      {0x1120501d, "NTSC High Res", "", 486, 960, I, {}, 30000, 1001},
      {0x11605000, "Compressed HD 960i", "", 504, 960, I, {0x1d}, 0, 0},
      {0x11a04019, "PAL", "", 576, 640, I, {}, 25, 1},
      {0x11a04219, "PAL", "", 576, 720, I, {}, 25, 1},
      {0x11a05019, "PAL High Res", "", 576, 960, I, {}, 25, 1},
      {0x1310b200, "HD 1035i", "", 1035, 1920, I, {0x1d, 0x1e}, 0, 0},
      {0x1380b200, "HD 1080i", "", 1080, 1920, I, {0x17, 0x18, 0x19, 0x1d, 0x1e}, 0, 0},
      {0x1380b200, "HD 1080i", " Level B", 1080, 1920, I, {0x32, 0x3b, 0x3c}, 0, 0},
      {0x2110421d, "CCIR NTSC P483", "", 483, 720, I, {}, 30000, 1001},
      {0x21204200, "NTSC", "", 486, 720, I, {0x1e}, 0, 0},
      {0x21a04219, "CCIR PAL", "", 576, 720, I, {}, 25, 1},
      {0x22109000, "HD 720p", "", 720, 1280, P, {0x17, 0x18, 0x19, 0x1d, 0x1e, 0x32, 0x3b, 0x3c}, 0, 0},
      {0x2250ac00, "FILM 988p", "", 988, 1828, P, {0x18, 0x19}, 0, 0},
      {0x2260c000, "FILM 857p", "", 857, 1828, P, {0x18, 0x19}, 0, 0},
      {0x22a0ac00, "FILM 778p", "", 778, 1828, P, {0x18, 0x19}, 0, 0},
      {0x22b0c000, "FILM 872p", "", 872, 1828, P, {0x19}, 0, 0},
      {0x22b0c000, "FILM872p", "", 872, 1828, P, {0x18}, 0, 0},
      {0x23409600, "DCIN 1050p", "", 1050, 1400, P, {0x18, 0x19}, 0, 0},
      {0x2380b200, "HD 1080P", "", 1080, 1920, P, {0x17, 0x18, 0x19, 0x1d, 0x1e}, 0, 0},
      {0x2380b200, "HD 1080p", " Level A", 1080, 1920, P, {0x2f, 0x30, 0x32, 0x3c}, 0, 0},
      {0x2380b23b, "HD 1080p 60 Level A", "", 1080, 1920, P, {}, 60, 1},
      {0x2380c000, "DCIN 2048", "", 720, 2048, P, {0x19}, 0, 0},
      {0x2380c000, "DCIN 2048p", "", 720, 2048, P, {0x1d, 0x1e, 0x32}, 0, 0},
      {0x2380c000, "DCIN 2048p", "", 1080, 2048, P, {0x17, 0x18, 0x30, 0x3b, 0x3c}, 0, 0},
      {0x2380d000, "Ultra WideScreen 1080p", "", 1080, 2560, P, {0x3c, 0xc8}, 0, 0},
      {0x23e0ac00, "FILM 1102p", "", 1102, 1828, P, {0x18, 0x19}, 0, 0},
      {0x23e0c000, "FILM 1102p", "", 1102, 1828, P, {0x18, 0x19}, 0, 0},
      {0x2430c000, "FILM 1234p", "", 1234, 1828, P, {0x18, 0x19}, 0, 0},
      {0x2490ac00, "FILM 1332p", "", 1332, 1828, P, {0x18, 0x19}, 0, 0},
      {0x2500c000, "FILM 2048p", "", 1536, 2048, P, {0x0e, 0x0f, 0x17, 0x18, 0x19, 0x2f, 0x30}, 0, 0},
      {0x2510c000, "FILM 2048p", "", 1556, 2048, P, {0x0e, 0x0f, 0x17, 0x18, 0x19, 0x1d, 0x1e, 0x30}, 0, 0},
      {0x25710000, "4K 1714p", "", 1714, 4096, P, {0x17, 0x18}, 0, 0},
      {0x2640f000, "UHD 2160p", "", 2160, 3840, P, {0x17, 0x18, 0x19, 0x1d, 0x1e, 0x30, 0x32, 0x3b, 0x3c}, 0, 0},
      {0x26410000, "4K 2160p", "", 2160, 4096, P, {0x17, 0x18, 0x19, 0x1d, 0x1e, 0x30, 0x32, 0x3b, 0x3c}, 0, 0},
      {0x2650b600, "SUHD 4320p", "", 4320, 7680, P, {0x17, 0x18, 0x19, 0x1d, 0x1e, 0x32, 0x3b, 0x3c}, 0, 0},
      {0x2650b800, "8K 2160p", "", 2160, 8192, P, {0x19, 0x1d, 0x1e, 0x32, 0x3b, 0x3c}, 0, 0},
      {0x2650b800, "8K 4320p", "", 4320, 8192, P, {0x17, 0x18}, 0, 0},
      {0x26b10000, "4K 3112p", "", 3112, 4096, P, {0x17, 0x18}, 0, 0},
      {0x4380b200, "HD 1080psf", "", 1080, 1920, S, {0x17, 0x18, 0x19, 0x1d, 0x1e}, 0, 0},
      {0x4380c000, "DCIN 2048p", "", 1080, 2048, P, {0x1d, 0x1e}, 0, 0},
      {0x4380c000, "DCIN 2048psf", "", 720, 2048, S, {0x19}, 0, 0},
      {0x4380c000, "DCIN 2048psf", "", 1080, 2048, S, {0x17, 0x18}, 0, 0},
      {0x4500c000, "FILM 2048psf", "", 1536, 2048, S, {0x0e, 0x0f, 0x17, 0x18}, 0, 0},
      {0x4500c000, "FILM 2048psf", "", 1556, 2048, S, {0x19}, 0, 0},
      {0x4510c000, "FILM 2048psf", "", 1556, 2048, S, {0x0e, 0x0f, 0x17, 0x18, 0x19}, 0, 0},
      {0x4640f000, "UHD 2160psf", "", 2160, 3840, S, {0x17, 0x18, 0x19, 0x1d, 0x1e}, 0, 0},
      {0x46410000, "4K 2160psf", "", 2160, 4096, S, {0x17, 0x18, 0x19, 0x1d, 0x1e}, 0, 0},
      {0x46b10000, "4K 3112psf", "", 3112, 4096, S, {0x05}, 0, 0},
  };
  return kRows;
}

// Expands each row into complete formats. The row 0x1380b200 with rate code 0x32 and suffix "
// Level B" becomes code 0x1380b232, named "HD 1080i 50 Level B", at 50 / 1. The row order is kept,
// which matters because the lookup takes the first match.
std::vector<CardSignalFormat> makeTable() {
  std::vector<CardSignalFormat> table;
  for (const Row& r : rows()) {
    if (r.rates.empty()) {
      // The name goes in as it stands, without a rate text, and the code already carries its low
      // byte.
      table.push_back({r.code, r.name, r.height, r.width, r.rate, r.scale, r.frametype});
      continue;
    }
    for (uint8_t code : r.rates)
      for (const Rate& rate : kRates)
        if (rate.code == code)
          table.push_back({r.code | code, std::string(r.name) + " " + rate.text + r.suffix, r.height, r.width,
                           rate.rate, rate.scale, r.frametype});
  }
  return table;
}

struct Named {
  uint32_t code;
  const char* name;
};

// Every code is a single bit, but the lookup compares whole values, so a value with two bits set
// has no name. The same holds for the containers below.
const Named kCompressions[] = {
    {1, "HEVC"},          {2, "Bayer"},         {4, "h.264"},
    {8, "Jpeg 2000"},     {16, "Cineform 3D"},  {32, "BGR"},
    {64, "HD CAM"},       {128, "MPEG"},        {256, "DV 25"},
    {512, "DV 50"},       {1024, "DV SD"},      {2048, "DV 100"},
    {4096, "Cineform"},   {8192, "V210"},       {0x4000, "RGB"},
    {0x8000, "DNxHD"},    {0x10000, "AVCi"},    {0x20000, "ProRes"},
    {0x40000, "RGB 12 bit"}, {0x80000, "Ycrcb 10 bit"}, {0x100000, "ARGB"},
    {0x200000, "RGBA"},   {0x400000, "ABGR"},   {0x800000, "BGRA"},
    {0x1000000, "Y'CrCb 4:2:2"}, {0x2000000, "Y'CrCb 4:2:2A"}, {0x4000000, "Y'CrCb 4:4:4"},
    {0x8000000, "Y'CrCb 4:4:4A"}, {0x10000000, "Stereo Y'CrCb 4:4:4A"}, {0x20000000, "Y'CrCb 4:2:0"},
    {0x40000000, "DPX 10 bit RGB"}, {0x80000000, "Alternate"}};

const Named kContainers[] = {
    {1, "avi"},          {2, "mov"},           {4, "avid amt mxf"},    {8, "loop"},
    {16, "sony hd mxf"}, {32, "HDCam mxf"},    {64, "dpp mxf"},        {128, "hdr"},
    {256, "yuv"},        {512, "raw"},         {1024, "tga"},          {2048, "bmp"},
    {4096, "tiff"},      {8192, "avci mxf"},   {0x4000, "dpx"},        {0x8000, "mpg"},
    {0x10000, "4224"},   {0x20000, "Sony mxf"}, {0x40000, "P2 mxf"},   {0x80000, "avid mxf"},
    {0x100000, "arri"},  {0x200000, "jp2k still"}, {0x400000, "OP1a mxf"}, {0x800000, "DCP mxf"},
    {0x1000000, "transport stream"}, {0x2000000, "MP4"}, {0x4000000, "HDF mxf"}, {0x8000000, "DNG"},
    {0x10000000, "AS02 mxf"}};

// Connectors whose name depends on the division are not listed here but in kDivisionConnectors,
// and 0x100000 is handled in CardConnectorName itself.
const Named kConnectors[] = {
    {0, "None"},           {1, "Composite"},          {2, "S-Video"},
    {4, "Composite 2"},    {16, "YUV"},               {32, "YUV_M2"},
    {64, "YUV Smpte"},     {128, "Component"},        {256, "Serial digital"},
    {512, "Parallel Digital"}, {1024, "SDTI"},        {4096, "S-Video 2"},
    {0x4000, "Serial Digital Inout 2"}, {0x8000, "Composite (Japan)"}, {0x10000, "S-Video (Japan)"},
    {0x80000, "xVGA compatible analog RGB"}, {0x200000, "HDMI (rgb)"}, {0x400000, "HDMI (ycbcr)"},
    {0x800000, "Dvi"}};

// Connectors named by how four quadrants are carried: value 744 = 1 is two-sample
// interleave, anything else square division.
const struct {
  uint32_t code;
  const char* interleave;
  const char* square;
} kDivisionConnectors[] = {{2048, "12G/6G Dual Rate 2SI", "12G/6G Dual Rate SQD"},
                           {8192, "Dual Link 4k 2SI", "Dual Link 4k SQD"},
                           {0x40000, "12G/6G Dual Link 2SI", "12G/6G Dual Link SQD"},
                           {0x1000000, "3G Dual Rate 2SI", "3G Dual Rate SQD"},
                           {0x2000000, "3G Dual Link 2SI", "3G Dual Link SQD"}};

// Takes the table by reference to get its length, so no end marker is needed. Answers null for an
// unknown code, and each caller decides what that means: an element without text, or "Unknown" for
// a connector.
template <size_t N>
const char* nameOf(const Named (&table)[N], uint32_t code) {
  for (const auto& n : table)
    if (n.code == code) return n.name;
  return nullptr;
}

}  // namespace

// The table is made once and not changed afterwards, so references into it stay valid for the rest
// of the run.
const std::vector<CardSignalFormat>& CardSignalFormats() {
  static const std::vector<CardSignalFormat> kTable = makeTable();
  return kTable;
}

// Searches from the start and answers the first match. An unknown code gets the fallback, whose
// own code is 0, so a caller that needs the code asked for must keep it itself.
const CardSignalFormat& CardSignalFormatOf(uint32_t code) {
  static const CardSignalFormat kFallback{0, "HD 1080i 29.97", 1080, 1920, 30000, 1001, "interlaced"};
  for (const auto& f : CardSignalFormats())
    if (f.code == code) return f;
  return kFallback;
}

// Tries the special HDMI code, then the connectors that depend on the division, then the plain
// names. Code 2048 gives "12G/6G Dual Rate 2SI" for division 1 and "12G/6G Dual Rate SQD" for any
// other value. The names are string constants, so the caller must not free them.
const char* CardConnectorName(uint32_t code, int32_t division, bool output) {
  // This code stands in neither table and would end as "Unknown" without this line. The direction
  // matters only here: an input is "HDMI" whatever the division.
  if (code == 0x100000) return output && division == 1 ? "HDMI 2SI" : "HDMI";
  for (const auto& d : kDivisionConnectors)
    if (d.code == code) return division == 1 ? d.interleave : d.square;
  const char* name = nameOf(kConnectors, code);
  return name ? name : "Unknown";
}

// Builds the message for one channel and answers 1. Body and length are cleared first and filled
// only at the end, by XmlReply. Without a request, or without a channel in it, channel 0 is
// described.
int CMyHttpClient::QELXMLCardInfo(char*& body, unsigned int& length, CHttpRequest* request) {
  body = nullptr;
  length = 0;
  uint32_t channel = 0;
  if (request) {
    size_t at = request->m_request.find("&channel=");
    // The search text is 9 characters long, so the number starts at + 9. atoi stops at the first
    // character that is not a digit, so "&channel=2 HTTP/1.1" gives 2, and text without a number
    // gives 0.
    if (at != std::string::npos) channel = static_cast<uint32_t>(atoi(request->m_request.c_str() + at + 9));
  }
  TiXmlDocument doc;
  TiXmlElement* root = XmlMessageRoot(doc, "CardInfo", " Quorvel card info message xml structure version 1,0 ");
  // Appends an element with one numeric attribute to the root. TinyXML takes over whatever is
  // linked, so nothing is deleted here, and the pointer returned stays usable for as long as doc
  // lives. A null text leaves the element empty.
  auto add = [&](const char* name, const char* attribute, int value, const char* text) {
    TiXmlElement* e = new TiXmlElement(name);
    e->SetAttribute(attribute, value);
    if (text) e->LinkEndChild(new TiXmlText(text));
    root->LinkEndChild(e);
    return e;
  };

  char name[4096];
  memset(name, 0, sizeof name);
  qelGetChannelName(channel, name, sizeof name);
  // Together with the memset this guarantees an ended string, whether the call wrote nothing or
  // filled the whole buffer.
  name[sizeof name - 1] = 0;
  add("cardnumber", "Value", static_cast<int>(channel), name);

  const uint32_t format = static_cast<uint32_t>(qelValueGet(channel, 900, 0, 0));
  const CardSignalFormat& f = CardSignalFormatOf(format);
  // Value is the code the engine gave, even when it is unknown. Name, size and rate then come from
  // the fallback, so such a channel reads as 1920 by 1080 at 30000 / 1001. The attributes below
  // are added after the element was linked.
  TiXmlElement* signal = add("SignalFormat", "Value", static_cast<int>(format), f.name.c_str());
  signal->SetAttribute("height", static_cast<int>(f.height));
  signal->SetAttribute("width", static_cast<int>(f.width));
  signal->SetAttribute("rate", static_cast<int>(f.rate));
  signal->SetAttribute("scale", static_cast<int>(f.scale));
  signal->SetAttribute("frametype", f.frametype);

  // Signed, as the engine answers it. The code 0x80000000 therefore shows as a negative Value,
  // while the cast back to unsigned for the lookup still finds its name.
  const int32_t compression = qelValueGet(channel, 731, 0, 0);
  add("Compression", "Value", compression, nameOf(kCompressions, static_cast<uint32_t>(compression)));
  add("BitDepth", "Value", qelValueGet(channel, 722, 0, 0), nullptr);
  const int32_t container = qelValueGet(channel, 727, 0, 0);
  add("EncodeContainer", "Value", container, nameOf(kContainers, static_cast<uint32_t>(container)));
  add("StorageFree", "megabytes", qelGetFreeStorage(channel), nullptr);

  const int32_t output = qelGetVideoOutput(channel);
  // Output and input share the division read from value 744; the last argument is what tells the
  // two directions apart.
  add("VideoOutput", "Value", output,
      CardConnectorName(static_cast<uint32_t>(output), qelValueGet(channel, 744, 0, 0), true));
  const int32_t input = qelGetVideoInput(channel);
  add("VideoInput", "Value", input,
      CardConnectorName(static_cast<uint32_t>(input), qelValueGet(channel, 744, 0, 0), false));

  XmlReply(doc, body, length);
  return 1;
}
