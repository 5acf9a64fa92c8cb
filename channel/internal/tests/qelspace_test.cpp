// The space files: switching clip, timecode, film and edit spaces, saving them, VITC
// translation, and the record-folder wipe.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "internaltest.h"
#include "mediaio_testing.h"
#include "qelint.h"

using namespace inttest;
using orlivex::test::makeTempDir;
using orlivex::test::writeFile;

namespace {

// Points a rigged channel at clip, timecode, film and edit paths and checks both the path it
// stores and the records it sends to its media files. A test starts the media-file call log, runs
// a loader, then reads the log back through sentRecords, which narrows it to mode records for one
// handle; insertOf, clipIdOf and fileNameOf take those records apart. The records are copied out
// before the log is switched off. The wipe tests work on real temporary folders and look at the
// result through exists, which uses lstat and so reports a link itself, even when its target is
// gone.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A channel on its own clip space whose timecode space file it also owns.
class SpaceChannel : public RigChannel {
 public:
  // mfClose gets the address of m_hTcSpaceFile and so cannot reset a second copy of the handle.
  // The copy in m_hCurrentFile is cleared first, or the base destructor, which runs after this
  // body, would find a closed file there.
  ~SpaceChannel() override {
    if (m_hCurrentFile == m_hTcSpaceFile) m_hCurrentFile = nullptr;
    if (m_hTcSpaceFile) mfClose(&m_hTcSpaceFile);
  }
  // The four wrappers cast const away because the loaders take a writable char pointer. They rely
  // on the loaders just reading the path, since writing through the pointer from c_str() is
  // undefined.
  int clip(const std::string& path) { return setLoadClipSpace(const_cast<char*>(path.c_str()), 0, 0, 0); }
  int tc(const std::string& path) { return setLoadTCSpace(const_cast<char*>(path.c_str()), 0, 0, 0); }
  int film(const std::string& path) { return setLoadFilmSpace(const_cast<char*>(path.c_str()), 0, 0, 0); }
  int edit(const std::string& path) { return setLoadEditSpace(const_cast<char*>(path.c_str()), 0, 0, 0); }
};

// The mfSetMode records logged since the log started, sent to file (any file when null).
std::vector<MF_CALL> sentRecords(const void* file = nullptr) {
  // The entries are copied by value, so the result stays valid after the log is restarted or
  // switched off. An entry that mfTestCallGet does not deliver with 0 is skipped.
  std::vector<MF_CALL> out;
  for (uint32_t i = 0; i < mfTestCallCount(); ++i) {
    MF_CALL c{};
    if (mfTestCallGet(i, &c) == 0 && c.kind == MF_CALL_SETMODE && (!file || c.file == file)) out.push_back(c);
  }
  return out;
}

std::string clipIdOf(const MEDIACMD& r) {
  // One byte more than the id field, so an id that fills the whole field still has room for its
  // terminator.
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(&r, id);
  return id;
}

std::string fileNameOf(const MEDIACMD& r) {
  char name[512];
  mediaCmdGetString(&r, MEDIACMD_NAMES_OFFSET, name, sizeof name);
  return name;
}

// The Insert of clipId among the records, or a record with command 0.
MEDIACMD insertOf(const std::vector<MF_CALL>& calls, const std::string& clipId) {
  // The first match wins. FilmAndEditPaths depends on this: it switches film twice, and the Insert
  // found for "::Film" is the one with reels/default.film, not the later night.film.
  for (const MF_CALL& c : calls) {
    if (c.sent.command == ctInsert && clipIdOf(c.sent) == clipId) return c.sent;
  }
  MEDIACMD none{};
  return none;
}

}  // namespace

