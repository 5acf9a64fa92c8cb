/*
 * Holds a media source and answers questions about it without playing it: Play, Pause, Stop and
 * Seek just return -1. Open keeps its own copy of the locator and, for a local file, the byte
 * size, which stays in a field until the bit rate methods divide it by a running time. Those
 * methods, and the text queries, read duration, rate, position and timecode through the getters,
 * so changing one getter's answer also changes the results built on it. Close or another Open
 * frees the stored name.
 */
#include "previewengine.h"

#include <stdio.h>
#include <string.h>

#include "mfmetanames.h"
#include "ymos.h"

// Indexed by position in MetaDataIDToString, so the order of the list matters. A list shorter than
// the declared size would leave null entries at the end.
const char* const gsszMetaDataTagName[PREVIEW_METADATA_NAMES] = {MF_METADATA_NAME_LIST};

CPreviewEngine::CPreviewEngine() = default;

CPreviewEngine::~CPreviewEngine() {
  releaseSource();
}

// Reached from both Close and the destructor, so m_fileName may already be null, which delete[]
// accepts. Resetting it to nullptr keeps a second call from freeing the same buffer twice.
void CPreviewEngine::releaseSource() {
  delete[] m_fileName;
  m_fileName = nullptr;
  m_owner = 0;
  m_isOpen = 0;
}

void CPreviewEngine::DrawBlackFrame() {}

int CPreviewEngine::Open(unsigned long owner, char* locator, unsigned openArg, unsigned /*openFlags*/) {
  if (m_fileName) Close();
  // Must follow the Close above, which sets m_owner back to 0.
  m_owner = owner;
  // One-shot request: the flag is cleared once the frame is drawn, so later opens skip this.
  if (m_drawBlackFrame) {
    DrawBlackFrame();
    m_drawBlackFrame = 0;
  }
  m_openArg = openArg;
  const char* text = locator ? locator : "";
  const size_t len = strlen(text);
  // The engine owns this copy. It ends in two zero bytes: memcpy brings the first and the next
  // line adds the second, hence len + 2. A null locator is stored as an empty string.
  m_fileName = new char[len + 2];
  memcpy(m_fileName, text, len + 1);
  m_fileName[len + 1] = 0;
  // Network sources succeed at this point without being opened or measured.
  if (ymOSIsNetworkStream(text) || ymOSIsNetworkFile(text)) return 0;
  YMHANDLE file = ymOSCreateFile(text, 0x80000000u, 7, nullptr, 3, 0);
  // Both null and the invalid handle count as failure. The name and owner stay set after -1, so
  // the next Open goes through Close first.
  if (file == YM_INVALID_HANDLE || file == nullptr) return -1;
  uint32_t high = 0;
  const uint32_t low = ymOSGetFileSize(file, &high);
  // The size arrives in two 32-bit halves; high 1 and low 0 give 4294967296 bytes. Widening high
  // before the shift keeps its bits.
  m_fileSize = (uint64_t(high) << 32) | low;
  ymOSCloseFile(file);
  return 0;
}

int CPreviewEngine::Reset() {
  return 0;
}

int CPreviewEngine::Close() {
  releaseSource();
  return 0;
}

// The low four bits must equal 1. After that, bit 0x100 outranks the two high bits: 0x1000001
// gives 0, but 0x1000101 gives 1.
int CPreviewEngine::GetPlayModeSupported(unsigned mode) {
  if ((mode & 0xF) != 1) return 0;
  if (mode & 0x100) return 1;
  return (mode & 0x1000000) || (mode & 0x10000000) ? 0 : 1;
}

int CPreviewEngine::GetPlayMode() {
  return 1;
}
// Compares the whole value, unlike the masked test in GetPlayModeSupported, so 0x101 returns -1
// here.
int CPreviewEngine::SetPlayMode(unsigned mode) {
  return mode == 1 ? 0 : -1;
}
int CPreviewEngine::SetReadMode(unsigned mode) {
  return mode == 0xFFFFFFFFu ? 0 : -1;
}
int CPreviewEngine::Refresh() {
  return Seek(static_cast<unsigned>(GetCurPosition()));
}
int CPreviewEngine::Play() {
  return -1;
}
int CPreviewEngine::PlayAtSpeed(double) {
  return -1;
}
int CPreviewEngine::PlayFromTo(unsigned, unsigned, unsigned, double) {
  return -1;
}
int CPreviewEngine::FastForward() {
  return -1;
}
int CPreviewEngine::FastRewind() {
  return -1;
}
int CPreviewEngine::Pause() {
  return -1;
}
int CPreviewEngine::Seek(unsigned) {
  return -1;
}

