/*
 * Keeps a clip list or a timeline, loaded from and saved to an edit list file, and turns frame
 * requests on it into a media file and a frame within that file. Commands enter through setMode(),
 * which holds the lock while insert, select, record and value handlers work on the one open
 * handle, cls_ or tcs_. Media files are opened on demand and shared through a cache. A finished
 * recording is inserted as a clip and saved at once. Changes not yet saved are written when the
 * space is destroyed.
 */
#include "spaces.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "mediaio.h"

namespace mediaio {

namespace {

constexpr char kEdlMarker[] = "#orlivex-edl";

// Uses two buffers because the command's id field and a clip's id each have their own length; both
// leave room for the terminator.
std::string clipIdOf(const MEDIACMD* cmd) {
  char raw[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(cmd, raw);
  char id[CLIP_ID_LEN + 1];
  strcpyClip(id, raw);
  return id;
}

// Gives an empty string both when the command carries no strings and when the name cannot be read;
// callers take empty as no file.
std::string fileNameOf(const MEDIACMD* cmd) {
  if (!(cmd->flags & cmdflagStrings)) return std::string();
  char name[4096];
  if (mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, name, sizeof name) < 0) return std::string();
  return name;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Tracks of a record's masks: t per video bit, 32 + t per audio bit (not given: track 0).
template <typename F>
void forTracks(const MEDIACMD* cmd, F f) {
  // Video mask 5 and audio mask 3 visit tracks 0, 2, 32 and 33.
  const uint32_t video = cmd->videoMask == MEDIACMD_NOT_GIVEN ? 1u : cmd->videoMask;
  const uint32_t audio = cmd->audioMask == MEDIACMD_NOT_GIVEN ? 0u : cmd->audioMask;
  for (uint32_t t = 0; t < 32; ++t)
    if (video & (1u << t)) f(t);
  for (uint32_t t = 0; t < 32; ++t)
    if (audio & (1u << t)) f(TCS_AUDIO_TRACK + t);
}

}  // namespace

bool isEditList(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  // Sized without the terminating zero, which the file does not contain. A file shorter than the
  // marker fails the length check.
  char head[sizeof kEdlMarker - 1];
  const bool is = fread(head, 1, sizeof head, f) == sizeof head && memcmp(head, kEdlMarker, sizeof head) == 0;
  fclose(f);
  return is;
}

Space::Space(const std::string& path, Kind kind, bool writable) : path_(path), kind_(kind), writable_(writable) {}

// Returns null unless the space is usable. A missing path is accepted only for a writable space,
// which then starts empty and gets its file at the first save.
std::unique_ptr<Space> Space::open(const std::string& path, Kind kind, bool writable) {
  if (path.empty()) return nullptr;
  std::unique_ptr<Space> s(new (std::nothrow) Space(path, kind, writable));
  if (!s) return nullptr;
  if (kind == Clips)
    s->cls_ = clsOpen(0, 0, path.c_str());
  else
    s->tcs_ = tcsOpen(0, 0, path.c_str());
  if (!s->cls_ && !s->tcs_) return nullptr;
  if (exists(path)) {
    // Another kind of file is never taken for a space (nor overwritten by one).
    if (!isEditList(path) || !s->load()) return nullptr;
  } else if (!writable) {
    return nullptr;
  }
  return s;
}

Space::~Space() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Ended first, while the handles are still open, because finishing a recording may insert a
    // clip and save the space.
    endRecord(recordId_);
  }
  if (writable_ && dirty_) save(path_);
  current_.reset();
  files_.clear();
  if (cls_) clsClose(cls_);
  if (tcs_) tcsClose(tcs_);
}

// Adds the lines straight to the handle and not through insert(), so loading does not count as a
// change.
bool Space::load() {
  EDLLIST header;
  edlInitEdlListStruct(&header);
  EDLHANDLE list = edlOpen(path_.c_str(), 0x80000000u, 0, &header);
  if (!list) return false;
  EDLLINE line;
  while (edlReadLine(list, &line) == 0) {
    if (cls_) _clsAddEdlLine(cls_, &line, 0);
    if (tcs_) _tcsAddEdlLine(tcs_, &line, 0);
  }
  edlClose(list);
  return true;
}

int Space::save(const std::string& path) {
  const int r = cls_ ? clsWriteEdl(cls_, path.c_str(), 0, nullptr) : tcsWriteEdl(tcs_, path.c_str(), 0, nullptr);
  // Saving a copy elsewhere leaves the space dirty, so its own file is still written on
  // destruction.
  if (r == 0 && path == path_) dirty_ = false;
  return r == 0 ? 0 : -1;
}