// One channel runs the five cases in turn, so from the second pass on a switch also has to replace
// the space opened before it. The b.LOG case shows that the extension is matched without regard to
// case, as it gets no second ".log".
TEST(Spaces, ClipSpacePathsFollowTheNamingRules) {
  SpaceChannel ch;
  const std::string media = ch.m_dir + "/media";
  // The folder has to exist before the cases run. Without it, "media" would be a missing name like
  // "new" and would open media.log instead of media/Clips.log.
  ASSERT_EQ(mkdir(media.c_str(), 0755), 0);
  struct Case {
    std::string given, opened;
  } const cases[] = {
      {media + "/", media + "/Clips.log"},
      {media, media + "/Clips.log"},
      {ch.m_dir + "/new", ch.m_dir + "/new.log"},
      {ch.m_dir + "/a.cls", ch.m_dir + "/a.cls"},
      {ch.m_dir + "/b.LOG", ch.m_dir + "/b.LOG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // Restarting the log in each pass keeps the records of the previous case out of sent.
    mfTestLogCalls(1);
    ASSERT_EQ(ch.clip(c.given), 0);
    // getLoadClipSpace is given no size, so the caller's buffer must have the full kPathRoom.
    char buffer[CQELBase::kPathRoom];
    ASSERT_EQ(ch.getLoadClipSpace(buffer), 0);
    EXPECT_EQ(std::string(buffer), c.opened);
    ASSERT_NE(ch.m_hClipSpaceFile, nullptr);
    EXPECT_EQ(ch.m_hCurrentFile, ch.m_hClipSpaceFile) << "the clip space stays the current file";
    // The new file learns the timecode type and lists the timecode space.
    const std::vector<MF_CALL> sent = sentRecords(ch.m_hClipSpaceFile);
    // The timecode type must be the very first record, which is why sent[0] is indexed below and
    // an empty list has to stop the test here. The "::VTR_TC" Insert may come anywhere in the
    // list.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].sent.command, static_cast<uint32_t>(ctSetValue));
    EXPECT_EQ(sent[0].sent.flags, 0x10140u);
    EXPECT_EQ(sent[0].sent.cmdalt, 8u);
    EXPECT_EQ(insertOf(sent, "::VTR_TC").command, static_cast<uint32_t>(ctInsert));
    mfTestLogCalls(0);
  }
}

TEST(Spaces, TimecodeSpaceOnAFolderOpensItsDefaultAndIsListedInTheClipSpace) {
  SpaceChannel ch;
  const std::string tape = ch.m_dir + "/tape";
  ASSERT_EQ(mkdir(tape.c_str(), 0755), 0);
  mfTestLogCalls(1);
  ASSERT_EQ(ch.tc(tape), 0);
  EXPECT_EQ(std::string(ch.m_tcFile), tape + "/default.edl");
  EXPECT_NE(ch.m_hTcSpaceFile, nullptr);
  // The Insert is looked for on the clip space handle, not on the timecode file just opened: the
  // clip space is where the new timecode space gets listed.
  const MEDIACMD insert = insertOf(sentRecords(ch.m_hClipSpaceFile), "::VTR_TC");
  EXPECT_EQ(insert.flags, 0x2510u);
  EXPECT_EQ(insert.speed, 1);
  EXPECT_EQ(fileNameOf(insert), tape + "/default.edl");
  mfTestLogCalls(0);

  // A missing name without a timecode-space extension gets ".edl".
  ASSERT_EQ(ch.tc(ch.m_dir + "/reel"), 0);
  EXPECT_EQ(std::string(ch.m_tcFile), ch.m_dir + "/reel.edl");
}

// Two good spaces are opened first, so that the failed switches have something to lose.
TEST(Spaces, AFailedSwitchKeepsTheOldSpaceOpenAndItsPath) {
  SpaceChannel ch;
  ASSERT_EQ(ch.clip(ch.m_dir + "/first.log"), 0);
  ASSERT_EQ(ch.tc(ch.m_dir + "/first.edl"), 0);
  // A file that is no edit list is never taken for a space.
  const std::string bad = ch.m_dir + "/notes";
  // Both names already carry accepted extensions, so the path rules leave them as they are and the
  // refusal has to come from the contents.
  writeFile(bad + ".log", "just text\n");
  writeFile(bad + ".edl", "just text\n");
  // Equal handles alone would not prove that the files are still open, so the test compares them
  // with these copies and then also asks both files for their channels.
  MFHANDLE clipBefore = ch.m_hClipSpaceFile, tcBefore = ch.m_hTcSpaceFile;

  LogWatch log;
  EXPECT_NE(ch.clip(bad + ".log"), 0);
  EXPECT_NE(ch.tc(bad + ".edl"), 0);
  EXPECT_TRUE(log.has("qelInt->setLoadClipSpace"));
  EXPECT_TRUE(log.has("qelInt->setLoadTCSpace"));
  EXPECT_EQ(std::string(ch.m_clipFile), ch.m_dir + "/first.log");
  EXPECT_EQ(std::string(ch.m_tcFile), ch.m_dir + "/first.edl");
  EXPECT_EQ(ch.m_hClipSpaceFile, clipBefore);
  EXPECT_EQ(ch.m_hTcSpaceFile, tcBefore);
  EXPECT_EQ(ch.m_hCurrentFile, clipBefore);
  // Both files still answer.
  uint32_t v = 0, a = 0, i = 0;
  EXPECT_EQ(mfChannels(ch.m_hClipSpaceFile, &v, &a, &i), 0);
  EXPECT_EQ(mfChannels(ch.m_hTcSpaceFile, &v, &a, &i), 0);
}

// The second load may give a different handle, so it is not compared with the first. What counts
// is that the current file and the clip space are the same handle afterwards and that it still
// answers.
TEST(Spaces, ReloadingTheOpenClipSpaceKeepsItCurrent) {
  SpaceChannel ch;
  const std::string path = ch.m_dir + "/same.log";
  ASSERT_EQ(ch.clip(path), 0);
  ASSERT_EQ(ch.clip(path), 0);
  EXPECT_EQ(std::string(ch.m_clipFile), path);
  ASSERT_NE(ch.m_hClipSpaceFile, nullptr);
  EXPECT_EQ(ch.m_hCurrentFile, ch.m_hClipSpaceFile);
  uint32_t v = 0, a = 0, i = 0;
  EXPECT_EQ(mfChannels(ch.m_hCurrentFile, &v, &a, &i), 0);
}

// Three outcomes are covered: v210 and a zero code list both spaces, dvsd, AVd1 and xdv7 list just
// the edit space, and avc1 lists neither.
TEST(Spaces, TheVideoCodeChoosesWhichOfFilmAndEditTheNewClipSpaceLists) {
  struct Case {
    uint32_t fourcc;
    bool film, edit;
  } const cases[] = {
      {MF_FOURCC('v', '2', '1', '0'), true, true}, {0, true, true},
      {MF_FOURCC('d', 'v', 's', 'd'), false, true}, {MF_FOURCC('A', 'V', 'd', '1'), false, true},
      {MF_FOURCC('x', 'd', 'v', '7'), false, true}, {MF_FOURCC('a', 'v', 'c', '1'), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourcc);
    SpaceChannel ch;
    // One letter of content is enough, because the clip space lists these files by path and the
    // test expects the Inserts without a valid film or edit list behind them.
    writeFile(ch.m_dir + "/reel.film", "f");
    writeFile(ch.m_dir + "/cut.edl", "e");
    // The paths go straight into the members instead of through film() and edit(), so the Inserts
    // found later can come from the clip switch alone.
    snprintf(ch.m_filmFile, sizeof ch.m_filmFile, "%s/reel.film", ch.m_dir.c_str());
    snprintf(ch.m_editFile, sizeof ch.m_editFile, "%s/cut.edl", ch.m_dir.c_str());
    // The code must be in place before clip() runs, since the choice is made during the switch.
    ch.m_hwInfo.bmi.biCompression = c.fourcc;
    mfTestLogCalls(1);
    ASSERT_EQ(ch.clip(ch.m_dir + "/next.log"), 0);
    const std::vector<MF_CALL> sent = sentRecords(ch.m_hClipSpaceFile);
    mfTestLogCalls(0);
    EXPECT_EQ(insertOf(sent, "::Film").command == ctInsert, c.film);
    EXPECT_EQ(insertOf(sent, "::Edit").command == ctInsert, c.edit);
  }
}

TEST(Spaces, FilmAndEditPaths) {
  SpaceChannel ch;
  // Recognisable paths are planted first, so that an empty path which cleared or replaced them
  // would show.
  snprintf(ch.m_filmFile, sizeof ch.m_filmFile, "%s", "/keep/film");
  snprintf(ch.m_editFile, sizeof ch.m_editFile, "%s", "/keep/edit");
  mfTestLogCalls(1);
  EXPECT_EQ(ch.film(""), 0);
  EXPECT_EQ(ch.edit(""), 0);
  EXPECT_EQ(std::string(ch.m_filmFile), "/keep/film");
  EXPECT_EQ(std::string(ch.m_editFile), "/keep/edit");
  EXPECT_TRUE(sentRecords().empty()) << "an empty path sends nothing";
  EXPECT_TRUE(ch.queuedRecords().empty());

  // Film: a folder gets "default.film", a missing name the extension "film".
  const std::string reels = ch.m_dir + "/reels";
  ASSERT_EQ(mkdir(reels.c_str(), 0755), 0);
  EXPECT_EQ(ch.film(reels), 0);
  EXPECT_EQ(std::string(ch.m_filmFile), reels + "/default.film");
  // The extension is replaced, not appended: night.mov becomes night.film, not night.mov.film.
  EXPECT_EQ(ch.film(ch.m_dir + "/night.mov"), 0);
  EXPECT_EQ(std::string(ch.m_filmFile), ch.m_dir + "/night.film");
  const std::vector<MF_CALL> sent = sentRecords(ch.m_hClipSpaceFile);
  // A switch sends a Blank for "::Film" ahead of its Insert, so the old entry goes before the new
  // one arrives. Two records are therefore the least that the checks below need.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0].sent.command, static_cast<uint32_t>(ctBlank));
  EXPECT_EQ(clipIdOf(sent[0].sent), "::Film");
  EXPECT_EQ(fileNameOf(insertOf(sent, "::Film")), reels + "/default.film");
  // Each film switch pauses on the film at frame 0.
  const std::vector<MEDIACMD> queued = ch.queuedRecords();
  ASSERT_FALSE(queued.empty());
  EXPECT_EQ(queued.front().command, static_cast<uint32_t>(ctPause));
  EXPECT_EQ(clipIdOf(queued.front()), "::Film");

  // Edit: stored and listed as given, with its slashes.
  mfTestLogCalls(1);
  // The folder "cut" is not created, yet the switch succeeds: unlike the film path, an edit path
  // is not adjusted to what is on disk.
  const std::string edit = ch.m_dir + "/cut/b.edl";
  EXPECT_EQ(ch.edit(edit), 0);
  char buffer[CQELBase::kPathRoom];
  ASSERT_EQ(ch.getLoadEditSpace(buffer), 0);
  EXPECT_EQ(std::string(buffer), edit);
  EXPECT_EQ(fileNameOf(insertOf(sentRecords(ch.m_hClipSpaceFile), "::Edit")), edit);
  mfTestLogCalls(0);
}

TEST(Spaces, FilmAndEditPathsAreStoredUnderTheTracedQueueLock) {
  SpaceChannel ch;
  // The trace switch is a global, so its old value is put back right after the call and later
  // tests run without the extra log lines.
  const uint32_t before = gdwInstrumentInt;
  gdwInstrumentInt = 1;
  LogWatch log;
  ch.edit(ch.m_dir + "/e.edl");
  gdwInstrumentInt = before;
  // The lines come in pairs, a call and its success, one pair for forbid and one for permit.
  // Finding the four of them shows that the lock was both taken and released.
  for (const char* line : {"cs-forbid-bc-call ", "cs-forbid-bc-success ", "cs-permit-bc-call ", "cs-permit-bc-success "}) {
    EXPECT_TRUE(log.has(std::string("qelsettings(")) && log.has(line)) << line;
  }
}

TEST(Spaces, SavingToDiskSendsTheSaveValueWithTheOptionalPath) {
  SpaceChannel ch;
  mfTestLogCalls(1);
  ch.setSaveClipSpaceToDisk(nullptr);
  // A non-const string, because the method takes a writable char pointer and data() supplies one
  // without a cast.
  std::string copy = ch.m_dir + "/copy.log";
  ch.setSaveClipSpaceToDisk(copy.data());
  const std::vector<MF_CALL> sent = sentRecords(ch.m_hClipSpaceFile);
  mfTestLogCalls(0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].sent.flags, 0x10000u);
  EXPECT_EQ(sent[0].sent.cmdalt, 100005u);
  // Giving a path adds the bit 0x2000 to the flags: 0x10000 becomes 0x12000.
  EXPECT_EQ(sent[1].sent.flags, 0x12000u);
  char at76[512];
  // The path sits directly behind the record header, not at the names offset that fileNameOf
  // reads, so it needs its own lookup.
  mediaCmdGetString(&sent[1].sent, MEDIACMD_HEADER_SIZE, at76, sizeof at76);
  EXPECT_EQ(std::string(at76), copy);
  EXPECT_EQ(ch.setSaveTCSpaceToDisk(nullptr), -1) << "no timecode space open";
}

