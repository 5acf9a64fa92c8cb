// Export: the job queue, the meld edit list, target naming and the export thread that
// copies a frame range into a new file.
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecaux.h"
#include "edlconv.h"
#include "errlog.h"
#include "frameclock.h"
#include "qelcmc.h"
#include "qelint.h"
#include "timecode.h"
#include "ymcfg.h"

// One queued export; the node links it into the queue and must come first.
struct CMediaChannel::ExportJob {
  DLISTNODE node;
  // Source frames, both ends copied. They may carry the file's start timecode; m_exportJob takes
  // that off unless keepTc is set. For a meld list they run from 0 to the summed segment length
  // instead.
  uint32_t in = 0, out = 0;
  CMediaChannel* channel = nullptr;
  // source is a media file, or the list file when meldList is set. target is a wish: m_exportJob
  // picks a free variant of it when the job runs. audioSource may be empty, which leaves the
  // source's own audio in place.
  std::string source, target, audioSource;
  bool insert = false, keepTc = false, uncompressed = false;
  bool meldList = false;  // source is the meld list this channel wrote: deleted afterwards
  // The caller's mark for this job. It is published in m_exportStatus while the job runs and
  // handed back by getExportProgress.
  uint32_t tag = 0;
};

// The thread's frame buffers, reused across frames and jobs and only grown.
struct CMediaChannel::ExportBuffers {
  // Owned by m_ExportThread, which releases them once the queue is empty or a stop is asked. A
  // null pointer means not allocated yet.
  DFRAME* video = nullptr;
  // One buffer per stereo pair, so at most eight channels are exported.
  DFRAME* audio[4] = {};
  DFRAME* clock = nullptr;
};

namespace {

bool isAvidFamily(uint32_t fcc) {
  if ((fcc & 0xFFFFFF00u) == MF_FOURCC('A', 'V', 'd', 0)) return true;
  static const uint32_t codes[] = {MF_FOURCC('A', 'V', '1', '0'), MF_FOURCC('A', 'V', 'd', 'n'),
                                   MF_FOURCC('A', 'V', 'd', 'h'), MF_FOURCC('A', 'V', 'd', 'v'),
                                   MF_FOURCC('A', 'V', 'm', 'p')};
  for (uint32_t c : codes)
    if (c == fcc) return true;
  return false;
}

bool exists(const std::string& path) { return ymOSFileExists(path.c_str()) != 0; }

// The export words are shared with callers' threads.
uint32_t loadWord(const uint32_t& w) { return __atomic_load_n(&w, __ATOMIC_ACQUIRE); }
// The release store pairs with the acquire load in loadWord: a thread that sees the new value also
// sees what was written before it. Each word is atomic on its own, so a reader of several words
// may catch a mix of two moments.
void storeWord(uint32_t& w, uint32_t v) { __atomic_store_n(&w, v, __ATOMIC_RELEASE); }

void warn(const char* text) { ErrFmtOut(ERRLEVEL_WARNING, "WARNING(qelIExport): %s\n\r", text); }

// The meld list's handle, then its header, live in the settings' reserved bytes (which
// are only 4-byte aligned: copied in and out).
static_assert(sizeof(EDLHANDLE) + sizeof(EDLLIST) <= CQELSettings::kExportEdlBytes, "the meld store fits its bytes");

EDLHANDLE meldHandle(const uint8_t* bytes) {
  EDLHANDLE h;
  memcpy(&h, bytes, sizeof h);
  return h;
}
void setMeldHandle(uint8_t* bytes, EDLHANDLE h) { memcpy(bytes, &h, sizeof h); }
void setMeldHeader(uint8_t* bytes, const EDLLIST& header) { memcpy(bytes + sizeof(EDLHANDLE), &header, sizeof header); }

// DV high-definition codes give way to the DV code of the picture height and rate.
bool isDvCode(uint32_t fcc) {
  return (fcc & 0xFFFFFF00u) == MF_FOURCC('d', 'v', 'h', 0) || fcc == MF_FOURCC('d', 'v', '1', 'n') ||
         fcc == MF_FOURCC('d', 'v', '1', 'p');
}

// An unlisted type gives an empty string, which m_exportJob takes as "keep the extension the
// target already has".
std::string extensionOfType(uint32_t fileType) {
  switch (fileType) {
    case 2: case 164: return ".mov";
    case 91: return ".swf";
    case 97: return ".mpg";
    case 106: return ".dhdr";
    case 135: return ".mxf-avid";
    default: return {};
  }
}

// Replaces the extension of path.
std::string withExtension(const std::string& path, const std::string& extension) {
  char folder[YM_MAX_PATH] = {}, name[YM_MAX_PATH] = {};
  if (path.size() >= YM_MAX_PATH || ymOSSplitPath(path.c_str(), nullptr, folder, name, nullptr) != 0) return path;
  char out[YM_MAX_PATH];
  if (ymOSMakePath(out, nullptr, folder, name, extension.c_str()) != 0) return path;
  return out;
}

// Allocates a pool frame, retrying every 100 ms until it succeeds or the stop word is set.
DFRAME* allocRetrying(uint64_t bytes, const uint32_t& stop, const char* failText) {
  for (;;) {
    DFRAME* f = nullptr;
    if (DFrameMem(DFRAME_ALLOC, bytes, DFRAME_RECORD_SIZE, &f) == 0 && f) return f;
    warn(failText);
    if (loadWord(stop)) return nullptr;
    ymOSSleep(100);
  }
}

// A null frame is left alone. When the release fails the pointer is dropped anyway, so the frame
// is neither used again nor released a second time.
void freeFrame(DFRAME** f, const char* failText) {
  if (*f && DFrameMem(DFRAME_RELEASE, 0, 0, f) != 0) {
    ErrOut("%s", failText);
    *f = nullptr;
  }
}

}  // namespace

