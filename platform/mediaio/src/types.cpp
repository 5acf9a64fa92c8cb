/*
 * Decides what kind of media a path, extension or type number stands for, with one constant table
 * behind every answer. Guessing from a path reads the start of the file first and falls back to
 * the extension when the content gives no type, so a path that cannot be opened may still get one.
 * The still-picture checks go by the extension and open no file. Lookups hand out pointers into
 * the table, which stay valid for the whole run and are not the caller's to free.
 */
#include "types.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "calllog.h"
#include "mediaio.h"
#include "mediaio_testing.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace mediaio {
namespace {

constexpr uint32_t kRead = MF_TYPEFLAG_READ, kWrite = MF_TYPEFLAG_WRITE, kStill = MF_TYPEFLAG_STILL,
                   kVideo = MF_TYPEFLAG_VIDEO, kAudio = MF_TYPEFLAG_AUDIO, kInfo = MF_TYPEFLAG_INFO,
                   kContainer = MF_TYPEFLAG_CONTAINER;

// Row order matters, since lookups by extension and by demuxer both take the first row that fits.
// An empty demuxer list matches no probe result: MPEG-4 is reached through the QuickTime row plus
// the extension, the container row through its signature, Cineon and Targa by extension.
const TypeEntry kTypes[] = {
    {MF_TYPE_QUICKTIME, ".mov;.qt", "mov,mp4,m4a,3gp,3g2,mj2", "QuickTime", "QuickTime movie",
     kRead | kWrite | kVideo | kAudio | kInfo | kContainer},
    {MF_TYPE_MP4, ".mp4;.m4v", "", "MPEG-4", "MPEG-4 movie", kRead | kVideo | kAudio | kInfo | kContainer},
    {MF_TYPE_MXF, ".mxf", "mxf", "MXF", "Material Exchange Format", kRead | kVideo | kAudio | kInfo | kContainer},
    {MF_TYPE_AVI, ".avi", "avi", "AVI", "Audio Video Interleave", kRead | kVideo | kAudio | kInfo | kContainer},
    {MF_TYPE_DV, ".dv;.dif", "dv", "DV", "DV stream", kRead | kVideo | kAudio | kInfo},
    {MF_TYPE_WAV, ".wav", "wav", "WAV", "Wave audio", kRead | kWrite | kAudio | kInfo},
    {MF_TYPE_AIFF, ".aif;.aiff", "aiff", "AIFF", "Audio Interchange File Format", kRead | kAudio | kInfo},
    {MF_TYPE_MPEG, ".mpg;.mpeg;.vob;.m2v;.mp2;.mp1", "mpeg;mpegvideo", "MPEG", "MPEG program or video stream",
     kRead | kVideo | kAudio | kInfo},
    {MF_TYPE_GXF, ".gxf", "gxf", "GXF", "General Exchange Format", kRead | kVideo | kAudio | kInfo | kContainer},
    {MF_TYPE_DPX, ".dpx", "dpx_pipe", "DPX", "Digital Picture Exchange still", kRead | kStill | kVideo | kInfo},
    {MF_TYPE_CINEON, ".cin;.cineon", "", "Cineon", "Cineon still", kRead | kStill | kVideo | kInfo},
    {MF_TYPE_TIFF, ".tif;.tiff", "tiff_pipe", "TIFF", "Tagged Image File Format still",
     kRead | kStill | kVideo | kInfo},
    {MF_TYPE_PNG, ".png", "png_pipe", "PNG", "Portable Network Graphics still", kRead | kStill | kVideo | kInfo},
    {MF_TYPE_JPEG, ".jpg;.jpeg", "jpeg_pipe", "JPEG", "JPEG still", kRead | kStill | kVideo | kInfo},
    {MF_TYPE_BMP, ".bmp;.dib", "bmp_pipe", "BMP", "Windows bitmap still", kRead | kStill | kVideo | kInfo},
    {MF_TYPE_TGA, ".tga", "", "Targa", "Truevision Targa still", kRead | kStill | kVideo | kInfo},
    {MF_TYPE_EXR, ".exr", "exr_pipe", "OpenEXR", "OpenEXR still", kRead | kStill | kVideo | kInfo},
    {MF_TYPE_SGI, ".sgi;.rgb", "sgi_pipe", "SGI", "SGI image still", kRead | kStill | kVideo | kInfo},
    {MF_TYPE_CONTAINER, ".oxm", "", "OXM", "Orlivex uncompressed media container",
     kRead | kWrite | kVideo | kAudio | kInfo | kContainer},
};

// True when list (";"-separated, or "," inside FFmpeg's names) holds word.
bool listHas(const char* list, const char* word, char sep) {
  const size_t n = strlen(word);
  for (const char* p = list; *p;) {
    const char* end = strchr(p, sep);
    const size_t len = end ? size_t(end - p) : strlen(p);
    // Lengths must agree before the text is compared, so ".mp" does not match ".mp4"; case is
    // ignored.
    if (len == n && strncasecmp(p, word, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

// Returns the extension with its dot, or null. Searching after the last slash keeps a dot in a
// directory name out: "/a.b/clip" has no extension.
const char* extensionOf(const char* path) {
  const char* slash = strrchr(path, '/');
  return strrchr(slash ? slash + 1 : path, '.');
}

// Returns the type number the first 4096 bytes point to, or -1 when the file cannot be read, is
// empty or is not recognised with enough confidence.
int typeFromContent(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // FFmpeg's probes want zeroed padding after the bytes.
  uint8_t buf[4096 + AV_INPUT_BUFFER_PADDING_SIZE] = {};
  const ssize_t got = pread(fd, buf, 4096, 0);
  close(fd);
  if (got <= 0) return -1;
  // Tested before the probe because no demuxer name in the table leads to this type.
  if (got >= 8 && memcmp(buf, "OXMEDIA1", 8) == 0) return int(MF_TYPE_CONTAINER);
  AVProbeData pd{};
  pd.buf = buf;
  pd.buf_size = int(got);
  pd.filename = "";  // the content alone decides here
  int score = 0;
  const AVInputFormat* fmt = av_probe_input_format3(&pd, 1, &score);
  if (!fmt || score < AVPROBE_SCORE_EXTENSION) return -1;
  const TypeEntry* byExt = typeOfPath(path);
  // A family demuxer (QuickTime and MPEG-4 share one): the extension picks the member.
  int found = -1;
  for (const auto& t : kTypes) {
    bool match = false;
    for (const char* p = fmt->name; *p && !match;) {
      const char* end = strchr(p, ',');
      const std::string one(p, end ? size_t(end - p) : strlen(p));
      // Table lists are split both ways because QuickTime's uses commas and MPEG's semicolons:
      // "mov" misses the QuickTime list taken as one long item, then matches its first
      // comma-separated part.
      match = listHas(t.demuxers, one.c_str(), ';') || listHas(t.demuxers, one.c_str(), ',');
      p = end ? end + 1 : p + strlen(p);
    }
    if (!match) continue;
    if (found < 0) found = int(t.type);
  }
  // QuickTime content named "a.mp4" or "a.m4v" becomes MPEG-4; under another extension, or with
  // none, it stays QuickTime.
  if (found >= 0 && byExt && found == int(MF_TYPE_QUICKTIME) && byExt->type == MF_TYPE_MP4) return int(MF_TYPE_MP4);
  return found;
}

}  // namespace

const TypeEntry* findType(uint32_t type) {
  for (const auto& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

const TypeEntry* typeOfPath(const char* path) {
  const char* dot = path ? extensionOf(path) : nullptr;
  if (!dot) return nullptr;
  for (const auto& t : kTypes)
    if (listHas(t.extensions, dot, ';')) return &t;
  return nullptr;
}

bool isStillPath(const char* path) {
  const TypeEntry* t = typeOfPath(path);
  return t && (t->flags & MF_TYPEFLAG_STILL);
}

}  // namespace mediaio

using mediaio::TypeEntry;

int mfGuessFileType(const char* path, uint32_t) {
  if (!path || !*path) return -1;
  const int byContent = mediaio::typeFromContent(path);
  if (byContent >= 0) return byContent;
  const TypeEntry* t = mediaio::typeOfPath(path);
  return t ? int(t->type) : -1;
}

namespace {
// Cuts the text to the room and terminates it: ".mov" into 4 bytes gives ".mo". A null buffer or
// zero room skips that output, so callers can ask for just some of the texts.
void copyText(char* out, uint32_t room, const char* text, size_t len) {
  if (!out || room == 0) return;
  snprintf(out, room, "%.*s", int(len), text);
}
}  // namespace

// An unknown type returns -1 and leaves every output untouched.
int mfGetFileTypeInfo(uint32_t type, char* extension, uint32_t extensionRoom, char* shortDescription,
                      uint32_t shortRoom, char* longDescription, uint32_t longRoom, uint32_t* flags) {
  const TypeEntry* t = mediaio::findType(type);
  if (!t) return -1;
  const char* sep = strchr(t->extensions, ';');
  // Copies up to the first separator, so ".mov;.qt" gives ".mov".
  copyText(extension, extensionRoom, t->extensions, sep ? size_t(sep - t->extensions) : strlen(t->extensions));
  copyText(shortDescription, shortRoom, t->shortDescription, strlen(t->shortDescription));
  copyText(longDescription, longRoom, t->longDescription, strlen(t->longDescription));
  if (flags) *flags = t->flags;
  return 0;
}

int mfIsStillExtension(const char* extension) {
  int r = 0;
  if (!mediaio::takeForcedFailure(MF_CALL_STILLEXT) && extension && *extension) {
    // The lookup needs a dot to find an extension, so "dpx" is tried as ".dpx".
    std::string probe = extension[0] == '.' ? extension : std::string(".") + extension;
    r = mediaio::isStillPath(probe.c_str()) ? 1 : 0;
  }
  // Reached on each path, so forced failures and null or empty extensions are logged too, with the
  // result 0.
  mediaio::logNamed(MF_CALL_STILLEXT, extension, 0, 0, 0, r);
  return r;
}