int CPreviewEngine::SeekRelative(long delta) {
  // Unsigned addition lets a negative delta wrap to the right result: position 10 with delta -3
  // gives 7. Nothing clamps the sum, so 0 with -1 becomes 0xFFFFFFFF.
  return Seek(static_cast<uint32_t>(GetCurPosition()) + static_cast<uint32_t>(delta));
}

int CPreviewEngine::SetTrack(unsigned) {
  return -1;
}
int CPreviewEngine::Stop() {
  return -1;
}
int CPreviewEngine::Eject() {
  return -1;
}

// Passing 0xFFFFFFFF only reads the stored point; other values replace it first. Out follows the
// same convention.
unsigned CPreviewEngine::In(unsigned frame) {
  if (frame != 0xFFFFFFFFu) m_inPoint = frame;
  return m_inPoint;
}

unsigned CPreviewEngine::Out(unsigned frame) {
  if (frame != 0xFFFFFFFFu) m_outPoint = frame;
  return m_outPoint;
}

int CPreviewEngine::SetModeHwBoard(void*) {
  return -1;
}
int CPreviewEngine::SetMode(void*) {
  return -1;
}
int CPreviewEngine::GetCurState() {
  return -1;
}

double CPreviewEngine::GetCurSpeed() {
  const int state = GetCurState();
  return state == 2 || state == 3 ? 1.0 : 0.0;
}

int CPreviewEngine::GetCurPosition() {
  return 0;
}
int CPreviewEngine::GetCurTrack() {
  return 1;
}
int CPreviewEngine::ClipInfoByPos(MEDIACMD*, unsigned) {
  return 0;
}
int CPreviewEngine::GetCurTcType(unsigned) {
  return 68;
}
unsigned CPreviewEngine::GetDuration() {
  return m_frameCount;
}

// Frames count from zero, so 300 frames end at 299. A duration of 0 or 0xFFFFFFFF yields 0 instead
// of a wrapped or meaningless index.
unsigned CPreviewEngine::GetLastFrame() {
  const unsigned d = GetDuration();
  return d == 0 || d == 0xFFFFFFFFu ? 0 : d - 1;
}

int CPreviewEngine::GetCurIRIG(char* text) {
  // The buffer is emptied even though the call fails, so a caller that ignores the result reads an
  // empty string.
  if (text) text[0] = 0;
  return -1;
}

int CPreviewEngine::GetCurTC(unsigned) {
  return 0;
}
int CPreviewEngine::GetCurUB(unsigned) {
  return 0;
}
int CPreviewEngine::GetCurDATA(unsigned, unsigned) {
  return 0;
}

int CPreviewEngine::GetCurExtendedDATA(unsigned char*, unsigned* size) {
  if (size) *size = 0;
  return -1;
}

int CPreviewEngine::SaveCurFrame(char) {
  return -1;
}
int CPreviewEngine::UpdateAudVid() {
  return -1;
}
int CPreviewEngine::GetFrameData(unsigned, DFRAME*&) {
  return -1;
}
int CPreviewEngine::GetVideoTBCSetup() {
  return -1;
}
int CPreviewEngine::SetVideoTBCSetup(long) {
  return -1;
}
int CPreviewEngine::GetVideoTBCVideo() {
  return -1;
}
int CPreviewEngine::SetVideoTBCVideo(long) {
  return -1;
}
int CPreviewEngine::GetVideoTBCHue() {
  return -1;
}
int CPreviewEngine::SetVideoTBCHue(long) {
  return -1;
}
int CPreviewEngine::GetVideoTBCChroma() {
  return -1;
}
int CPreviewEngine::SetVideoTBCChroma(long) {
  return -1;
}
double CPreviewEngine::GetVideoTBCGamma() {
  return 1.0;
}
int CPreviewEngine::SetVideoTBCGamma(double) {
  return -1;
}
int CPreviewEngine::SetVideoLUT(long*, long) {
  return -1;
}
int CPreviewEngine::GetAudioOutputLevel() {
  return -1;
}
int CPreviewEngine::SetAudioOutputLevel(long) {
  return -1;
}
int CPreviewEngine::GetAudioBassLevel() {
  return -1;
}
int CPreviewEngine::SetAudioBassLevel(long) {
  return -1;
}
int CPreviewEngine::GetAudioTrebleLevel() {
  return -1;
}
int CPreviewEngine::SetAudioTrebleLevel(long) {
  return -1;
}
int CPreviewEngine::GetTracks() {
  return 1;
}
// The pointer still belongs to the engine and dangles after Close or the next Open.
char* CPreviewEngine::SourceFileName() {
  return m_fileName;
}
unsigned CPreviewEngine::SourceHeight() {
  return m_displayHeight;
}
unsigned CPreviewEngine::SourceWidth() {
  return m_displayWidth;
}
unsigned CPreviewEngine::SourceBitDepth() {
  return 32;
}
unsigned CPreviewEngine::SourceRate() {
  return 30000;
}
unsigned CPreviewEngine::SourceScale() {
  return 1001;
}
unsigned CPreviewEngine::SourceFourCC() {
  return 0;
}