TEST(Spaces, VitcToTcAnswersItsArgumentWhenTheFileDoesNotTranslate) {
  SpaceChannel ch;
  // The timecode source travels in the record's speed field and the timecode itself in position,
  // which is why speed is expected to be 2 and position 12345 below.
  ch.m_tcSource = 2;
  mfTestLogCalls(1);
  EXPECT_EQ(ch.getVitcToTc(12345), 12345);
  const std::vector<MF_CALL> sent = sentRecords(ch.m_hCurrentFile);
  mfTestLogCalls(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sent.command, static_cast<uint32_t>(ctGetValue));
  EXPECT_EQ(sent[0].sent.flags, 0x10050u);
  EXPECT_EQ(sent[0].sent.cmdalt, 1u);
  EXPECT_EQ(sent[0].sent.position, 12345u);
  EXPECT_EQ(sent[0].sent.speed, 2);
  EXPECT_EQ(ch.getSaveCurrent(), 1);
}

// ---------------------------------------------------------------------------------------
// The wipe.

namespace {

// A record folder with files, a nested folder and a link to a folder outside it.
struct RecordFolder {
  // Members are initialised in the order of their declaration, so root has to stay above rec and
  // outside, which are built from it.
  std::string root = makeTempDir("wipe");
  std::string rec = root + "/rec";
  std::string outside = root + "/outside";
  // Folders are made before the files inside them. The link is placed within the record folder but
  // leads out of it, so a wipe that followed it would delete keep.mov.
  RecordFolder() {
    mkdir(rec.c_str(), 0755);
    mkdir((rec + "/day1").c_str(), 0755);
    mkdir(outside.c_str(), 0755);
    writeFile(rec + "/take1.mov", "a");
    writeFile(rec + "/day1/take2.mov", "b");
    writeFile(outside + "/keep.mov", "c");
    symlink(outside.c_str(), (rec + "/linked").c_str());
  }
};

}  // namespace