// Opens each path once and shares the result; a failed open is not remembered, so the next request
// tries again. The returned pointer keeps the file alive even if the cache is cleared meanwhile.
// Callers hold lock_.
std::shared_ptr<MFFILE> Space::fileFor(const std::string& path) {
  if (path.empty()) return nullptr;
  auto it = files_.find(path);
  if (it != files_.end()) return it->second;
  // A space never reads itself: a clip naming its own file would loop.
  if (path == path_) return nullptr;
  std::shared_ptr<MFFILE> f = openInner(path);
  if (f) files_[path] = f;
  return f;
}

// dirty_ tells whether a save is due, while the counter lets getValue() report changes since the
// last query; saving does not touch the counter.
void Space::markChanged() {
  dirty_ = true;
  ++changes_;
}

// A null id drops the selection whatever it is. The file itself may stay open in files_.
void Space::forgetCurrentIf(const char* id) {
  if (!id || currentId_.empty() || strcmpClip(currentId_.c_str(), id) == 0) {
    current_.reset();
    currentId_.clear();
  }
}

int Space::insert(MEDIACMD* cmd) {
  const std::string id = clipIdOf(cmd);
  if (id.empty()) return -1;
  CMasterClip clip;
  clip.SetClipName(id.c_str());
  clip.SetName(fileNameOf(cmd).c_str());
  // Without an absolute start or end the range runs from 0 to CLIP_TC_MAX. Equal points pass the
  // check below; only an end before the start is refused.
  clip.dwInPoint = (cmd->flags & cmdflagStartAbs) ? cmd->start : 0;
  clip.dwOutPoint = (cmd->flags & cmdflagEndAbs) ? cmd->end : CLIP_TC_MAX;
  if (clip.dwOutPoint < clip.dwInPoint) return -1;
  clip.dwVideoMask = cmd->videoMask == MEDIACMD_NOT_GIVEN ? 1u : cmd->videoMask;
  clip.dwAudioMask = cmd->audioMask == MEDIACMD_NOT_GIVEN ? 0u : cmd->audioMask;
  clip.dwInfoMask = cmd->infoMask == MEDIACMD_NOT_GIVEN ? 0u : cmd->infoMask;
  clip.dwWord4 = clip.dwOutPoint - clip.dwInPoint;
  // The clip goes to the given position, else to its in point: in 100 and out 350 without a
  // position hand 100 and length 250 to ClampRange.
  const uint32_t at = (cmd->flags & cmdflagPosAbs) && cmd->position != MEDIACMD_NOT_GIVEN ? cmd->position
                                                                                          : clip.dwInPoint;
  CClip::ClampRange(at, clip.dwOutPoint - clip.dwInPoint, &clip.dwStart, &clip.dwLength);
  int r = 0;
  if (cls_) {
    // An insert of a clip already there replaces it (a space switch inserts its clips anew).
    CMasterClip old;
    if (clsFindClip(cls_, 0, id.c_str(), &old) == 0) clsDelClip(cls_, &old);
    r = clsAddClip(cls_, &clip);
  } else {
    forTracks(cmd, [&](uint32_t track) {
      // Once a track is refused, the remaining ones are not tried.
      if (r == 0) r = tcsAddClip(tcs_, &clip, track);
    });
  }
  if (r != 0) return -1;
  // The new clip may name another file, so a selection under the same id must be looked up again.
  forgetCurrentIf(id.c_str());
  markChanged();
  return 0;
}

// Pause or Play of a clip: reads through the space come from that clip's file.
int Space::select(MEDIACMD* cmd) {
  // A command without an id, or for a timeline, succeeds and leaves the selection as it is.
  const std::string id = (cmd->flags & cmdflagStrings) ? clipIdOf(cmd) : std::string();
  if (id.empty() || !cls_) return 0;
  if (!currentId_.empty() && strcmpClip(currentId_.c_str(), id.c_str()) == 0 && current_) return 0;
  CMasterClip clip;
  if (clsFindClip(cls_, 0, id.c_str(), &clip) != 0) return -1;
  std::shared_ptr<MFFILE> f = fileFor(clip.pFileName ? clip.pFileName : "");
  if (!f) return -1;
  // File and id change together, and only after both lookups succeeded, so a failed selection
  // leaves the earlier clip playing.
  current_ = f;
  currentId_ = id;
  return 0;
}

