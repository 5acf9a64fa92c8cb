// Picons (small JPEG pictures of a clip or media file, "<name>.picon.jpg") and the
// channel's default preview picture.
#include <strings.h>

#include <string>

#include "clipbin.h"
#include "mediaio.h"
#include "qelsettings.h"
#include "syshelp.h"
#include "ymos.h"

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kPiconQuality = 100;
const char* const kPiconExt = "picon.jpg";

struct Path {
  char s[YM_MAX_PATH] = {};
};

bool exists(const char* path) { return path[0] && ymOSFileExists(path); }

void copyText(char* out, const char* in) {
  // A longer input is cut at YM_MAX_PATH - 1 characters, and out has to have room for YM_MAX_PATH
  // bytes.
  size_t n = strnlen(in, YM_MAX_PATH - 1);
  memcpy(out, in, n);
  out[n] = '\0';
}

void stripEnd(char* s) { strStripEnd(s, static_cast<uint32_t>(strlen(s) + 1)); }

// Audio files have no picture.
bool audioExtension(const char* ext) {
  // Only the first n characters are compared, without regard to case, so ".AIFF" and ".wave" match
  // too.
  static const struct {
    const char* text;
    size_t n;
  } kAudio[] = {{".wav", 4}, {".aif", 4}, {".au", 3}, {".mp3", 4}};
  for (const auto& a : kAudio)
    if (strncasecmp(ext, a.text, a.n) == 0) return true;
  return false;
}

// A drive followed by a backslash isn't matched here; getPiconFrame tests for that form itself.
bool fullPath(const char* s) { return s[0] == '/' || s[0] == '\\' || (s[0] && s[1] == ':' && s[2] == '/'); }

// A name beginning with "*" stands for the folder's default picon; a trailing "*" goes.
void starName(char* s) {
  if (s[0] == '*') {
    strcpy(s, "default");
    return;
  }
  size_t n = strlen(s);
  if (n && s[n - 1] == '*') s[n - 1] = '\0';
}

void piconPath(char* out, const char* drive, const char* folder, const char* name) {
  ymOSMakePath(out, drive, folder, name, kPiconExt);
  stripEnd(out);
}

void baseName(const char* path, char* name) {
  Path d, f, e;
  ymOSSplitPath(path, d.s, f.s, name, e.s);
}

void recordFolder(const char* recordDirectory, char* drive, char* folder) {
  drive[0] = folder[0] = '\0';
  if (recordDirectory[0]) ymOSSplitPath(recordDirectory, drive, folder, nullptr, nullptr);
}

YMHANDLE openRead(const char* path) {
  return ymOSCreateFile(path, YM_GENERIC_READ, YM_FILE_SHARE_READ, nullptr, YM_OPEN_EXISTING, 0);
}

// Reads exactly size bytes when the file holds that many; else answers the file's size.
int readWhole(YMHANDLE h, char* buffer, uint32_t size, bool zeroOnFailedRead) {
  // On a mismatch the buffer stays untouched, and an answer other than size tells the caller how
  // much room the file needs.
  uint32_t fileSize = ymOSGetFileSize(h);
  if (fileSize != size) return static_cast<int>(fileSize);
  uint32_t done = 0;
  if (!ymOSReadFile(h, buffer, size, &done)) return zeroOnFailedRead ? 0 : static_cast<int>(done);
  return static_cast<int>(done);
}

}  // namespace