TEST(Wipe, WrongConfirmationDoesNothing) {
  SpaceChannel ch;
  RecordFolder f;
  snprintf(ch.m_recordDirectory, sizeof ch.m_recordDirectory, "%s/", f.rec.c_str());
  const uint32_t k1 = CMediaChannel::kWipeConfirm1, k2 = CMediaChannel::kWipeConfirm2;
  // The wipe returns 0 whether it ran or not, so only the surviving files tell the two apart. The
  // last pair holds both right words in swapped order, which must not count as a confirmation.
  for (auto words : {std::pair<uint32_t, uint32_t>{0, 0}, {k1, 0}, {0, k2}, {k2, k1}}) {
    EXPECT_EQ(ch.setCleanRecordWipeDrive(words.first, words.second, 0), 0);
    EXPECT_TRUE(exists(f.rec + "/take1.mov"));
    EXPECT_TRUE(exists(f.rec + "/day1/take2.mov"));
  }
}

TEST(Wipe, TheConfirmedWipeEmptiesTheRecordFolderAndFollowsNoLink) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    SpaceChannel ch;
    // A new folder is built for each mode, because the first wipe leaves nothing for the second to
    // delete.
    RecordFolder f;
    snprintf(ch.m_recordDirectory, sizeof ch.m_recordDirectory, "%s/", f.rec.c_str());
    char cwd[4096];
    // The working directory belongs to the whole process, so the wipe has to leave it as it found
    // it.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    mfTestLogCalls(1);
    EXPECT_EQ(ch.setCleanRecordWipeDrive(CMediaChannel::kWipeConfirm1, CMediaChannel::kWipeConfirm2, mode), 0);
    const std::vector<MF_CALL> sent = sentRecords(ch.m_hClipSpaceFile);
    mfTestLogCalls(0);
    EXPECT_FALSE(exists(f.rec + "/take1.mov"));
    EXPECT_FALSE(exists(f.rec + "/day1"));
    EXPECT_FALSE(exists(f.rec + "/linked")) << "the link itself goes";
    EXPECT_TRUE(exists(f.rec)) << "the record folder stays";
    EXPECT_TRUE(exists(f.outside + "/keep.mov")) << "the link's target survives";
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_EQ(std::string(after), cwd);
    // The clip space forgets the clips.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sent.command, static_cast<uint32_t>(ctBlank));
    EXPECT_EQ(sent[0].sent.flags, 0x3010u);
    EXPECT_EQ(clipIdOf(sent[0].sent), "::Edit");
    EXPECT_EQ(sent[1].sent.speed, 1);
  }
}