uint32_t Space::length() {
  if (cls_) {
    CMasterClip clip;
    if (currentId_.empty() || clsFindClip(cls_, 0, currentId_.c_str(), &clip) != 0) return 0;
    // The out point and not the out-in difference, because target() passes a clip space's frame
    // numbers to the file unchanged.
    return clip.dwOutPoint;
  }
  uint32_t end = 0;
  CClip* c = nullptr;
  // The timeline ends where its last clip ends, whatever the order: one at 0 of length 100 and one
  // at 250 of length 50 give 300.
  for (uint32_t n = 0; tcsFindClip(tcs_, 0, n, &c, 0) != TCS_NOT_FOUND && c; ++n)
    end = std::max(end, c->dwStart + c->dwLength);
  return end;
}

// An id in the command wins over the selected clip. A timeline has no selected clip, so the answer
// there is -1.
int Space::clipTcStart(MEDIACMD* cmd) {
  std::shared_ptr<MFFILE> f = current_;
  const std::string id = clipIdOf(cmd);
  if (!id.empty() && cls_) {
    CMasterClip clip;
    if (clsFindClip(cls_, 0, id.c_str(), &clip) != 0) return -1;
    f = fileFor(clip.pFileName ? clip.pFileName : "");
  }
  if (!f) return -1;
  QELTCINFO tc{};
  if (innerFileInfo(f.get(), nullptr, nullptr, nullptr, &tc) != 0) return -1;
  // A file without timecode reports 0 in both fields instead of the MF_NO_TC marker.
  cmd->start = cmd->end = tc.startFrames == MF_NO_TC ? 0 : tc.startFrames;
  return 0;
}

int Space::getValue(MEDIACMD* cmd) {
  switch (cmd->cmdalt) {
    case kValClipInfo:
      if (cls_) return clsSetMode(cls_, cmd);
      cmd->position = 0;
      cmd->start = 0;
      cmd->end = length();
      return 0;
    case kValMetadata:
      if (cmd->position == kMetaTcStart) return clipTcStart(cmd);
      return current_ ? innerSetMode(current_.get(), cmd) : -1;
    case kValSpaceChanged: {
      // start 1: changed since this handle last asked.
      MEDIACMD probe;
      mediaCmdInit(&probe, ctGetValue, cmdflagCmdAlt, kValSpaceChanged);
      probe.size = MEDIACMD_HEADER_SIZE;
      if (cls_) clsSetMode(cls_, &probe); else tcsSetMode(tcs_, &probe);
      cmd->position = probe.position;
      cmd->start = changes_ != askedChanges_ ? 1 : 0;
      // Remembering the count resets the answer: after two inserts the first query gives 1 and the
      // next gives 0.
      askedChanges_ = changes_;
      return 0;
    }
    default:
      break;
  }
  // Values kept by setValue() are looked up before the space's own queries, so a kept one hides a
  // query of the same number.
  auto it = values_.find(cmd->cmdalt);
  if (it != values_.end()) {
    cmd->position = it->second.position;
    cmd->start = it->second.start;
    cmd->end = it->second.end;
    return 0;
  }
  // The spaces' own queries (clip walk 90 to 92, timeline 93 and 94).
  return cls_ ? clsSetMode(cls_, cmd) : tcsSetMode(tcs_, cmd);
}

int Space::setValue(MEDIACMD* cmd) {
  switch (cmd->cmdalt) {
    case kValSaveClipSpace:
    case kValSaveTcSpace: {
      // Saved under the path at byte 76 when one is given, else where it was opened.
      std::string to = path_;
      if (cmd->flags & cmdflagStrings) {
        char given[4096];
        // An empty path counts as not given, so the space is then saved where it was opened.
        if (mediaCmdGetString(cmd, MEDIACMD_HEADER_SIZE, given, sizeof given) > 0) to = given;
      }
      return save(to);
    }
    case kValClipInfo:
      if (!cls_) return -1;
      if (clsSetMode(cls_, cmd) != 0) return -1;
      markChanged();
      forgetCurrentIf(clipIdOf(cmd).c_str());
      return 0;
    default:
      // Any other value is just remembered; a later set under the same number replaces it.
      values_[cmd->cmdalt] = Kept{cmd->position, cmd->start, cmd->end};
      return 0;
  }
}