// buffer is input and output. It brings a clip id of up to 8 characters with the media name at
// byte 9, or one longer path, and it takes back the picon's path or bytes. Byte 9 is read even
// after a short id, so it has to be zero when there is no media. The search goes through existing
// picons, then makes one unless noCreate is set, then turns to the record folder.
int CQELSettings::getPiconFrame(char* buffer, uint32_t size, uint32_t frame, bool noCreate) {
  if (!buffer) return -1;
  Path first, media, source, name, drive, folder, ext, picon, fallback;
  copyText(first.s, buffer);
  const bool clipForm = strnlen(buffer, 9) <= 8;  // a clip id, then the media name at byte 9
  if (clipForm) copyText(media.s, buffer + 9);
  if (media.s[0]) {
    ymOSSplitPath(media.s, nullptr, nullptr, nullptr, ext.s);
    if (audioExtension(ext.s)) return -1;
  }

  if (clipForm && media.s[0]) {
    copyText(source.s, media.s);
    baseName(media.s, name.s);
  } else {
    copyText(source.s, first.s);
    if (clipForm) strStripEnd(source.s, 8);
    copyText(name.s, source.s);
  }
  bool full = fullPath(source.s);
  // This is the drive form fullPath doesn't match. The whole path moves to source, and name keeps
  // only the base name.
  if (name.s[0] && name.s[1] == ':' && name.s[2] == '\\') {
    full = true;
    copyText(source.s, name.s);
    baseName(source.s, name.s);
  }
  if (!source.s[0]) copyText(source.s, name.s);
  if (!name.s[0]) copyText(name.s, source.s);

  Path sourceName;
  if (IsSpecialClip(name.s) || IsSpecialClip(source.s)) {
    const char* special = IsSpecialClip(name.s) ? name.s : source.s;
    Path shortName, dir;
    // A special clip's picon is named by the text after its first two characters, cut at 6. It is
    // sought in the application folder and then in the configuration folder.
    copyText(shortName.s, special + 2);
    termClip(shortName.s, 6);
    if (ymOSGetAppDir(dir.s) == 0) piconPath(picon.s, nullptr, dir.s, shortName.s);
    if (!exists(picon.s) && ymOSGetConfigDir(dir.s) == 0) piconPath(picon.s, nullptr, dir.s, shortName.s);
    full = true;
    // With the media name in its place, the "::" test below doesn't refuse the special clip
    // itself.
    copyText(name.s, media.s);
    copyText(sourceName.s, shortName.s);
  } else {
    ymOSSplitPath(source.s, drive.s, folder.s, sourceName.s, ext.s);
    if (mfIsStillExtension(ext.s)) {
      // setPiconFrame also names a still's picon through GetBaseName. The two have to stay alike,
      // or a stored picon isn't found again.
      uint32_t digits = 0;
      GetBaseName(source.s, sourceName.s, &digits);
    }
    starName(sourceName.s);
    starName(name.s);
    // The names are tried in turn: the clip or media name, then the base name of the source, then,
    // unless a full path was given, the name cut at 8.
    const char* chosen = name.s[0] ? name.s : sourceName.s[0] ? sourceName.s : "default";
    piconPath(picon.s, drive.s, folder.s, chosen);
    if (!exists(picon.s) && sourceName.s[0]) piconPath(picon.s, drive.s, folder.s, sourceName.s);
    if (!exists(picon.s) && !full) {
      Path eight;
      copyText(eight.s, name.s);
      termClip(eight.s, 8);
      if (eight.s[0] && strncmp(eight.s, "::", 2) != 0) piconPath(picon.s, drive.s, folder.s, eight.s);
    }
  }
  if (strncmp(name.s, "::", 2) == 0) return -1;

  Path recDrive, recFolder;
  recordFolder(m_recordDirectory, recDrive.s, recFolder.s);
  // A source that is itself a picon gets no picon made from it.
  if (!exists(picon.s) && !strstr(source.s, ".picon.jpg")) {
    bool tryMedia = false;
    if (full) {
      // mfCreatePicon answers 0 on success. After a failure the record folder's path is taken if a
      // picon is there or if there is no media file to make one from; otherwise the media is tried
      // below.
      if (!noCreate && mfCreatePicon(source.s, picon.s, m_defaultPiconFrame, m_defaultPiconFrame,
                                     m_defaultPiconWidth, kPiconQuality) != 0) {
        Path plain;
        copyText(plain.s, sourceName.s);
        starName(plain.s);
        piconPath(fallback.s, recDrive.s, recFolder.s, plain.s);
        if (exists(fallback.s) || !exists(media.s)) copyText(picon.s, fallback.s);
        else tryMedia = true;
      }
    } else {
      Path mediaName;
      baseName(media.s, mediaName.s);
      piconPath(fallback.s, recDrive.s, recFolder.s, mediaName.s);
      // A picon made earlier in the record folder is served, not made again.
      if (exists(fallback.s)) copyText(picon.s, fallback.s);
      else tryMedia = !noCreate;
    }
    if (tryMedia) {
      if (!media.s[0]) return -1;
      // The expected place is tried first and the record folder second; when neither can be
      // written the answer is -1.
      if (mfCreatePicon(media.s, picon.s, m_defaultPiconFrame, m_defaultPiconFrame, m_defaultPiconWidth,
                        kPiconQuality) != 0 &&
          !exists(fallback.s)) {
        if (mfCreatePicon(media.s, fallback.s, frame, m_defaultPiconFrame, m_defaultPiconWidth, kPiconQuality) != 0)
          return -1;
        copyText(picon.s, fallback.s);
      }
    }
  }
  if (!exists(picon.s)) piconPath(picon.s, recDrive.s, recFolder.s, sourceName.s);

  // Size 0 asks for the path alone and answers 1 without checking that the file exists.
  if (size == 0) {
    copyText(buffer, picon.s);
    return 1;
  }
  YMHANDLE h = openRead(picon.s);
  if (h == YM_INVALID_HANDLE) return -1;
  // The path goes in before the data, so a caller whose size doesn't match gets the path along
  // with the real file size. buffer therefore has to hold the path even when size is smaller.
  copyText(buffer, picon.s);
  int answer = size == kAllOnes ? static_cast<int>(ymOSGetFileSize(h)) : readWhole(h, buffer, size, true);
  ymOSCloseFile(h);
  return answer;
}