// The height picks the family first and the rate matters from 720 lines up. For example 1080 lines
// at 30000/1001 is about 29.97, above 25.5, and gives dvh6, while 25/1 gives dvh5. A zero scale
// counts as 0 fps and so lands on the slower code of the pair.
uint32_t CMediaChannel::exportDvCode(uint32_t height, uint32_t rate, uint32_t scale) {
  const double fps = scale ? static_cast<double>(rate) / scale : 0.0;
  if (height < 576) return MF_FOURCC('d', 'v', '1', 'n');
  if (height < 720) return MF_FOURCC('d', 'v', '1', 'p');
  if (height == 1080) return fps > 25.5 ? MF_FOURCC('d', 'v', 'h', '6') : MF_FOURCC('d', 'v', 'h', '5');
  return fps < 51 ? MF_FOURCC('d', 'v', 'h', 'q') : MF_FOURCC('d', 'v', 'h', 'p');
}

// Builds folder, base name and extension separately: the folder from exportDirectory or else the
// source, the name from exportName or else mark and camera, the extension from the source.
// "/a/clip.dvhd" with mark 3, camera 1, no overrides and a codec outside the Avid family becomes
// "/a/Mark-3-Camera-1.mov". An empty result means failure. Whether the file already exists is not
// looked at here; uniqueExportPath does that.
std::string CMediaChannel::exportTargetPath(const char* source, const char* exportDirectory, const char* exportName,
                                            uint32_t mark, uint32_t camera, uint32_t videoFourcc) {
  char folder[YM_MAX_PATH] = {}, name[YM_MAX_PATH] = {}, ext[YM_MAX_PATH] = {};
  if (!source || strnlen(source, YM_MAX_PATH) >= YM_MAX_PATH ||
      ymOSSplitPath(source, nullptr, folder, name, ext) != 0)
    return {};
  if (exportDirectory && exportDirectory[0]) {
    if (strnlen(exportDirectory, YM_MAX_PATH) >= YM_MAX_PATH) return {};
    snprintf(folder, sizeof folder, "%s", exportDirectory);
  }
  std::string extension = ext;
  // Sources with these extensions get a container extension for the copy, chosen by the codec
  // family. Other extensions carry over as they are. The comparison ignores case.
  for (const char* own : {".rtindex", ".rtin", ".hdr", ".dhdr", ".dvhd", ".dnxhd"}) {
    if (strcasecmp(ext, own) == 0) {
      extension = isAvidFamily(videoFourcc) ? ".mxf-avid" : ".mov";
      break;
    }
  }
  std::string base;
  if (exportName && exportName[0]) {
    // An absolute name is the whole target.
    if (exportName[0] == '/') return exportName;
    // Just the bare name is taken from exportName. A folder or extension in it is dropped, so
    // "take2.avi" for a ".mov" source still ends in ".mov".
    char givenName[YM_MAX_PATH] = {};
    if (strnlen(exportName, YM_MAX_PATH) >= YM_MAX_PATH ||
        ymOSSplitPath(exportName, nullptr, nullptr, givenName, nullptr) != 0)
      return {};
    base = givenName;
  } else {
    char generated[64];
    snprintf(generated, sizeof generated, "Mark-%d-Camera-%d", static_cast<int>(mark), static_cast<int>(camera));
    base = generated;
  }
  char out[YM_MAX_PATH];
  if (ymOSMakePath(out, nullptr, folder, base.c_str(), extension.c_str()) != 0) return {};
  return out;
}

// Tries "name-1", "name-2" and so on up to 99999 and returns the first that does not exist; an
// empty string means failure or no free number. Nothing is created or reserved, so the answer
// holds only until someone makes that file. That is why m_exportJob asks again just before it
// opens the target.
std::string CMediaChannel::uniqueExportPath(const std::string& path) {
  if (!exists(path)) return path;
  char folder[YM_MAX_PATH] = {}, name[YM_MAX_PATH] = {}, ext[YM_MAX_PATH] = {};
  if (path.size() >= YM_MAX_PATH || ymOSSplitPath(path.c_str(), nullptr, folder, name, ext) != 0) return {};
  std::string stem = name;
  // A generated meld name ends in "-meld", so its numbers follow that ("x-meld-1").
  for (long n = 1; n < 100000; ++n) {
    char numbered[YM_MAX_PATH];
    snprintf(numbered, sizeof numbered, "%s-%ld", stem.c_str(), n);
    char out[YM_MAX_PATH];
    if (ymOSMakePath(out, nullptr, folder, numbered, ext[0] ? ext : nullptr) != 0) return {};
    if (!exists(out)) return out;
  }
  return {};
}

// Returns progress in thousandths, where 1000 means the thread has finished. Any of the pointers
// may be null. No lock is taken, so the values may come from slightly different moments.
int CMediaChannel::getExportProgress(uint32_t* done, uint32_t* frames, uint32_t* tag) {
  const uint32_t progress = loadWord(m_exportProgress);
  const uint32_t meldFrames = loadWord(m_exportTargetLength), length = loadWord(m_exportLength);
  if (done) {
    // A non-zero meld length takes precedence over the running job's length. Otherwise the count
    // is worked out from the thousandths: progress 500 of 300 frames gives 150. Between jobs the
    // length is all ones, and the count is then reported as all ones too instead of being scaled.
    if (meldFrames != 0)
      *done = loadWord(m_exportFrame);
    else if (length == 0xFFFFFFFFu)
      *done = 0xFFFFFFFFu;
    else
      *done = static_cast<uint32_t>(static_cast<uint64_t>(progress) * length / 1000);
  }
  if (frames) *frames = meldFrames != 0 ? meldFrames : length;
  if (tag) *tag = loadWord(m_exportStatus);
  return static_cast<int>(progress);
}