// Prepares byte count, frame count and frame rate for the bit rate methods. On false the outputs
// are left unwritten, so callers must test the result before using them.
bool CPreviewEngine::bitRateBase(uint64_t bytes, double* size, double* frames, double* fps) {
  const unsigned duration = GetDuration();
  if (bytes == 0 || duration == 0) return false;
  double d = duration;
  const unsigned scale = SourceScale();
  double f = scale ? double(SourceRate()) / double(scale) : 0.0;
  // Covers a zero scale and rates below one, so callers never divide by a zero rate.
  if (f < 1.0) f = 30.0;
  if (f > 30.1) {
    const int tc = GetCurTcType(0);
    // GetCurTcType answers 68 here, which is none of these three, so a rate of 60 would become 30.
    if (tc != 16 && tc != 32 && tc != 64) f /= 2.0;  // field rates count as frame rates
  }
  double s = double(bytes);
  if (duration <= static_cast<unsigned>(f) + 1) {
    // Shorter than about a second: scale up to one second.
    s *= static_cast<double>(static_cast<uint64_t>(f / d));
    d = f;
  }
  *size = s;
  *frames = d;
  *fps = f;
  return true;
}

int CPreviewEngine::bitRateOf(uint64_t bytes) {
  double size, d, fps;
  if (!bitRateBase(bytes, &size, &d, &fps)) return -1;
  // Frames divided by rate gives seconds, and a kilobit is 1024 bits. For 1300000 bytes and 300
  // frames at 30000/1001, that is 10.01 seconds and a result of 1014 after truncation.
  return static_cast<int>(static_cast<int64_t>(size * 8.0 / (d / fps) / 1024.0));
}

int CPreviewEngine::SourceBitRate() {
  return bitRateOf(m_fileSize);
}

int CPreviewEngine::SourceVideoBitRate() {
  return -1;
}

int CPreviewEngine::SourceAudioBitRate() {
  double size, d, fps;
  if (!bitRateBase(m_fileSize, &size, &d, &fps)) return -1;
  long count = 0;
  double perSecond = double(SourceAudioFrequency()) * double(SourceAudioChannels(&count));
  // Turns samples per second into bytes per second. 24-bit samples count as four bytes, like
  // 32-bit ones, and an unlisted depth counts as no audio. With the getters below, 44100 * 3 * 2
  // gives 264600.
  switch (SourceAudioBitsPerSample()) {
    case 24:
    case 32:
      perSecond *= 4;
      break;
    case 16:
      perSecond *= 2;
      break;
    case 8:
      break;
    default:
      perSecond = 0;
      break;
  }
  const double audio = static_cast<double>(static_cast<int64_t>(perSecond * d / fps));
  return static_cast<int>(static_cast<int64_t>((size - audio) * 8.0 / (d / fps) / 1024.0));
}

int CPreviewEngine::SourceFrameSize(unsigned) {
  return -1;
}
unsigned CPreviewEngine::SourceVideoChannels() {
  return 1;
}
unsigned CPreviewEngine::SourceVideoFrameType() {
  return 0;
}
unsigned CPreviewEngine::SourceAudioFourCC() {
  return 0;
}

unsigned CPreviewEngine::SourceAudioChannels(long* count) {
  if (count) *count = 3;
  return 3;
}

unsigned CPreviewEngine::SourceAudioFrequency() {
  return 44100;
}
unsigned CPreviewEngine::SourceAudioBitsPerSample() {
  return 16;
}