// Takes the buffer layout of getPiconFrame and answers 1 when a picon was written, else 0. A clip
// id names the picon unless keepFileName is set; otherwise the media's base name does, and for a
// still the result of GetBaseName replaces either. The picon goes beside the media, or into the
// record folder when that fails.
int CQELSettings::setPiconFrame(char* buffer, uint32_t frame, bool keepFileName) {
  if (!buffer) return 0;
  Path media, drive, folder, name, ext, picon;
  const bool clipGiven = buffer[0] != '\0';
  if (strnlen(buffer, 9) <= 8) copyText(media.s, buffer + 9);
  ymOSSplitPath(media.s, drive.s, folder.s, name.s, ext.s);
  if (clipGiven && !keepFileName) {
    strStripEnd(buffer, 8);
    copyText(name.s, buffer);
    termClip(name.s, 8);
  } else if (!clipGiven) {
    stripEnd(name.s);
  }
  if (mfIsStillExtension(ext.s)) {
    uint32_t digits = 0;
    GetBaseName(media.s, name.s, &digits);
  }
  size_t n = strlen(name.s);
  if (n && name.s[n - 1] == '*') name.s[n - 1] = '\0';
  piconPath(picon.s, drive.s, folder.s, name.s[0] ? name.s : "default");
  strStripEnd(buffer, static_cast<uint32_t>(strnlen(buffer, YM_MAX_PATH - 1) + 1));
  // Such a name is no usable file path, so the picon gets a fixed name in the record directory.
  if (strncmp(picon.s, "::Special", 9) == 0) ymOSMakePath(picon.s, nullptr, m_recordDirectory, "Test", kPiconExt);

  if (mfCreatePicon(media.s, picon.s, frame, m_defaultPiconFrame, m_defaultPiconWidth, kPiconQuality) == 0) {
    copyText(buffer, picon.s);
    return 1;
  }
  // Without a record directory there is no second place to try.
  if (!m_recordDirectory[0]) return 0;
  Path recDrive, recFolder;
  recordFolder(m_recordDirectory, recDrive.s, recFolder.s);
  piconPath(picon.s, recDrive.s, recFolder.s, name.s);
  return mfCreatePicon(media.s, picon.s, frame, m_defaultPiconFrame, m_defaultPiconWidth, kPiconQuality) == 0 ? 1 : 0;
}

// A size of all ones asks for the file's size and needs no buffer. Otherwise the answer is size
// after a full read, the real file size on a mismatch, and -1 when the file is missing or can't be
// opened.
int CQELSettings::getPreviewJPEG(char* buffer, uint32_t size) {
  // Opened in the current folder exactly as named (the backslash is part of the name).
  if (!ymOSFileExists(MF_PREVIEW_FILE)) return -1;
  YMHANDLE h = openRead(MF_PREVIEW_FILE);
  if (size == kAllOnes) {
    if (h == YM_INVALID_HANDLE) return 0;
    int fileSize = static_cast<int>(ymOSGetFileSize(h));
    ymOSCloseFile(h);
    return fileSize;
  }
  if (h == YM_INVALID_HANDLE || !buffer) {
    if (h != YM_INVALID_HANDLE) ymOSCloseFile(h);
    return -1;
  }
  int answer = readWhole(h, buffer, size, false);
  ymOSCloseFile(h);
  return answer;
}