// Appends one segment to the open meld list and creates the list on the first call; targetFolder
// and meldName matter only then. Call it with m_exportLock held, since it changes the list handle,
// its path and the running length.
int CMediaChannel::m_meldSegment(const std::string& targetFolder, const std::string& meldName, const char* source,
                                 uint32_t in, uint32_t out, uint32_t transition, uint32_t wipeLength,
                                 uint32_t wipeValue) {
  if (!meldHandle(m_exportEdl)) {
    char path[YM_MAX_PATH];
    if (ymOSMakePath(path, nullptr, targetFolder.c_str(), meldName.c_str(), ".edl") != 0) return -1;
    EDLLIST header;
    edlInitEdlListStruct(&header);
    header.qwKind = 1;
    header.dwSampleRate = 48000;
    header.dwTcType = header.dwTcType2 = tcTypeForStandard(m_signalFormat, m_tcType);
    // Never over an existing file: a user's list of that name stays as it is.
    EDLHANDLE made = edlOpen(path, 0xC0000000u, 2, &header);
    setMeldHeader(m_exportEdl, header);
    setMeldHandle(m_exportEdl, made);
    if (!made) {
      ErrOut("qelThread:Export(Unable to create meld list %s)", path);
      return -1;
    }
    // The path is kept because the closing setExportClip call hands it to the job as its source,
    // and the job deletes that file at the end.
    snprintf(m_exportEdlPath, sizeof m_exportEdlPath, "%s", path);
    storeWord(m_exportTargetLength, 0);
    storeWord(m_exportFrame, 0);
  }
  const uint32_t before = loadWord(m_exportTargetLength);
  const uint32_t length = out - in;
  EDLLINE line{};
  line.clip.dwInPoint = in;
  line.clip.dwOutPoint = out;
  line.clip.dwWord3 = transition;
  line.clip.dwWord4 = length;
  line.clip.dwWord5 = wipeLength;
  line.clip.dwWord6 = wipeValue;
  line.clip.dwVideoMask = 1;
  line.clip.dwAudioMask = 0xFF;
  line.clip.pFileName = const_cast<char*>(source);
  // Segments are laid end to end on the list's own timeline. Taking 100 to 150 and then 400 to 430
  // puts them at 0 to 50 and 50 to 80, and the running length becomes 80.
  line.dwIn2 = before;
  line.dwOut2 = before + length;
  line.dwTrack = EDL_TRACK_BY_MASKS;
  if (edlWriteLine(meldHandle(m_exportEdl), &line) != 0) {
    ErrOut("qelThread:Export(Unable to add a meld segment)");
    return -1;
  }
  // Advanced only after the line was written, so a failed segment leaves no gap before the next
  // one.
  storeWord(m_exportTargetLength, before + length);
  return 0;
}

// With meld set, the clip is only added to the meld list and nothing is exported. The first call
// without meld ends a collection: its own clip becomes the last segment, the list is closed and
// one job is queued for the whole list. With no list open, the clip itself becomes the job. The
// queue is then served by a thread started here if none is running.
int CMediaChannel::setExportClip(uint32_t in, uint32_t out, uint32_t camera, uint32_t mark, char* source,
                                 bool meld, uint32_t wipeLength, uint32_t wipeValue, bool insert, bool keepTc,
                                 bool uncompressed, uint32_t tag) {
  storeWord(m_exportProgress, 0);
  if (!source) return -1;
  // source must point at a record text of kExportNamesRoom bytes, not at a lone string, because
  // the bytes after its first terminator are read as well. A text holding "/m/a.mov", a zero byte
  // and "reel" yields the given name "reel", which is used when melding.
  const size_t sourceLength = strnlen(source, kExportNamesRoom);
  if (sourceLength == 0 || sourceLength >= YM_MAX_PATH || !exists(source)) return -1;
  // The target's name may follow the source within the record's text.
  std::string givenName;
  if (sourceLength + 1 < kExportNamesRoom)
    givenName.assign(source + sourceLength + 1, strnlen(source + sourceLength + 1, kExportNamesRoom - sourceLength - 1));

  // Held to the end of the call. It covers the meld list, the queue and the decision to start a
  // thread, which m_ExportThread takes under the same lock when it decides to finish.
  std::lock_guard<std::mutex> hold(m_exportLock);
  const std::string target =
      exportTargetPath(source, m_exportDirectory, m_exportFileName, mark, camera, m_hwInfo.bmi.biCompression);
  if (target.empty()) return -1;
  char folder[YM_MAX_PATH] = {}, sourceName[YM_MAX_PATH] = {}, extension[YM_MAX_PATH] = {};
  ymOSSplitPath(target.c_str(), nullptr, folder, nullptr, extension);
  ymOSSplitPath(source, nullptr, nullptr, sourceName, nullptr);

  // A reversed range is replaced by 300 frames from the in point: in 1000 with out 900 becomes
  // 1000 to 1300.
  if (out < in) out = in + 300;
  // Zero and all ones both mean no wipe. The segment is then written as a cut with wipe length and
  // value 0.
  const bool wipe = wipeValue != 0 && wipeValue != 0xFFFFFFFFu;
  const uint32_t transition = wipe ? 'W' : 'C';
  // The meld's own target: the given name, else "<source>-meld", free in the folder.
  auto meldTarget = [&](const std::string& name) {
    char path[YM_MAX_PATH];
    if (name.empty() || ymOSMakePath(path, nullptr, folder, name.c_str(), extension) != 0) return std::string();
    return uniqueExportPath(path);
  };

  if (meld) {
    std::string name = givenName;
    if (name.empty()) name = std::string(sourceName) + "-meld";
    const std::string meldPath = meldTarget(name);
    char meldName[YM_MAX_PATH] = {};
    // The list takes its name from the free target name, number included: if "clip-meld.mov"
    // exists, the list is "clip-meld-1.edl". Later segments go into the list that is already open,
    // so their names have no effect.
    if (meldPath.empty() || ymOSSplitPath(meldPath.c_str(), nullptr, nullptr, meldName, nullptr) != 0) return -1;
    m_meldSegment(folder, meldName, source, in, out, transition, wipe ? wipeLength : 0,
                  wipe ? wipeValue : 0);
    return 0;
  }

  // Ownership passes to the queue below. The export thread deletes the job after running it, and
  // m_dropExports deletes those that never ran.
  auto* job = new (std::nothrow) ExportJob;
  if (!job) return -1;
  d_ListInitNode(job);
  job->in = in;
  job->out = out;
  job->channel = this;
  job->source = source;
  job->target = target;
  job->insert = insert;
  job->keepTc = keepTc;
  job->uncompressed = uncompressed;
  job->tag = tag;
  job->audioSource = m_exportAudioSource;
  // The audio source applies to one job and is cleared once taken, so the next export does not
  // inherit it.
  m_exportAudioSource[0] = 0;
  if (meldHandle(m_exportEdl)) {
    m_meldSegment(folder, "", source, in, out, transition, wipe ? wipeLength : 0, wipe ? wipeValue : 0);
    edlClose(meldHandle(m_exportEdl));
    setMeldHandle(m_exportEdl, nullptr);
    job->source = m_exportEdlPath;
    job->meldList = true;
    // The list has its own timeline from 0, so the clip's marks no longer apply. keepTc stops
    // m_exportJob from subtracting a start timecode from these positions.
    job->in = 0;
    job->out = loadWord(m_exportTargetLength);
    job->keepTc = true;
    job->target = meldTarget(std::string(sourceName) + "-meld");
    if (job->target.empty()) job->target = target;
  }
  d_ListAddTail(&m_exportQueue, job);

  // After m_dropExports has closed the channel no new thread may start.
  if (m_exportClosed.load()) return 0;
  // A stop asked earlier ended that run; this job is a new request.
  storeWord(m_exportStop, 0);
  if (!m_exportRunning.load()) {
    // The running flag is clear, so a handle still held here belongs to a thread that has done its
    // work. It is closed before being overwritten, or it would leak.
    if (m_hExportThread) ymOSCloseThread(m_hExportThread, "qelInt::ExportThread");
    // Set before the thread is created and taken back if that fails. The job then stays in the
    // queue, and the next call tries to start a thread again.
    m_exportRunning = true;
    m_hExportThread = ymOSCreateThread(nullptr, 0, _ExportThread, this, 0, nullptr, "qelInt::ExportThread");
    if (!m_hExportThread) {
      m_exportRunning = false;
      ErrOut("qelThread:Export(Unable to start the export thread)");
    }
  }
  return 0;
}

