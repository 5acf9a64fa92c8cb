// Space files: a clip space or a timecode space of the clip layer behind a media-file
// handle, kept on disk as an edit list. Reads through the handle come from the media
// file of the clip in play (clip space) or of the event under the frame (timecode
// space); an edit list opened for reading is a timecode space that nothing changes.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "clip.h"
#include "mediacmd.h"
#include "mediaio.h"

struct MFFILE;

namespace mediaio {

// Mode low bytes of mfOpen that open space files.
constexpr uint32_t kModeClipSpace = 9;
constexpr uint32_t kModeTimecodeSpace = 8;

// Value ids the spaces answer.
constexpr uint32_t kValTcSource = 7;
constexpr uint32_t kValTcType = 8;
constexpr uint32_t kValClipInfo = 95;
constexpr uint32_t kValMetadata = 150;
constexpr uint32_t kMetaTcStart = 0x1001;
constexpr uint32_t kValSpaceChanged = 65540;
constexpr uint32_t kValSaveClipSpace = 100005;
constexpr uint32_t kValSaveTcSpace = 100006;

// Services of the file layer the spaces use (mediaio.cpp).
// Opens a media file for reading for a space's own use: not listed for mfCloseAll and
// not reachable through a handle. Null when it cannot be opened.
std::shared_ptr<MFFILE> openInner(const std::string& path);
// mfSetMode and mfGetFileInfo on such a file.
int innerSetMode(MFFILE* f, MEDIACMD* cmd);
int innerFileInfo(MFFILE* f, QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio, QELTCINFO* tc);

// True when the file at path begins as an edit list.
bool isEditList(const std::string& path);

// What a space was told about the frames a record will hand it (mfSetFileInfo and
// mfSetSysInfo on the space's handle), for the file the next Record makes.
struct RecordInfo {
  QELGENERAL general{};
  QELVIDEO video{}, sysVideo{};
  QELAUDIO audio{}, sysAudio{};
  bool haveGeneral = false, haveVideo = false, haveAudio = false, haveSysVideo = false, haveSysAudio = false;
};

// Creates the file of a record: a new file only (never one that is there), of the type
// its extension names, described as info says with video only when the video mask holds
// a channel and as many audio channels as the audio mask reaches. Null when it cannot be
// made. Not listed for mfCloseAll and not reachable through a handle.
std::shared_ptr<MFFILE> createRecordFile(const std::string& path, const RecordInfo& info, uint32_t videoMask,
                                         uint32_t audioMask);
// Finishes such a file (what is held written, the index too): 0 or the first write
// failure; *frames gets the pictures (or, without pictures, the sound frames) it holds.
int finishRecordFile(MFFILE* f, uint32_t* frames);

class Space {
 public:
  enum Kind { Clips, Timecode };
  // The space kept at path: loaded when the file exists (it must be an edit list), else
  // empty when writable (the file is made when it is saved). Null on failure.
  static std::unique_ptr<Space> open(const std::string& path, Kind kind, bool writable);
  ~Space();  // saves a changed writable space
  Space(const Space&) = delete;
  Space& operator=(const Space&) = delete;

  int setMode(MEDIACMD* cmd);
  // The file and its frame that a read of frame comes from; null when nothing lies there.
  std::shared_ptr<MFFILE> target(uint32_t frame, bool video, uint32_t channels, uint32_t* mapped);
  // The file that describes the space (the clip in play, else the first event), and the
  // frames the space holds (0 when not known).
  std::shared_ptr<MFFILE> describer(uint32_t* frames);
  // The channels the clips of a clip space hold between them while none plays; false
  // when a clip plays, the space holds no clip or it is not a clip space.
  bool idleChannels(uint32_t* video, uint32_t* audio);

  // Recording: a Record naming a file makes it (see createRecordFile) and frames written
  // through the space's handle go to it; a Stop or RecStop, the space's close and
  // another Record close it and put its clip into the space (a clip space lists it under
  // the record's clip id, a timecode space lays it down at the record's start).
  // The file being recorded, or null.
  std::shared_ptr<MFFILE> recordTarget();
  // Keeps a description for the next record file (and the open one before its first frame).
  int keepRecordInfo(uint32_t mask, const QELGENERAL* general, const QELVIDEO* video, const QELAUDIO* audio,
                     bool sys);
  bool writable() const { return writable_; }

 private:
  Space(const std::string& path, Kind kind, bool writable);
  bool load();
  int save(const std::string& path);
  std::shared_ptr<MFFILE> fileFor(const std::string& path);
  int insert(MEDIACMD* cmd);
  int select(MEDIACMD* cmd);
  int getValue(MEDIACMD* cmd);
  int setValue(MEDIACMD* cmd);
  int clipTcStart(MEDIACMD* cmd);
  uint32_t length();
  void forgetCurrentIf(const char* id);
  void markChanged();
  int startRecord(MEDIACMD* cmd);
  // Closes the record file and lists what it holds; id names the clip when not empty.
  void endRecord(const std::string& id);
  bool playsFile(const std::string& path);

  struct Kept {
    uint32_t position, start, end;
  };

  std::mutex lock_;
  const std::string path_;
  const Kind kind_;
  const bool writable_;
  CLSHANDLE cls_ = nullptr;
  TCSHANDLE tcs_ = nullptr;
  bool dirty_ = false;
  uint64_t changes_ = 0, askedChanges_ = 0;  // value 65540: changed since last asked
  std::map<std::string, std::shared_ptr<MFFILE>> files_;  // media files by path
  std::shared_ptr<MFFILE> current_;                       // the clip in play (clip space)
  std::string currentId_;
  std::map<uint32_t, Kept> values_;
  RecordInfo recordInfo_;
  std::shared_ptr<MFFILE> record_;
  std::string recordPath_, recordId_;
  uint32_t recordAt_ = 0, recordVideo_ = 0, recordAudio_ = 0;
};

}  // namespace mediaio
