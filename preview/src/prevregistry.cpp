// The engine registry, the per-engine-type hooks and the library's exported words.
#include <string.h>

#include <array>
#include <mutex>

#include "errlog.h"
#include "mediaio.h"
#include "movload.h"
#include "pequorvel.h"
#include "ympreview.h"

// Guards the one-time start and the shutdown. fCritInit says whether the section exists, and
// dprevInit and dprevQuit read and change it while holding gStartGuard.
YMCRITSEC csStart;
uint32_t fCritInit = 0;
// Set after qtEnter has returned without an exception, so a start that failed is tried again by
// the next dprevInit.
uint32_t fPrevInit = 0;

// Nonzero makes dprevOpen close and delete the old engine instead of reopening it for the new
// locator.
uint32_t gdwCloseBeforeOpen = 0;
uint32_t gdwUseLogCurve = 0;
uint32_t gdwAdapterNumber = 0, gdwIgnoreSync = 0, gdwIgnorePlayerQT = 0, gdwIgnorePlayerMCI = 0,
         gdwIgnorePlayerDShow = 0;
uint32_t gdwUseQuorvelWMVComp = 1, gdwUseQuorvelWMVUncomp = 1, gdwUseQuorvelAVI = 1, gdwUseQuorvelMOV = 1,
         gdwUseOpenGL = 1, gdwUseDirectX = 1, gdwUseDirectXDirectYUV = 1, gdwUseDirectXOverlayYUV = 1,
         gdwUseDirectXDirectRGB = 1, gdwUseDirectXOverlayRGB = 1, gdwUseDirectXColorKey = 1;

const char gszPreviewFileExts[PREVIEW_FILE_EXTS_SIZE] =
    "*.arc;*.asf;*.avi;*.bmp;*.boxx;*.cin;*.cineon;*.dib;*.dpx;*.dv;*.diff;*.divx;*.dps;*.dvs;*.edl;*.film;"
    "*.flc;*.fli;*.flm;*.gen;*.gxf;*.dhdr;*.hdr;*.hdv;*.ihss;*.jpg;*.js;*.kdk;*.kodak;*.lum;*.rmy;*.bmy;*."
    "mov;"
    "*.m2v;*.mpg;*.mpeg;*.mp1;*.mp2;*.mxf;*.mv;*.omf;*.omfi;*.piyuv10;*.qtl;*.qnt;*.ras;*.raw;*.red;*.blu;*."
    "grn;"
    "*.rgb;*.rla;*.rtv;*.sgi;*.slb;*.stills;*.tga;*.tcs;*.tif;*.tiff;*.v210;*.vob;*.vpb;*.vsr;*.wmv;*.y;*.u;*"
    ".v;"
    "*.yuv;*.iyuv;*.yuv8;*.yuv10;*.yuv16";
// A literal shorter than the array would be padded with zeros without an error, so its size is
// checked here, closing zero included. The check measures its own copy of the list, so both copies
// must be edited together.
static_assert(
    sizeof("*.arc;*.asf;*.avi;*.bmp;*.boxx;*.cin;*.cineon;*.dib;*.dpx;*.dv;*.diff;*.divx;*.dps;*.dvs;"
           "*.edl;*.film;*.flc;*.fli;*.flm;*.gen;*.gxf;*.dhdr;*.hdr;*.hdv;*.ihss;*.jpg;*.js;*.kdk;"
           "*.kodak;*.lum;*.rmy;*.bmy;*.mov;*.m2v;*.mpg;*.mpeg;*.mp1;*.mp2;*.mxf;*.mv;*.omf;*.omfi;"
           "*.piyuv10;*.qtl;*.qnt;*.ras;*.raw;*.red;*.blu;*.grn;*.rgb;*.rla;*.rtv;*.sgi;*.slb;"
           "*.stills;*.tga;*.tcs;*.tif;*.tiff;*.v210;*.vob;*.vpb;*.vsr;*.wmv;*.y;*.u;*.v;*.yuv;"
           "*.iyuv;*.yuv8;*.yuv10;*.yuv16") == PREVIEW_FILE_EXTS_SIZE,
    "the pattern list fills its buffer exactly");

namespace {

// A soft diagonal band: our own mark, drawn over pictures shown without a licence.
template <uint32_t W, uint32_t H>
constexpr std::array<uint8_t, W * H> watermark(bool outline) {
  std::array<uint8_t, W * H> bits{};
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      // Zero on the line from the top left to the bottom right corner and negative below it, hence
      // the signed type. Dividing by the longer side turns it into a distance in pixels: for 64 by
      // 16, x = 8 and y = 0 give 128 / 64 = 2.
      const int32_t d = static_cast<int32_t>(x * H) - static_cast<int32_t>(y * W);
      const uint32_t dist = static_cast<uint32_t>(d < 0 ? -d : d) / (W > H ? W : H);
      // At least one, because the fade below divides by it. A height of 16 gives a band of 4 and
      // the values 160, 120, 80 and 40 for distances 0 to 3.
      const uint32_t band = H / 4 ? H / 4 : 1;
      uint8_t v = dist < band ? static_cast<uint8_t>(160 - 160 * dist / band) : 0;
      // The outline keeps just the outermost step of the band: at 128 by 32 that is distance 7,
      // with the value 160 - 140 = 20.
      if (outline && dist != band - 1) v = 0;
      bits[y * W + x] = v;
    }
  return bits;
}