// Asks the thread to stop and waits for it, by force in the end. Queued jobs are not removed: the
// next setExportClip clears the stop word, and the thread it starts serves them first.
int CMediaChannel::stopExportClip() {
  YMHANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_exportLock);
    // Taking the handle out under the lock gives it to one caller only; a second stop finds null
    // and returns. The lock is let go before waiting, because the thread needs it to finish.
    thread = m_hExportThread;
    m_hExportThread = nullptr;
    if (!thread) return 0;
    storeWord(m_exportStop, 1);
  }
  // Two bounded waits: about one second for progress 1000 or a clear running flag, then about half
  // a second for the thread to exit. A job blocked in a long read can outlast both.
  for (int i = 0; i < 99 && loadWord(m_exportProgress) != 1000 && m_exportRunning.load(); ++i) ymOSSleep(10);
  uint32_t code = YM_THREAD_STILL_RUNNING;
  for (int i = 0; i < 99; ++i) {
    if (!ymOSGetExitCodeThread(thread, &code, "qelInt::ExportThread") || code != YM_THREAD_STILL_RUNNING) break;
    ymOSSleep(5);
  }
  if (code == YM_THREAD_STILL_RUNNING) {
    ErrOut("qelThread:Export(Terminated)");
    ymOSTerminateThread(thread, 0, "qelInt::ExportThread");
    m_exportRunning = false;
  } else {
    ymOSCloseThread(thread, "qelInt::ExportThread");
  }
  return 0;
}

// Closes the export side for good. The closed flag goes up first, under the lock, so that
// setExportClip cannot start another thread behind the stop. The lock is released before
// stopExportClip, which takes the same non-recursive mutex itself.
void CMediaChannel::m_dropExports() {
  {
    std::lock_guard<std::mutex> hold(m_exportLock);
    m_exportClosed = true;
    storeWord(m_exportStop, 1);
  }
  stopExportClip();
  std::lock_guard<std::mutex> hold(m_exportLock);
  while (auto* job = static_cast<ExportJob*>(d_ListRemoveHead(&m_exportQueue))) delete job;
  if (EDLHANDLE open = meldHandle(m_exportEdl)) {
    edlClose(open);
    setMeldHandle(m_exportEdl, nullptr);
  }
}

uint32_t CMediaChannel::_ExportThread(void* channel) {
  static_cast<CMediaChannel*>(channel)->m_ExportThread();
  ymOSExitThread(0);
}