char* CPreviewEngine::MetaDataIDToString(unsigned id) {
  // Ids up to 4095 are used directly as the index; higher ones are shifted down, so 4097 becomes
  // 86. The bound check then rejects whatever falls outside the table.
  const unsigned index = id <= 4095 ? id : id - 4011;
  if (index >= PREVIEW_METADATA_NAMES) return nullptr;
  // The cast only fits the return type; callers must not write to the table's text.
  return const_cast<char*>(gsszMetaDataTagName[index]);
}

int CPreviewEngine::MetaDataIDIsString(unsigned id) {
  return id < 84 ? 1 : 0;
}
int CPreviewEngine::MetaDataIDIsDWORD(unsigned id) {
  return id >= 4097 && id <= 65570 ? 1 : 0;
}

// Text is built in m_text, so each successful call overwrites the previous result and callers must
// copy what they want to keep. Ids without a case return nullptr and leave the buffer alone.
char* CPreviewEngine::SourceMetaDataString(unsigned id) {
  // The cases are negative, so an id of 0xFFFFFFFF has to be read as -1 to match.
  const int sid = static_cast<int>(id);
  auto put = [this](const char* text) {
    snprintf(m_text, sizeof(m_text), "%s", text);
    return m_text;
  };
  auto number = [this](long long value) {
    snprintf(m_text, sizeof(m_text), "%lld", value);
    return m_text;
  };
  switch (sid) {
    case -27:
    case -26:
    case -4:
    case -3:
      return put("0");
    case -25:
      return put("Load=NotAvailable");
    case -24:
      return put("Disp=NotAvailable");
    case -23:
    case -22:
    case -21:
    case -20:
    case -2:
      return number(GetCurTC(0));
    case -19:
    case -18:
    case -17:
    case -16:
    case -15:
    case -14:
      return put("-1");
    case -13:
      return put("Not Set");
    case -12:
      return put("Base-Unknown");
    case -8:
      return number(TargetHeight());
    case -7:
      return number(TargetWidth());
    case -6:
      return number(TargetLeft());
    case -5:
      return number(TargetTop());
    case -1: {
      const unsigned scale = SourceScale();
      // Works in hundredths of a frame: 30000 * 100 / 1001 is 2997, printed as 29.97. The 64-bit
      // product avoids overflow at large rates, and a zero scale gives 0.
      const unsigned q = scale ? static_cast<unsigned>(uint64_t(SourceRate()) * 100 / scale) : 0;
      snprintf(m_text, sizeof(m_text), "%d.%d", q / 100, q % 100);
      return m_text;
    }
    default:
      return nullptr;
  }
}

unsigned CPreviewEngine::SourceMetaDataDWORD(unsigned) {
  return 0xFFFFFFFFu;
}
int CPreviewEngine::TargetAspetRatio(double, double) {
  return -1;
}
int CPreviewEngine::UsingPreviewWnd() {
  return m_hardwareFound == 0 ? 1 : 0;
}
int CPreviewEngine::CCSetup(unsigned, unsigned) {
  return -1;
}
void CPreviewEngine::PreviewOpenFlags(unsigned) {}
unsigned CPreviewEngine::PreviewOpenFlags() {
  return 0xFFFFFFFFu;
}
int CPreviewEngine::SetRectOffset(long, long) {
  return -1;
}

// Converts edges to origin and size for the other overload: left 10 and right 330 become a width
// of 320.
int CPreviewEngine::TargetRect(RECT rect) {
  return TargetRect(static_cast<unsigned>(rect.left), static_cast<unsigned>(rect.top),
                    static_cast<unsigned>(rect.right - rect.left),
                    static_cast<unsigned>(rect.bottom - rect.top));
}

int CPreviewEngine::TargetRect(unsigned, unsigned, unsigned, unsigned) {
  // Runs on every call, even though the result is always -1.
  DrawBlackFrame();
  return -1;
}

int CPreviewEngine::TargetTop() {
  return -1;
}
int CPreviewEngine::TargetLeft() {
  return -1;
}
int CPreviewEngine::TargetWidth() {
  return -1;
}
int CPreviewEngine::TargetHeight() {
  return -1;
}
int CPreviewEngine::SaveCurFrame(char*, long) {
  return -1;
}
void CPreviewEngine::SetIsPlaylist(int) {}
void CPreviewEngine::SetOwnerTitle(char*) {}