constexpr auto kSmall = watermark<64, 16>(false);
constexpr auto kMedium = watermark<128, 32>(false);
constexpr auto kLarge = watermark<256, 64>(false);
constexpr auto kTiny = watermark<32, 8>(false);
constexpr auto kXLarge = watermark<512, 128>(false);
constexpr auto kWide = watermark<256, 32>(false);
constexpr auto kTall = watermark<32, 128>(false);
constexpr auto kOutline = watermark<128, 32>(true);

std::mutex gStartGuard;  // orders the creation and deletion of csStart

void destroy(CPreviewEngine* engine) {
  try {
    delete engine;
  } catch (...) {
  }
}

void closeAndDestroy(CPreviewEngine* engine) {
  engine->Pause();
  engine->Close();
  destroy(engine);
}

}  // namespace

// Width and height must repeat the template arguments of the array, since the rows lie W bytes
// apart with no padding. The arrays are static, so the pointers stay valid.
const DYMWATERMARK dym_wm_small = {64, 16, kSmall.data()};
const DYMWATERMARK dym_wm_medium = {128, 32, kMedium.data()};
const DYMWATERMARK dym_wm_large = {256, 64, kLarge.data()};
const DYMWATERMARK dym_wm_tiny = {32, 8, kTiny.data()};
const DYMWATERMARK dym_wm_xlarge = {512, 128, kXLarge.data()};
const DYMWATERMARK dym_wm_wide = {256, 32, kWide.data()};
const DYMWATERMARK dym_wm_tall = {32, 128, kTall.data()};
const DYMWATERMARK dym_wm_outline = {128, 32, kOutline.data()};

int dprevInit(void*) {
  // csStart cannot protect its own creation, so this mutex is taken first, here and in dprevQuit
  // in the same order.
  std::lock_guard<std::mutex> guard(gStartGuard);
  if (!fCritInit) {
    ymOSInitializeCriticalSection(&csStart);
    fCritInit = 1;
  }
  ymOSEnterCriticalSection(&csStart);
  if (!fPrevInit) {
    try {
      qtEnter(0);
      fPrevInit = 1;
    } catch (...) {
      ErrFmtOut(ERRLEVEL_CAUTION, 0, 0, "CAUTION(prevEngine): %s\n\r", "dprevInit(YM-Failed) ");
    }
  }
  ymOSLeaveCriticalSection(&csStart);
  return 0;
}

int dprevGetMaxEngines() {
  return 3;
}

int dprevGetFileExts(unsigned type, char* buffer) {
  if (type != 0 || !buffer) return -1;
  qtEnter(0);
  memcpy(buffer, gszPreviewFileExts, PREVIEW_FILE_EXTS_SIZE);
  return 0;
}

CPreviewEngine* dprevOpen(unsigned long owner, char* locator, unsigned openArg, CPreviewEngine* old,
                          unsigned option, unsigned openFlags) {
  if (old) {
    // An engine of the right type is reopened in place and keeps the option it was built with. If
    // that open fails, or the type differs, the old engine is deleted below, so the caller may go
    // on using the old pointer only when it is the one returned.
    if (!gdwCloseBeforeOpen && old->GetPreviewType() == static_cast<int>(CPEQuorvel::kPreviewType) &&
        old->Open(owner, locator, openArg, openFlags) == 0)
      return old;
    closeAndDestroy(old);
  }
  CPEQuorvel* engine = new CPEQuorvel(option);
  // An exception from Open counts as a failed open: the new engine is deleted and the caller gets
  // null.
  try {
    if (engine->Open(owner, locator, openArg, openFlags) == 0) return engine;
  } catch (...) {
  }
  destroy(engine);
  return nullptr;
}

int dprevClose(CPreviewEngine* engine) {
  if (engine) closeAndDestroy(engine);
  return 0;
}

int dprevReset(CPreviewEngine* engine) {
  if (engine) engine->Reset();
  return 0;
}

int dprevSetBestSize(CPreviewEngine* engine) {
  if (!engine) return 1;
  engine->TargetRect(0xFFFFFFFFu, 0xFFFFFFFFu, engine->SourceWidth(), engine->SourceHeight());
  return 1;
}

int dprevQuit() {
  std::lock_guard<std::mutex> guard(gStartGuard);
  // The section may not exist if dprevInit was not called or a quit has already run.
  if (fCritInit) ymOSEnterCriticalSection(&csStart);
  qtLeave(0);
  mfCloseAll();
  ErrLogClose();
  fPrevInit = 0;
  if (fCritInit) {
    // The section must be left before it is deleted. gStartGuard is still held, so no dprevInit
    // can enter it in between.
    ymOSLeaveCriticalSection(&csStart);
    ymOSDeleteCriticalSection(&csStart);
    fCritInit = 0;
  }
  return 0;
}

int dymInit() {
  qtEnter(0);
  return 0;
}

int dymGetFileExts(char* buffer) {
  // Unlike dprevGetFileExts, a null buffer is accepted here and still answers 0.
  qtEnter(0);
  if (buffer) memcpy(buffer, gszPreviewFileExts, PREVIEW_FILE_EXTS_SIZE);
  return 0;
}

int dymQuit() {
  qtLeave(0);
  mfCloseAll();
  ErrLogClose();
  return 0;
}