// Runs jobs until the queue is empty or a stop is asked, keeping the buffers from one job to the
// next. A stop skips the queue and goes straight to freeing the buffers.
void CMediaChannel::m_ExportThread() {
  ExportBuffers buffers;
  for (;;) {
    ExportJob* job = nullptr;
    if (!loadWord(m_exportStop)) {
      std::lock_guard<std::mutex> hold(m_exportLock);
      job = static_cast<ExportJob*>(d_ListRemoveHead(&m_exportQueue));
    }
    if (job) {
      m_exportJob(job, buffers);
      // All ones marks the time between jobs, which getExportProgress passes on as an unknown
      // length.
      storeWord(m_exportLength, 0xFFFFFFFFu);
      ErrOut("Delete Export");
      delete job;
      if (!loadWord(m_exportStop)) ErrOut("Find Next Export");
      continue;
    }
    ErrOut("Free Frame Clock");
    freeFrame(&buffers.clock, "Unable to free video source end");
    ErrOut("Free Frame Source %d", 0);
    freeFrame(&buffers.video, "Unable to free video source end");
    for (int i = 0; i < 4; ++i) {
      if (!buffers.audio[i]) continue;
      ErrOut("Free Frame Source Audio %d", i);
      freeFrame(&buffers.audio[i], "Unable to free audio frame end");
    }
    // A job queued while the buffers were freed is served before the thread lets go;
    // once the running flag is clear, the caller starts the next thread.
    std::lock_guard<std::mutex> hold(m_exportLock);
    if (!loadWord(m_exportStop) && d_ListCount(&m_exportQueue) != 0) continue;
    // 1000 is the finished signal stopExportClip waits for, so it is stored here after the buffers
    // are gone. A job that fails to open its files also sets it early.
    storeWord(m_exportProgress, 1000);
    // An open meld list still needs its path for the job that will close it, so the path is
    // cleared only when no list is being collected.
    if (!meldHandle(m_exportEdl)) m_exportEdlPath[0] = 0;
    storeWord(m_exportStatus, 0);
    m_exportRunning = false;
    return;
  }
}

// Gives the file's first frame number in the channel's timecode type, or MF_NO_TC if it has none.
// When the types differ, the number goes through its timecode text, so the same displayed time is
// kept rather than the same count. If the text cannot be converted, the unconverted number is
// used.
uint32_t CMediaChannel::m_fileStartFrame(const QELTCINFO& tc) const {
  if (tc.startFrames == MF_NO_TC) return MF_NO_TC;
  uint32_t start = tc.startFrames;
  if (tc.fileTcType && tc.fileTcType != m_tcType) {
    char text[TC_TEXT_SIZE + 2] = {};
    uint32_t converted = 0;
    tc2String(start, tc.fileTcType, text);
    if (tc2Frame(text, m_tcType, &converted) != 0xFFFFFFFFu) start = converted;
  }
  return start;
}