int Space::setMode(MEDIACMD* cmd) {
  // Held for the whole command. The handlers called below rely on it and must not lock again,
  // since the mutex is not recursive.
  std::lock_guard<std::mutex> g(lock_);
  const bool changes = cmd->command == ctInsert || cmd->command == ctBlank || cmd->command == ctDelete;
  if (changes && !writable_) return -1;
  switch (cmd->command) {
    case ctInsert:
      return insert(cmd);
    case ctBlank:
    case ctDelete: {
      // Copied before the handle gets the command, which it may modify.
      const std::string id = (cmd->flags & cmdflagStrings) ? clipIdOf(cmd) : std::string();
      const int r = cls_ ? clsSetMode(cls_, cmd) : tcsSetMode(tcs_, cmd);
      if (r == 0) {
        markChanged();
        // A delete without an id, or for all ids, drops the selection in any case.
        forgetCurrentIf(id.empty() || (cmd->flags & cmdflagAllIDs) ? nullptr : id.c_str());
        // Lets go of files the timeline may no longer use; those still needed are opened again on
        // demand.
        if (tcs_) files_.clear();
      }
      return r;
    }
    case ctPause:
    case ctPlay:
      return select(cmd);
    case ctRecord:
      return startRecord(cmd);
    case ctStop:
    case ctRecStop:
      // The Stop that ends a recording names its clip; any other leaves the record's id.
      if (record_) endRecord((cmd->flags & cmdflagStrings) ? clipIdOf(cmd) : std::string());
      return 0;
    case ctGetValue:
      return getValue(cmd);
    case ctSetValue:
      return setValue(cmd);
    case ctValueSupported: {
      const uint32_t id = cmd->cmdalt;
      // The answer is given in position; the call itself succeeds for unknown values too.
      cmd->position = id == kValClipInfo || id == kValMetadata || id == kValSpaceChanged ||
                              id == kValSaveClipSpace || id == kValSaveTcSpace || values_.count(id)
                          ? 1
                          : 0;
      return 0;
    }
    default:
      return -1;
  }
}

// Also true for the space's own file. startRecord() asks this besides exists(), because a clip may
// name a file that is not there at the moment. Paths are compared as plain text.
bool Space::playsFile(const std::string& path) {
  if (path == path_) return true;
  if (cls_) {
    CMasterClip clip;
    for (int r = clsGetClip(cls_, &clip, 1, 0); r == 0; r = clsGetClip(cls_, &clip, 0, 0))
      if (clip.pFileName && path == clip.pFileName) return true;
    return false;
  }
  CClip* c = nullptr;
  for (uint32_t n = 0; tcsFindClip(tcs_, 0, n, &c, 0) != TCS_NOT_FOUND && c; ++n)
    if (c->pFileName && path == c->pFileName) return true;
  return false;
}

int Space::startRecord(MEDIACMD* cmd) {
  if (!writable_) return -1;
  const std::string path = fileNameOf(cmd);
  if (path.empty()) return -1;
  if (record_ && path == recordPath_) return 0;  // the same recording asked again
  // A recording to another path is finished and listed first, even if the new one is then refused.
  endRecord(recordId_);
  // A file that is there (above all one a clip plays) is never truncated nor overwritten.
  if (exists(path) || playsFile(path)) return -1;
  const uint32_t video = (cmd->flags & cmdflagMasks) ? cmd->videoMask : 1u;
  // The default mask 3 has bits 0 and 1 set, so two audio channels are recorded.
  const uint32_t audio = (cmd->flags & cmdflagMasks) ? cmd->audioMask : 3u;
  record_ = createRecordFile(path, recordInfo_, video, audio);
  if (!record_) return -1;
  recordPath_ = path;
  recordId_ = clipIdOf(cmd);
  recordVideo_ = video;
  recordAudio_ = audio;
  // Remembers where the clip will go on a timeline: the start if given, else the position, else 0.
  recordAt_ = (cmd->flags & cmdflagStartAbs) ? cmd->start : (cmd->flags & cmdflagPosAbs) ? cmd->position : 0;
  if (recordAt_ == MEDIACMD_NOT_GIVEN) recordAt_ = 0;
  return 0;
}

void Space::endRecord(const std::string& id) {
  if (!record_) return;
  // Moving empties record_, so recordTarget() hands out nothing once the recording is ending.
  std::shared_ptr<MFFILE> f = std::move(record_);
  uint32_t frames = 0;
  finishRecordFile(f.get(), &frames);
  f.reset();
  // Copied, because id may refer to recordId_ itself, which is cleared at the end.
  std::string clipId = id.empty() ? recordId_ : id;
  if (clipId.empty() && cls_) {
    // A clip space lists every recording: one without an id is named after its file.
    const size_t slash = recordPath_.find_last_of('/');
    // "/rec/news.mov" gives "news.mov"; a path without a slash is taken from its beginning, and
    // both are cut at CLIP_ID_LEN.
    clipId = recordPath_.substr(slash == std::string::npos ? 0 : slash + 1, CLIP_ID_LEN);
  }
  // An empty recording, or one on a timeline without an id, is not listed.
  if (frames > 0 && !clipId.empty()) {
    MEDIACMD ins;
    mediaCmdInit(&ins, ctInsert, cmdflagStrings | cmdflagStartAbs | cmdflagEndAbs | cmdflagMasks | cmdflagPosAbs);
    mediaCmdSetClipId(&ins, clipId.c_str());
    mediaCmdPutString(&ins, MEDIACMD_NAMES_OFFSET, recordPath_.c_str());
    // A recording of 250 frames started at 1000 covers 1000 to 1250 on a timeline; a clip space
    // places it at 0.
    ins.position = cls_ ? 0 : recordAt_;
    ins.start = 0;
    ins.end = frames;
    ins.videoMask = recordVideo_;
    ins.audioMask = recordAudio_;
    ins.infoMask = 0;
    // Calls insert() directly, as the caller already holds the lock that setMode() would take.
    if (insert(&ins) == 0 && writable_) save(path_);
  }
  recordPath_.clear();
  recordId_.clear();
}