TEST(Wipe, AMissingRecordFolderDoesNothing) {
  SpaceChannel ch;
  // This folder is not created. Even with the right confirmation no record may go out, so the clip
  // space does not forget its clips when nothing was wiped.
  snprintf(ch.m_recordDirectory, sizeof ch.m_recordDirectory, "%s/gone/", ch.m_dir.c_str());
  mfTestLogCalls(1);
  EXPECT_EQ(ch.setCleanRecordWipeDrive(CMediaChannel::kWipeConfirm1, CMediaChannel::kWipeConfirm2, 0), 0);
  EXPECT_TRUE(sentRecords().empty());
  mfTestLogCalls(0);
}

TEST(Wipe, RecursiveDeleteRefusesEmptyRootAndHome) {
  // The home folder is a temporary one here, with a file that must survive.
  const std::string home = makeTempDir("home");
  writeFile(home + "/precious", "p");
  const char* oldHome = getenv("HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned. From here
  // on oldHome serves only as the mark of whether HOME was set at all.
  const std::string saved = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  // The last spelling goes up and back down, as in /tmp/x/../x, and names the home folder without
  // matching HOME as text. The refusal must therefore hold for the folder a path leads to.
  for (std::string path : {std::string(), std::string("/"), home, home + "/", home + "/../" + home.substr(home.rfind('/') + 1)}) {
    SCOPED_TRACE(path);
    LogWatch log;
    RecursiveDelete(path.data());
    EXPECT_TRUE(log.has("RecursiveDelete refused"));
    EXPECT_TRUE(exists(home + "/precious"));
  }
  // A HOME that was unset is removed again rather than set to an empty string, so later tests see
  // the environment as it was.
  if (oldHome) setenv("HOME", saved.c_str(), 1);
  else unsetenv("HOME");
}