// Runs one job from opening the source to the optional insert of the new file. The work is in the
// run lambda, so its early returns and any exception both end at the shared clean-up below. The
// caller keeps ownership of the job and of the buffers.
void CMediaChannel::m_exportJob(ExportJob* job, ExportBuffers& b) {
  MFHANDLE source = nullptr, target = nullptr, clock = nullptr;
  YMCODEC fx = nullptr;
  std::string targetPath;
  {
    // A meld being collected meanwhile keeps its frames.
    std::lock_guard<std::mutex> hold(m_exportLock);
    if (!meldHandle(m_exportEdl)) storeWord(m_exportTargetLength, 0);
  }
  storeWord(m_exportStatus, job->tag);
  // A first value from the marks. It is replaced once the start timecode, key frames and the empty
  // range have been dealt with.
  storeWord(m_exportLength, job->out - job->in);
  storeWord(m_exportProgress, 0);

  auto run = [&]() {
    // Checked again now because an earlier job may have created the file since this one was
    // queued. Two queued jobs with the same target thus end up as "x" and "x-1".
    targetPath = uniqueExportPath(job->target);
    source = mfOpen(job->source.c_str(), 0x80000000u, 3, nullptr, 3, 0, 0x40000000u);
    if (!source) {
      storeWord(m_exportProgress, 1000);
      ErrOut("qelThread:Export(Unable to open source)");
      return;
    }
    if (!job->audioSource.empty()) {
      MEDIACMD c;
      mediaCmdInit(&c, ctSetValue, 0x12000, 231);
      mediaCmdPutString(&c, MEDIACMD_NAMES_OFFSET, job->audioSource.c_str());
      mfSetMode(&source, &c);
    }

    QELGENERAL general{};
    QELVIDEO video{};
    QELAUDIO audio{};
    QELTCINFO tc{};
    tc.startFrames = MF_NO_TC;
    uint32_t videoMask = 0, audioMask = 0, infoMask = 0;
    mfChannels(source, &videoMask, &audioMask, &infoMask);
    mfGetFileInfo(&source, 1, &general, &video, &audio, &tc);
    if (!video.fourcc) video.fourcc = video.bmi.biCompression;
    if (job->meldList) mfSetSysInfo(&source, 1, &general, &video, &audio, nullptr);
    // Whole pairs only, limited to the four audio buffers: five channels give two pairs, and a
    // single channel gives none.
    const uint32_t pairs = std::min<uint32_t>(static_cast<uint32_t>(__builtin_popcount(audioMask)) / 2, 4);
    // Rate and scale are taken from the same structure, since mixing the two sources could give a
    // wrong frame rate.
    const uint32_t rate = general.rate ? general.rate : video.rate;
    const uint32_t scale = general.rate ? general.scale : video.scale;

    uint32_t in = job->in, out = job->out;
    const uint32_t start = m_fileStartFrame(tc);
    // Marks are reduced only when both reach the start frame: with start 90000, 90100 to 90200
    // becomes 100 to 200. If either is below it, both are taken as positions in the file already.
    if (!job->keepTc && start != MF_NO_TC) {
      if (in >= start && out >= start) {
        in -= start;
        out -= start;
      }
    }
    if (!job->uncompressed) {
      // A key frame in point stays; the layer's backward search looks strictly before.
      int64_t keyIn = mfFindKeyFrame(source, 1, 1, in, 1) == int64_t(in) ? int64_t(in)
                                                                          : mfFindKeyFrame(source, 1, 1, in, 2);
      int64_t keyOut = mfFindKeyFrame(source, 1, 1, out, 1);
      if (keyIn < 0) keyIn = in;
      if (keyOut < 0) keyOut = out;
      // If both points land on the same key frame the original marks stay, as moving them would
      // leave an empty range. A search that finds nothing keeps that one mark.
      if (keyIn != keyOut) {
        if (keyIn != int64_t(in)) ErrOut("In point modified from %d to %d", int(in), int(keyIn));
        if (keyOut != int64_t(out)) ErrOut("Out point modified from %d to %d", int(out), int(keyOut));
        in = static_cast<uint32_t>(keyIn);
        out = static_cast<uint32_t>(keyOut);
      }
    }
    ErrOut("Export from %d to %d (%d)", int(in), int(out), int(out - in));

    // The export profile: a plain INI file whose section is the file's name.
    QELVIDEO targetVideo = video;
    uint32_t mode = 0;
    std::string extension;
    if (m_exportProfileName[0] && exists(m_exportProfileName)) {
      const int store = ymCFGOpen(m_exportProfileName, 0);
      char name[YM_MAX_PATH] = {};
      if (store >= 0 && strnlen(m_exportProfileName, sizeof m_exportProfileName) < YM_MAX_PATH &&
          ymOSSplitPath(m_exportProfileName, nullptr, nullptr, name, nullptr) == 0) {
        // Spaces become underscores: "My Preset.ini" is looked up as section "My_Preset". A key
        // that is absent leaves the source's value in place.
        std::string section = name;
        std::replace(section.begin(), section.end(), ' ', '_');
        auto value = [&](const char* key, uint32_t* v) {
          return ymCFGValueDword(store, section.c_str(), key, v, 0) == 0;
        };
        uint32_t v = 0;
        if (value("filetype", &v)) extension = extensionOfType(v);
        if (value("codecid", &v)) targetVideo.fourcc = targetVideo.bmi.biCompression = v;
        if (value("width", &v)) targetVideo.bmi.biWidth = static_cast<int32_t>(v);
        if (value("height", &v)) targetVideo.bmi.biHeight = static_cast<int32_t>(v);
        if (value("bitcount", &v)) targetVideo.bmi.biBitCount = static_cast<uint16_t>(v);
        if (value("vidquality", &v)) targetVideo.quality = v;
      }
      if (store >= 0) ymCFGClose(store, 1);
    }
    // This codec overrides whatever extension the profile chose.
    if (targetVideo.fourcc == MF_FOURCC('a', 'v', 'c', '1')) {
      extension = ".mov";
      mode = 164;
    }
    // A new extension is a different file, so the free name has to be looked for again: "clip.mov"
    // being free says nothing about "clip.mxf-avid".
    if (!extension.empty()) targetPath = uniqueExportPath(withExtension(targetPath, extension));

    target = targetPath.empty() ? nullptr : mfOpen(targetPath.c_str(), 0x40000000u, 1, nullptr, 2, 0, mode);
    if (!target) {
      ErrOut("Close Source File");
      mfClose(&source);
      storeWord(m_exportProgress, 1000);
      warn("qelThread:Export(Unable to open target)");
      return;
    }
    if (isDvCode(targetVideo.fourcc))
      targetVideo.fourcc = targetVideo.bmi.biCompression = exportDvCode(qelVideoHeight(targetVideo), rate, scale);
    // Bytes for one sample of a stereo pair: 16 bits give 4 and 24 bits give 6. A missing bit
    // depth counts as 8 bits, so the value is never 0.
    const uint32_t bytesPerSample = 2u * std::max<uint32_t>(audio.wfx.wBitsPerSample, 8) / 8;
    QELAUDIO targetAudio = audio;
    targetAudio.wfx.nChannels = static_cast<uint16_t>(2 * pairs);
    targetAudio.wfx.nBlockAlign = static_cast<uint16_t>(pairs * bytesPerSample);
    // One bit per channel, so two pairs give 15. With no pairs the audio set-up is left out
    // altogether.
    const uint32_t targetMask = pairs ? (1u << (2 * pairs)) - 1 : 0;
    // Frames go in as they are read: the source's stored form, or '2vuy' uncompressed.
    QELVIDEO handed = video;
    if (job->uncompressed) {
      handed.fourcc = handed.bmi.biCompression = MF_FOURCC('2', 'v', 'u', 'y');
      handed.bmi.biBitCount = 16;
    }
    mfSetFileInfo(&target, 1, &general, &targetVideo, nullptr, nullptr);
    if (pairs) mfSetFileInfo(&target, targetMask, nullptr, nullptr, &targetAudio, nullptr);
    mfSetSysInfo(&target, 1, &general, &handed, pairs ? &targetAudio : nullptr, nullptr);

    uint32_t length = out - in;
    // Equal marks export from the in point with a length of 90. This also keeps the progress
    // division in the loop from dividing by zero.
    if (length == 0) {
      length = 90;
      out = in + 90;
    }
    storeWord(m_exportLength, length);
    CFrameClock frameClock;
    frameClock.SetModeAudio(audio.wfx.nSamplesPerSec, rate, scale);
    // The clock starts at the source position, not at 0, and is then stepped once per pass. Where
    // samples per frame are uneven, the share handed out follows the source frame number.
    frameClock.PlaceAt(in);

    if (job->uncompressed) mfSetSysInfo(&source, 1, nullptr, &handed, nullptr, nullptr);
    auto readVideo = [&](uint32_t n, DFRAME* buffer) {
      return job->uncompressed ? mfReadFrameUnc(&source, n, 1, 1, 1, buffer, nullptr, 0)
                               : mfReadFrame(&source, n, 1, 1, 1, buffer, nullptr, 0);
    };
    // Called without a buffer, a read reports the bytes the frame needs; an error counts as 0. The
    // extra 4096 leaves room for somewhat larger frames later on.
    const int64_t firstBytes = std::max<int64_t>(readVideo(in, nullptr), 0);
    if (!b.video || b.video->qwCapacity < uint64_t(firstBytes) + 4096) {
      freeFrame(&b.video, "Unable to free video frame 1");
      b.video = allocRetrying(uint64_t(firstBytes) + 4096, m_exportStop, "Unable to allocate video frame 1");
      if (!b.video) return;
    }
    // Upper bound for one frame's samples: 48000 Hz at 30000/1001 gives 1601, plus 2 for rounding,
    // so 1603. The buffer must hold this much because the loop pads short reads up to the clock's
    // share.
    const uint64_t maxSamples = rate ? uint64_t(audio.wfx.nSamplesPerSec) * std::max(scale, 1u) / rate + 2 : 0;
    for (uint32_t i = 0; i < pairs; ++i) {
      // Pair i is addressed by two neighbouring mask bits: 3 for the first pair, 12 for the
      // second.
      const int64_t pairBytes = std::max<int64_t>(mfReadFrameUnc(&source, in, 1, 3u << (2 * i), 0, nullptr, nullptr, 0), 0);
      uint64_t room = uint64_t(pairBytes) + 4096;
      if (room <= 4096) room = 20791;
      room = std::max(room, maxSamples * bytesPerSample);
      if (b.audio[i] && b.audio[i]->qwCapacity >= room) continue;
      freeFrame(&b.audio[i], "Unable to free audio frame 2");
      b.audio[i] = allocRetrying(room, m_exportStop, "Unable to allocate audio frame 2");
      if (!b.audio[i]) return;
    }

    const int fieldRate = ((m_signalFormat & 0x1FF) & ~1u) > 49;
    uint32_t clockWidth = 0, clockHeight = 0;
    bool clockTried = false;
    const uint32_t width = qelVideoWidth(video), height = qelVideoHeight(video);
    // The out frame is included: 100 to 110 has length 10 and makes eleven passes.
    for (uint32_t f = 0; f <= length; ++f) {
      DoSomeSleep();
      const uint64_t samples = frameClock.Step();
      const uint32_t n = in + f;
      const int64_t need = readVideo(n, nullptr);
      // Compressed frames vary in size, so the need is asked for each frame and the buffer is
      // replaced when it is too small.
      if (need > 0 && uint64_t(need) > b.video->qwCapacity) {
        freeFrame(&b.video, "Unable to free video frame 4");
        b.video = allocRetrying(uint64_t(need) + 4096, m_exportStop, "Unable to allocate video frame 4");
        if (!b.video) return;
      }
      int64_t read = -1;
      int64_t copied = MF_ERR_FAIL;
      if (job->uncompressed) {
        // Up to ten tries, 33 ms apart. The byte count is zeroed before each one so that a
        // leftover count from the previous frame cannot pass for a good read.
        for (int tries = 0; tries < 10; ++tries) {
          b.video->qwBytes = 0;
          read = readVideo(n, b.video);
          if (read == 0 && b.video->qwBytes > 0) break;
          ymOSSleep(33);
        }
        if (!clockTried) {
          // The inlay file is tried once per job, on the first uncompressed frame. If it cannot be
          // opened the export goes on without it.
          clockTried = true;
          if (m_inlayFile[0] && exists(m_inlayFile))
            clock = mfOpen(m_inlayFile, 0x80000000u, 3, nullptr, 3, 0, 0x40000000u);
          if (clock) {
            QELVIDEO cv{};
            mfGetFileInfo(&clock, 1, nullptr, &cv, nullptr, nullptr);
            clockWidth = qelVideoWidth(cv);
            clockHeight = qelVideoHeight(cv);
            QELVIDEO as2vuy = cv;
            as2vuy.fourcc = as2vuy.bmi.biCompression = handed.fourcc;
            as2vuy.bmi.biBitCount = 16;
            mfSetSysInfo(&clock, 1, nullptr, &as2vuy, nullptr, nullptr);
            // Two bytes per pixel: 1920 by 1080 needs 4147200 bytes, plus 4096 spare.
            const uint64_t clockBytes = uint64_t(clockWidth) * clockHeight * 2 + 4096;
            if (!b.clock || b.clock->qwCapacity < clockBytes) {
              freeFrame(&b.clock, "Unable to free clock frame");
              b.clock = allocRetrying(clockBytes, m_exportStop, "Unable to allocate clock frame");
            }
          }
        }
        if (clock && b.clock && read == 0) {
          b.clock->qwBytes = 0;
          // At the higher signal formats two source frames share one inlay frame: 100 and 101 both
          // show 50.
          const uint32_t clockFrame = fieldRate ? n / 2 : n;
          if (mfReadFrameUnc(&clock, clockFrame, 1, 1, 1, b.clock, nullptr, 0) == 0 && b.clock->qwBytes > 0)
            copyPictureArea(b.video, width, height, b.clock, clockWidth, clockHeight, m_inlaySource, m_inlayDest);
        }
      } else {
        // A frame that passes through as stored goes file to file when the files allow;
        // otherwise it is read here and written below.
        copied = mfCopyFrame(&target, &source, n, f, b.video);
        read = copied != MF_ERR_FAIL ? 0 : readVideo(n, b.video);
      }
      for (uint32_t i = 0; i < pairs; ++i) {
        DFRAME* a = b.audio[i];
        // The clock, not the read, decides how much audio goes with the frame: 1601 samples at 4
        // bytes make 6404. A longer read is cut to this and a failed one becomes all silence,
        // which keeps the audio length tied to the frame count.
        const uint64_t want = std::min<uint64_t>(samples * bytesPerSample, a->qwCapacity);
        a->qwBytes = 0;
        if (mfReadFrameUnc(&source, n, 1, 3u << (2 * i), 0, a, nullptr, 0) != 0) a->qwBytes = 0;
        // This frame's share of samples: short reads are made up with silence.
        if (a->qwBytes < want) memset(a->pData + a->qwBytes, 0, want - a->qwBytes);
        a->qwBytes = want;
      }
      DoSomeSleep();

      if (read == 0) {
        FRAME_INFO* info = reinterpret_cast<FRAME_INFO*>(b.video->info);
        int64_t wrote = -1;
        // The frame takes one of three ways: already copied file to file, compressed by
        // m_exportEffectsFrame when its info is flagged with effects, or written as read. The flag
        // is cleared afterwards because the buffer serves the next frame too.
        if (copied != MF_ERR_FAIL) {
          wrote = copied;
        } else if (info->effects) {
          wrote = m_exportEffectsFrame(&fx, &target, b.video, targetVideo, handed.fourcc, rate, scale, f);
          info->effects = 0;
        } else {
          info->frame = f;
          wrote = mfWriteFrameUnc(&target, 0xFFFFFFFFu, 1, 1, 1, b.video, nullptr, static_cast<uint32_t>(b.video->qwBytes));
        }
        // Audio follows only a frame that was written. A skipped picture takes its sound with it,
        // so the two stay in step.
        if (wrote == 0) {
          for (uint32_t i = 0; i < pairs; ++i)
            mfWriteFrameUnc(&target, 0xFFFFFFFFu, 1, 3u << (2 * i), 0, b.audio[i], nullptr, 0);
        }
      }
      // Held at 999 because 1000 means finished to those who poll. The last pass, with f equal to
      // length, would otherwise reach it.
      storeWord(m_exportProgress, std::min<uint32_t>(static_cast<uint32_t>(uint64_t(f) * 1000 / length), 999));
      if (loadWord(m_exportStop)) {
        ErrOut("qelThread:Export(Aborted)");
        // Leaving the loop leads to the normal clean-up, so the target is closed with the frames
        // written so far and is not deleted.
        break;
      }
    }
  };

  try {
    run();
  } catch (...) {
    ErrOut("qelThread:Export(Exception Error)");
  }

  if (fx) {
    ErrOut("Close FX Codec");
    ymcodecClose(&fx);
  }
  if (source) {
    ErrOut("Close Source File");
    mfClose(&source);
  }
  // The list was written by this channel for this job alone. It is deleted after the source handle
  // is closed, and also when the job failed.
  if (job->meldList) {
    ErrOut("Delete Temporary EDL");
    ymOSDeleteFile(job->source.c_str());
  }
  if (clock) {
    ErrOut("Close Clock File");
    mfClose(&clock);
  }
  // Noted before the close, which is given the address of the handle.
  const bool made = target != nullptr;
  if (target) {
    ErrOut("Close Target File");
    mfClose(&target);
  }
  storeWord(m_exportFrame, loadWord(m_exportTargetLength));

  // Queued after the target has been closed, so the command refers to a finished file. targetPath
  // is the name really used, with any added number or changed extension.
  if (job->insert && made) {
    ErrOut("Insert New File");
    char name[YM_MAX_PATH] = {};
    ymOSSplitPath(targetPath.c_str(), nullptr, nullptr, name, nullptr);
    MEDIACMD c;
    mediaCmdInit(&c, ctInsert, 0x82530);
    c.speed = 0;
    c.videoMask = c.audioMask = 0xFFFFFFFFu;
    c.start = 0;
    c.end = 0xFFFFFFFFu;
    mediaCmdSetClipId(&c, name);
    mediaCmdPutString(&c, MEDIACMD_NAMES_OFFSET, targetPath.c_str());
    AddCmd(&c);
  }
}