std::shared_ptr<MFFILE> Space::recordTarget() {
  std::lock_guard<std::mutex> g(lock_);
  // The caller gets its own share, so the file outlives a recording that ends during a write.
  return record_;
}

int Space::keepRecordInfo(uint32_t mask, const QELGENERAL* general, const QELVIDEO* video, const QELAUDIO* audio,
                          bool sys) {
  std::lock_guard<std::mutex> g(lock_);
  if (!writable_) return MF_ERR_FAIL;
  // Kept for the next startRecord(), which passes it on when creating the file. A null description
  // leaves the earlier one in place.
  RecordInfo& i = recordInfo_;
  if (general && !sys) {
    i.general = *general;
    i.haveGeneral = true;
  }
  if (video) {
    (sys ? i.sysVideo : i.video) = *video;
    (sys ? i.haveSysVideo : i.haveVideo) = true;
  }
  if (audio) {
    (sys ? i.sysAudio : i.audio) = *audio;
    (sys ? i.haveSysAudio : i.haveAudio) = true;
  }
  (void)mask;
  return MF_OK;
}

std::shared_ptr<MFFILE> Space::target(uint32_t frame, bool video, uint32_t channels, uint32_t* mapped) {
  std::lock_guard<std::mutex> g(lock_);
  if (cls_) {
    *mapped = frame;
    return current_;
  }
  MEDIACMD probe;
  // Asks the timeline which clip covers the frame; the reply carries the clip's file name and the
  // frame within that file. On failure mapped is left unset.
  mediaCmdInit(&probe, ctGetValue, cmdflagCmdAlt | cmdflagMasks | cmdflagPosAbs, 93);
  probe.position = frame;
  probe.videoMask = video ? 1u : 0u;
  // Picture and sound are looked up separately; a sound request without channels asks for the
  // first two.
  probe.audioMask = video ? 0u : (channels ? channels : 3u);
  if (tcsSetMode(tcs_, &probe) != 0) return nullptr;
  *mapped = probe.position;
  return fileFor(fileNameOf(&probe));
}

std::shared_ptr<MFFILE> Space::describer(uint32_t* frames) {
  std::lock_guard<std::mutex> g(lock_);
  *frames = length();
  if (cls_) {
    // A clip's range, where its media holds fewer frames: what is there.
    QELGENERAL general{};
    // An out point of 500 over a file of 300 frames gives 300, which matters most for clips
    // inserted without an end. A file that reports 0 frames does not shorten the range.
    if (current_ && innerFileInfo(current_.get(), &general, nullptr, nullptr, nullptr) == 0 && general.frameCount)
      *frames = std::min(*frames, general.frameCount);
    return current_;
  }
  CClip* c = nullptr;
  // A timeline is described by the file of its first entry, while its length covers all entries.
  if (tcsFindClip(tcs_, 0, 0, &c, 0) == TCS_NOT_FOUND || !c) return nullptr;
  return fileFor(c->pFileName ? c->pFileName : "");
}

bool Space::idleChannels(uint32_t* video, uint32_t* audio) {
  std::lock_guard<std::mutex> g(lock_);
  // Applies only to a clip space with nothing selected, where no single file can tell the
  // channels.
  if (!cls_ || current_) return false;
  uint32_t v = 0, a = 0;
  bool any = false;
  CMasterClip clip;
  for (int r = clsGetClip(cls_, &clip, 1, 0); r == 0; r = clsGetClip(cls_, &clip, 0, 0)) {
    // Combines the masks of all clips: audio masks 3 and 12 give 15. The outputs are written only
    // if there is at least one clip.
    v |= clip.dwVideoMask;
    a |= clip.dwAudioMask;
    any = true;
  }
  if (!any) return false;
  *video = v;
  *audio = a;
  return true;
}

}  // namespace mediaio