// Compresses one frame and writes it to the target at position number. The codec is opened on the
// first such frame and left in *codec for the following ones; m_exportJob closes it. Any result
// other than 0 makes the caller leave out this frame's audio.
int64_t CMediaChannel::m_exportEffectsFrame(YMCODEC_** codec, MFHANDLE* target, DFRAME* frame,
                                            const QELVIDEO& video, uint32_t handed, uint32_t rate, uint32_t scale,
                                            uint32_t number) {
  if (!*codec) {
    *codec = ymcodecOpen(YMCODEC_COMPRESS, video.fourcc, 0, -1);
    if (!*codec) {
      ErrOut("Unable to create FX output codec");
      return -1;
    }
    codecSetPrivateData(*codec, YMCODEC_ITEM_RATE, rate);
    codecSetPrivateData(*codec, YMCODEC_ITEM_SCALE, scale);
    codecSetPrivateData(*codec, YMCODEC_ITEM_BITCOUNT, video.bmi.biBitCount);
    codecSetPrivateData(*codec, YMCODEC_ITEM_HEIGHT, qelVideoHeight(video));
    codecSetPrivateData(*codec, YMCODEC_ITEM_WIDTH, qelVideoWidth(video));
    codecSetPrivateData(*codec, YMCODEC_ITEM_FLAGS, 0);
    codecSetPrivateData(nullptr, YMCODEC_ITEM_TIMEOUT, 6000);
    // The codec is told the layout the frames really come in.
    codecSetPrivateData(*codec, YMCODEC_ITEM_COLOURSPACE, handed);
  }
  // Sized for the larger of the codec's stated output and the incoming frame, with some spare. A
  // null frame here means a stop was asked.
  const uint64_t room = std::max<uint64_t>(codecOutputBytes(*codec), frame->qwBytes) + 4096;
  DFRAME* packed = allocRetrying(room, m_exportStop, "Unable to allocate FX compress frame");
  if (!packed) return -1;
  uint64_t bytes = 0;
  int64_t r = -1;
  if (codecConvert(*codec, frame->pData, frame->qwBytes, packed->pData, packed->qwCapacity, &bytes) != YMCODEC_OK) {
    ErrOut("Unable to compress FX frame (skipped)");
  } else {
    // The frame info travels with the compressed data, but its frame number is replaced by the
    // position in the target, since the source's number would be wrong there.
    memcpy(packed->info, frame->info, sizeof packed->info);
    reinterpret_cast<FRAME_INFO*>(packed->info)->frame = number;
    packed->qwBytes = bytes;
    r = mfWriteFrame(target, number, 1, 1, 1, packed, nullptr, 0);
  }
  freeFrame(&packed, "Unable to free FX frame");
  return r;
}
