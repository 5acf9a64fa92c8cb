// Export: target names, unique names and the progress report.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frameclock.h"
#include "internaltest.h"
#include "mediafixture.h"

using namespace inttest;
using orlivex::test::makeTempDir;
using orlivex::test::writeFile;

namespace {
constexpr uint32_t kAVd1 = MF_FOURCC('A', 'V', 'd', '1');
constexpr uint32_t kV210 = MF_FOURCC('v', '2', '1', '0');
}  // namespace

// An empty directory means the source's own, and an empty name becomes one built from the mark and
// camera numbers, here 3 and 7. Of a relative name only the last part without its extension is
// used, so "sub/named.avi" becomes "named.mov"; a name with a full path is taken whole. The codec
// matters for some extensions only: .rtin becomes .mxf-avid with AVd1 but .mov with v210, whereas
// .oxm stays as it is even with AVd1.
TEST(ExportNames, TargetPathsFollowTheNamingRules) {
  struct Case {
    const char* source;
    const char* directory;
    const char* name;
    uint32_t fourcc;
    const char* target;
  } const cases[] = {
      {"/media/day/clip.mov", "", "", kV210, "/media/day/Mark-3-Camera-7.mov"},
      {"/media/day/clip.mov", "/exports/", "", kV210, "/exports/Mark-3-Camera-7.mov"},
      {"/media/day/clip.mov", "", "final cut", kV210, "/media/day/final cut.mov"},
      {"/media/day/clip.mov", "", "sub/named.avi", kV210, "/media/day/named.mov"},
      {"/media/day/clip.mov", "/exports/", "/elsewhere/whole.mov", kV210, "/elsewhere/whole.mov"},
      {"/media/day/clip.rtin", "", "", kAVd1, "/media/day/Mark-3-Camera-7.mxf-avid"},
      {"/media/day/clip.RTIN", "", "", kV210, "/media/day/Mark-3-Camera-7.mov"},
      {"/media/day/clip.dnxhd", "", "", MF_FOURCC('A', 'V', '1', '0'), "/media/day/Mark-3-Camera-7.mxf-avid"},
      {"/media/day/clip.oxm", "", "", kAVd1, "/media/day/Mark-3-Camera-7.oxm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " / " + c.name);
    EXPECT_EQ(CMediaChannel::exportTargetPath(c.source, c.directory, c.name, 3, 7, c.fourcc), c.target);
  }
}

TEST(ExportNames, AnExistingTargetGetsTheNextFreeNumber) {
  const std::string dir = makeTempDir("names");
  const std::string clip = dir + "/clip.mov";
  // A free name comes back unchanged; a number is added only once the file exists.
  EXPECT_EQ(CMediaChannel::uniqueExportPath(clip), clip);
  writeFile(clip, "x");
  EXPECT_EQ(CMediaChannel::uniqueExportPath(clip), dir + "/clip-1.mov");
  writeFile(dir + "/clip-1.mov", "x");
  EXPECT_EQ(CMediaChannel::uniqueExportPath(clip), dir + "/clip-2.mov");
  // A meld name counts on after "-meld".
  writeFile(dir + "/clip-meld.mov", "x");
  EXPECT_EQ(CMediaChannel::uniqueExportPath(dir + "/clip-meld.mov"), dir + "/clip-meld-1.mov");
}

// The rate is a fraction, so 30000 over 1001 is about 29.97. Height alone does not settle the
// code: 1080 and 720 each have two, told apart by the rate.
TEST(ExportNames, DvHighDefinitionCodesFollowThePicture) {
  struct Case {
    uint32_t height, rate, scale;
    uint32_t code;
  } const cases[] = {
      {480, 30000, 1001, MF_FOURCC('d', 'v', '1', 'n')}, {576, 25, 1, MF_FOURCC('d', 'v', '1', 'p')},
      {1080, 25, 1, MF_FOURCC('d', 'v', 'h', '5')},      {1080, 30000, 1001, MF_FOURCC('d', 'v', 'h', '6')},
      {720, 50, 1, MF_FOURCC('d', 'v', 'h', 'q')},       {720, 60000, 1001, MF_FOURCC('d', 'v', 'h', 'p')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMediaChannel::exportDvCode(c.height, c.rate, c.scale), c.code) << c.height << " " << c.rate;
}

TEST(ExportProgress, ReportsFramesDoneOfTheRunningJobOrTheMeld) {
  WalkChannel ch;
  uint32_t done = 0, frames = 0, tag = 0;
  EXPECT_EQ(ch.getExportProgress(&done, &frames, &tag), 0);
  // With no job the return value is 0 and both counts are 0xFFFFFFFF, so a caller can tell this
  // from a job that has done no frames yet.
  EXPECT_EQ(done, 0xFFFFFFFFu) << "no job";
  EXPECT_EQ(frames, 0xFFFFFFFFu);

  // Frame 50 of a 200-frame job.
  ch.m_exportLength = 200;
  // Progress is kept in thousandths: 50 * 1000 / 200 = 250. The report turns it back into frames,
  // 250 * 200 / 1000 = 50. The status word comes back as the tag, and null pointers are accepted
  // for results that are not wanted.
  ch.m_exportProgress = 50 * 1000 / 200;
  ch.m_exportStatus = 9;
  EXPECT_EQ(ch.getExportProgress(&done, &frames, &tag), 250);
  EXPECT_EQ(done, 50u);
  EXPECT_EQ(frames, 200u);
  EXPECT_EQ(tag, 9u);
  EXPECT_EQ(ch.getExportProgress(nullptr, nullptr, nullptr), 250);

  // While a meld is collected its frames are reported.
  ch.m_exportTargetLength = 120;
  ch.m_exportFrame = 40;
  ch.getExportProgress(&done, &frames, nullptr);
  EXPECT_EQ(done, 40u);
  EXPECT_EQ(frames, 120u);
}

// ---------------------------------------------------------------------------------------
// The export thread, on files written here through the media layer.

namespace {

using testmedia::ClipSpec;

// A channel that exports without opening anything. Its export pauses are counted and
// one of them can hold the thread until the test lets it go; inserts are recorded.
class ExportChannel : public CMediaChannel {
 public:
  ExportChannel() {
    m_exportThreshold[1] = 0;
    m_signalFormat = 0x1120421D;
  }
  ~ExportChannel() override {
    // The release has to come first: a thread held in m_sleepMs would otherwise keep spinning
    // while m_dropExports waits for it to end.
    release();
    // The thread calls this class's overrides: it ends before they go.
    m_dropExports();
  }
  // Waits until the thread has served the queue: true when it did within the limit.
  bool waitIdle(int seconds = 120) {
    // Idle needs both no running export and an empty queue. With a poll every 10 ms, 120 seconds
    // make 12,000 rounds.
    for (int i = 0; i < seconds * 100; ++i) {
      if (!m_exportRunning.load() && d_ListCount(&m_exportQueue) == 0) return true;
      ymOSSleep(10);
    }
    return false;
  }
  // Waits until the thread sits in pause number n (1-based). A loaded machine can run the
  // thread past n before the wait starts: set holdAt before the export too.
  bool waitHeldAt(int n) {
    // Setting the same number again does no harm when the test has already done so. The wait gives
    // up after two minutes.
    holdAt = n;
    for (int i = 0; i < 12000; ++i) {
      if (held.load()) return true;
      ymOSSleep(10);
    }
    return false;
  }
  // Pauses are numbered from 1 upwards, so -1 matches none of them and frees a held thread.
  void release() { holdAt = -1; }
  int exportRange(const std::string& source, uint32_t in, uint32_t out, bool uncompressed = false,
                  bool insert = false, bool keepTc = false, bool meld = false, const std::string& name = "") {
    // The names go over as two strings in one buffer, the source and then, behind its terminator,
    // the target name. The zero fill makes the second string empty when no name is given.
    std::vector<char> text(kExportNamesRoom + 1, 0);
    snprintf(text.data(), text.size(), "%s", source.c_str());
    if (!name.empty()) snprintf(text.data() + source.size() + 1, text.size() - source.size() - 1, "%s", name.c_str());
    // The camera number 7 comes before the mark number 3 here, the reverse of exportTargetPath,
    // and the default name is still "Mark-3-Camera-7". The last argument, 42, is the tag that
    // getExportProgress reports.
    return setExportClip(in, out, 7, 3, text.data(), meld, 0, 0, insert, keepTc, uncompressed, 42);
  }
  // Keeps the insert from reaching the real queue. The vector has no lock, so a test should read
  // it only after waitIdle.
  int AddCmd(MEDIACMD* cmd) override {
    added.push_back(*cmd);
    return 0;
  }
  std::atomic<int> pauses{0};
  std::atomic<int> holdAt{-1};
  std::atomic<bool> held{false};
  std::vector<MEDIACMD> added;
  using CMediaChannel::m_dropExports;

 protected:
  int m_sleepMs(uint32_t) override {
    // Each call holds on to its own number, so it waits only while holdAt names exactly that
    // pause. Any other call returns at once, which lets exports run without real delays.
    const int n = ++pauses;
    while (n == holdAt.load()) {
      held = true;
      ymOSSleep(1);
    }
    held = false;
    return 0;
  }
};

// Frame stamps of a file's pictures, in order; empty when it does not open.
std::vector<int> stampsOf(const std::string& path, int width = 96, int height = 32) {
  std::vector<int> out;
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0, 0);
  if (!f) return out;
  QELGENERAL g{};
  mfGetFileInfo(&f, 1, &g, nullptr, nullptr, nullptr);
  // Describes the picture layout wanted in memory, so that the uncompressed reads below deliver
  // the form that stampOf is told to decode.
  QELVIDEO v{};
  v.bmi.biWidth = width;
  v.bmi.biHeight = height;
  v.bmi.biCompression = v.fourcc = testmedia::kFourcc2vuy;
  v.bmi.biBitCount = 16;
  mfSetSysInfo(&f, 1, nullptr, &v, nullptr, nullptr);
  // Two bytes a pixel plus spare room: 96 * 32 * 2 + 4096 = 10,240 bytes.
  std::vector<uint8_t> pic(static_cast<size_t>(width) * height * 2 + 4096);
  for (uint32_t n = 0; n < g.frameCount; ++n) {
    testmedia::StackFrame rec;
    DFRAME* d = rec.get(pic);
    if (mfReadFrameUnc(&f, n, 1, 1, 1, d, nullptr, 0) != MF_OK) {
      // A failed read leaves a mark in its place instead of being skipped, so later stamps keep
      // their index and a comparison with run shows where the gap is.
      out.push_back(-2);
      continue;
    }
    out.push_back(testmedia::stampOf(pic.data(), d->qwBytes, testmedia::kFourcc2vuy, width, height));
  }
  mfClose(&f);
  return out;
}

std::vector<int> run(int from, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(from + i);
  return v;
}

std::string clipIn(const std::string& dir, const std::string& name, int frames, uint32_t rate = 25,
                   uint32_t scale = 1, uint32_t firstLtc = 0) {
  ClipSpec spec;
  spec.frames = frames;
  spec.rate = rate;
  spec.scale = scale;
  spec.firstLtc = firstLtc;
  // A timecode type is set only when a first timecode is given, so a firstLtc of 0 means a clip
  // without one.
  spec.tcType = firstLtc ? 8 : 0;
  const std::string path = dir + "/" + name;
  const std::string error = testmedia::writeClip(path, spec);
  // ASSERT_EQ returns without a value and so cannot be used in a function that returns a string;
  // the path is returned even after a failure.
  EXPECT_EQ(error, "");
  return path;
}

// Pictures only, 96 x 32 at 25 frames: picture n stamped firstStamp + n, and marked for
// the effects codec when its bit is set in marks.
void writePictures(const std::string& path, uint32_t fourcc, uint32_t count, uint32_t firstStamp,
                   uint32_t marks = 0) {
  ClipSpec spec;
  spec.fourcc = fourcc;
  // No pairs means no sound, in keeping with the null audio arguments below.
  spec.pairs = 0;
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  ASSERT_NE(f, nullptr);
  QELGENERAL g{1, 25, 0, 0, 0};
  QELVIDEO v{};
  v.bmi.biSize = 40;
  v.bmi.biWidth = spec.width;
  v.bmi.biHeight = spec.height;
  v.bmi.biBitCount = 16;
  v.bmi.biCompression = v.fourcc = fourcc;
  ASSERT_EQ(mfSetFileInfo(&f, 1, &g, &v, nullptr, nullptr), MF_OK);
  for (uint32_t n = 0; n < count; ++n) {
    std::vector<uint8_t> pic = testmedia::clipPicture(spec, firstStamp + n);
    testmedia::StackFrame rec;
    DFRAME* d = rec.get(pic);
    FRAME_INFO* info = reinterpret_cast<FRAME_INFO*>(d->info);
    info->frame = n;
    // Bit n of marks belongs to picture n: 0x18 has bits 3 and 4 set, which marks the fourth and
    // fifth pictures.
    info->effects = (marks >> n) & 1;
    ASSERT_EQ(mfWriteFrameUnc(&f, 0xFFFFFFFFu, 1, 1, 1, d, nullptr, 0), MF_OK);
  }
  ASSERT_EQ(mfClose(&f), MF_OK);
}

}  // namespace

TEST(ExportThread, ExportsTheRangeAsTheRulesSetIt) {
  const std::string dir = makeTempDir("export");
  // Long enough for the furthest range below, which starts at 20 and ends at frame 320.
  const std::string oxm = clipIn(dir, "src.oxm", 340);
  struct Case {
    uint32_t in, out;
    bool uncompressed;
    // Both ends of a range are exported, so 30 to 39 gives 10 frames. Equal ends stretch the out
    // point by 90, making 10 to 100 and 91 frames; an out point below the in point becomes in plus
    // 300, making 20 to 320 and 301 frames.
    int first, count;
  } const cases[] = {
      {10, 10, false, 10, 91},   // in equals out: 90 frames on
      {10, 10, true, 10, 91},
      {20, 5, true, 20, 301},    // out below in: 300 on
      {30, 39, false, 30, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out) + (c.uncompressed ? " uncompressed" : ""));
    ExportChannel ch;
    const std::string target = dir + "/range.oxm";
    // The target of the previous case must go, or the new export would be written under a numbered
    // name.
    ymOSDeleteFile(target.c_str());
    char name[] = "range";
    ch.setExportFileName(name);
    ASSERT_EQ(ch.exportRange(oxm, c.in, c.out, c.uncompressed), 0);
    ASSERT_TRUE(ch.waitIdle());
    EXPECT_EQ(stampsOf(target), run(c.first, c.count));
    EXPECT_EQ(ch.getExportProgress(nullptr, nullptr, nullptr), 1000);
  }
}

TEST(ExportThread, AMovieExportsToAMovieWithItsSoundAndIsInsertedAsAClip) {
  const std::string dir = makeTempDir("exportmov");
  const std::string mov = clipIn(dir, "take.mov", 30);
  ExportChannel ch;
  ASSERT_EQ(ch.exportRange(mov, 5, 14, false, true), 0);
  ASSERT_TRUE(ch.waitIdle());
  const std::string target = dir + "/Mark-3-Camera-7.mov";
  EXPECT_EQ(stampsOf(target), run(5, 10));
  MFHANDLE f = mfOpen(target.c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0, 0);
  ASSERT_NE(f, nullptr);
  uint32_t video = 0, audio = 0;
  mfChannels(f, &video, &audio, nullptr);
  // Bits 0 and 1 of the mask stand for the two channels of the pair.
  EXPECT_EQ(audio, 3u) << "one pair of sound";
  mfClose(&f);

  ASSERT_EQ(ch.added.size(), 1u);
  const MEDIACMD& insert = ch.added[0];
  EXPECT_EQ(insert.command, static_cast<uint32_t>(ctInsert));
  char clip[MEDIACMD_CLIPID_LEN + 1] = {};
  mediaCmdGetClipId(&insert, clip);
  // A clip id holds eight characters, so the target's name is cut; the full path travels in the
  // string area.
  EXPECT_STREQ(clip, "Mark-3-C");
  char file[4096] = {};
  mediaCmdGetString(&insert, MEDIACMD_NAMES_OFFSET, file, sizeof file);
  EXPECT_EQ(std::string(file), target);
}

TEST(ExportThread, AnExistingTargetIsNotOverwritten) {
  const std::string dir = makeTempDir("exportnames");
  const std::string src = clipIn(dir, "source.oxm", 20);
  writeFile(dir + "/clip.oxm", "mine");
  ExportChannel ch;
  char name[] = "clip";
  ch.setExportFileName(name);
  // Each round waits for its export to finish, so the file from the first is on disk when the
  // second looks for a free name.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(ch.exportRange(src, 0, 4), 0);
    ASSERT_TRUE(ch.waitIdle());
  }
  EXPECT_EQ(orlivex::test::readFile(dir + "/clip.oxm"), "mine");
  EXPECT_EQ(stampsOf(dir + "/clip-1.oxm"), run(0, 5));
  EXPECT_EQ(stampsOf(dir + "/clip-2.oxm"), run(0, 5));
}

TEST(ExportThread, MeldSegmentsExportAsOneFileAndOnlyTheirOwnListIsDeleted) {
  const std::string dir = makeTempDir("meld");
  const std::string src = clipIn(dir, "reel.oxm", 80);
  ExportChannel ch;
  // With the meld flag a call only adds its segment to a list beside the source. The out frame is
  // not part of a segment: 0 to 10 adds 10 frames, so three calls report 30. A plain export of the
  // same numbers would write 11.
  ASSERT_EQ(ch.exportRange(src, 0, 10, false, false, false, true), 0);
  ASSERT_EQ(ch.exportRange(src, 20, 30, false, false, false, true), 0);
  ASSERT_EQ(ch.exportRange(src, 40, 50, false, false, false, true), 0);
  const std::string list = dir + "/reel-meld.edl";
  EXPECT_TRUE(ymOSFileExists(list.c_str()));
  EXPECT_FALSE(ch.m_exportRunning.load()) << "meld calls queue nothing";
  uint32_t done = 0, frames = 0;
  ch.getExportProgress(&done, &frames, nullptr);
  EXPECT_EQ(frames, 30u);

  // The call without the flag adds the last segment and starts the export of the whole list:
  // frames 0-9, 20-29, 40-49 and 60-69.
  ASSERT_EQ(ch.exportRange(src, 60, 70), 0);
  ASSERT_TRUE(ch.waitIdle());
  std::vector<int> expected = run(0, 10);
  for (int from : {20, 40, 60}) {
    const std::vector<int> more = run(from, 10);
    expected.insert(expected.end(), more.begin(), more.end());
  }
  EXPECT_EQ(stampsOf(dir + "/reel-meld.oxm"), expected);
  EXPECT_FALSE(ymOSFileExists(list.c_str())) << "the channel's own meld list goes";

  // A list of the user's exported plainly stays.
  const std::string mine = dir + "/mine.edl";
  // The list's line covers source frames 5 to 8, as its out value of 9 is not included. The export
  // then asks for list frames 0 to 3, both included, which gives the four stamps from 5 on.
  writeFile(mine, "#orlivex-edl 1\nline in=5 out=9 in2=0 out2=4 video=1 audio=0 info=0 track=4294967295 name=A file=" +
                      src + "\n");
  const std::string whole = dir + "/from-list.oxm";
  ch.setExportFileName(const_cast<char*>(whole.c_str()));
  ASSERT_EQ(ch.exportRange(mine, 0, 3, true, false, true), 0);
  ASSERT_TRUE(ch.waitIdle());
  EXPECT_TRUE(ymOSFileExists(mine.c_str()));
  EXPECT_EQ(stampsOf(whole), run(5, 4));
}

TEST(ExportThread, ProgressReportsTheFramesDoneOfTheRunningExport) {
  const std::string dir = makeTempDir("progress");
  const std::string src = clipIn(dir, "long.oxm", 210);
  ExportChannel ch;
  // Two pauses a frame: the first pause of frame 51 comes after frame 50 was written.
  ch.holdAt = 2 * 51 + 1;
  ASSERT_EQ(ch.exportRange(src, 0, 200, true), 0);
  ASSERT_TRUE(ch.waitHeldAt(2 * 51 + 1));
  uint32_t done = 0, frames = 0, tag = 0;
  EXPECT_EQ(ch.getExportProgress(&done, &frames, &tag), 250);
  EXPECT_EQ(done, 50u);
  // The length reported is out minus in, 200, although 201 frames are written in the end.
  EXPECT_EQ(frames, 200u);
  EXPECT_EQ(tag, 42u);
  ch.release();
  ASSERT_TRUE(ch.waitIdle());
  EXPECT_EQ(ch.getExportProgress(&done, &frames, &tag), 1000);
  // Once the job has ended no length is reported any more, but the return value stays at 1000.
  EXPECT_EQ(frames, 0xFFFFFFFFu);
}

TEST(ExportThread, AStoppedExportEndsAndTheNextOneRunsToTheEnd) {
  const std::string dir = makeTempDir("stop");
  const std::string src = clipIn(dir, "src.oxm", 120);
  ExportChannel ch;
  char name[] = "cut";
  ch.setExportFileName(name);
  LogWatch log;
  // At two pauses a frame this is the second pause of frame 9, early enough for the stop to cut
  // the export well before its 101 frames.
  ch.holdAt = 20;
  ASSERT_TRUE(ch.exportRange(src, 0, 100, true) == 0);
  ASSERT_TRUE(ch.waitHeldAt(20));
  // The stop waits for the export thread, which is held here, so it needs a thread of its own. The
  // short sleep lets the request arrive before the export is released.
  std::thread stopper([&] { ch.stopExportClip(); });
  ymOSSleep(20);
  ch.release();
  stopper.join();
  EXPECT_TRUE(log.has("qelThread:Export(Aborted)"));
  EXPECT_EQ(ch.getExportProgress(nullptr, nullptr, nullptr), 1000);
  // The frames written before the stop remain as a readable file, which is why the next export is
  // named "cut-1". Its full length also shows that the stop does not carry over.
  const std::vector<int> cut = stampsOf(dir + "/cut.oxm");
  EXPECT_GT(cut.size(), 0u);
  EXPECT_LT(cut.size(), 101u);

  ASSERT_EQ(ch.exportRange(src, 0, 100, true), 0);
  ASSERT_TRUE(ch.waitIdle());
  EXPECT_EQ(stampsOf(dir + "/cut-1.oxm"), run(0, 101));
}

TEST(ExportThread, AJobThatCannotOpenItsFilesEndsAndTheNextOneRuns) {
  const std::string dir = makeTempDir("badsource");
  const std::string src = clipIn(dir, "good.oxm", 12);
  const std::string junk = dir + "/junk.oxm";
  writeFile(junk, "not media");
  ExportChannel ch;
  LogWatch log;
  char bad[4096];
  snprintf(bad, sizeof bad, "%s", (dir + "/out.mxf-avid").c_str());
  ch.setExportFileName(bad);
  // All three jobs are queued without waiting. The name changes while this one may still be
  // pending, so the test relies on a job keeping the name it was queued with.
  ASSERT_EQ(ch.exportRange(src, 0, 5), 0);  // a target the layer cannot write
  char none[] = "";
  ch.setExportFileName(none);
  ASSERT_EQ(ch.exportRange(junk, 0, 5), 0);
  ASSERT_EQ(ch.exportRange(src, 0, 5), 0);
  ASSERT_TRUE(ch.waitIdle());
  EXPECT_TRUE(log.has("WARNING(qelIExport): qelThread:Export(Unable to open target)"));
  EXPECT_TRUE(log.has("qelThread:Export(Unable to open source)"));
  EXPECT_EQ(ch.getExportProgress(nullptr, nullptr, nullptr), 1000);
  EXPECT_EQ(stampsOf(dir + "/Mark-3-Camera-7.oxm"), run(0, 6));
  // A source that does not exist is refused by the call itself. The junk file exists, so it was
  // accepted with 0 and failed only in the thread.
  EXPECT_EQ(ch.exportRange(dir + "/missing.oxm", 0, 5), -1);
}

TEST(ExportThread, SoundFollowsTheFrameClockAtTwentyNineNineSeven) {
  const std::string dir = makeTempDir("ntsc");
  const std::string src = clipIn(dir, "ntsc.oxm", 40, 30000, 1001);
  ExportChannel ch;
  ASSERT_EQ(ch.exportRange(src, 3, 22, true), 0);
  ASSERT_TRUE(ch.waitIdle());
  MFHANDLE f = mfOpen((dir + "/Mark-3-Camera-7.oxm").c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0, 0);
  ASSERT_NE(f, nullptr);
  CFrameClock clock;
  clock.SetModeAudio(48000, 30000, 1001);
  // A frame lasts 48000 * 1001 / 30000 = 1601.6 samples, so lengths of 1601 and 1602 are mixed.
  // The pattern follows the source's frame numbers, so the clock has to start at 3, the in point,
  // and not at 0.
  clock.PlaceAt(3);
  std::set<uint64_t> seen;
  for (uint32_t n = 0; n < 20; ++n) {
    const uint64_t expected = clock.Step();
    seen.insert(expected);
    // With no buffers given, the read returns the sound's size in bytes. Two channels take 8 bytes
    // a sample, so 1602 samples are 12,816 bytes.
    EXPECT_EQ(mfReadFrameUnc(&f, n, 1, 3, 0, nullptr, nullptr, 0), int64_t(expected * 8)) << "frame " << n;
  }
  mfClose(&f);
  // Both lengths must have occurred; otherwise the loop would pass without having tested the
  // mixture.
  EXPECT_EQ(seen, (std::set<uint64_t>{1601, 1602}));
}

TEST(ExportThread, TheSourceTimecodeIsTakenOffUnlessKept) {
  const std::string dir = makeTempDir("rebase");
  const std::string src = clipIn(dir, "tc.mov", 30, 25, 1, 1000);
  struct Case {
    uint32_t in, out;
    bool keep;
    int first, count;
  } const cases[] = {{1010, 1015, false, 10, 6}, {10, 15, true, 10, 6}, {10, 15, false, 10, 6}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    ExportChannel ch;
    ch.m_tcType = 8;  // 25 frames, as the file's
    const std::string target = dir + "/tc" + std::to_string(n++) + ".mov";
    ch.setExportFileName(const_cast<char*>(target.c_str()));
    ASSERT_EQ(ch.exportRange(src, c.in, c.out, true, false, c.keep), 0);
    ASSERT_TRUE(ch.waitIdle());
    EXPECT_EQ(stampsOf(target), run(c.first, c.count));
  }
}

TEST(ExportThread, MarkedFramesGoThroughTheEffectsCodec) {
  const std::string dir = makeTempDir("fx");
  struct Case {
    uint32_t fourcc;
    int written;
    bool codecMade;
  } const cases[] = {{testmedia::kFourcc2vuy, 8, true}, {testmedia::kFourccV210, 6, false}};
  // With 2vuy all eight frames are written, the marked ones by way of the effects codec. With v210
  // that codec cannot be made, so the two marked frames are left out and six remain.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourcc);
    // Eight frames, the middle two marked for effects.
    const std::string src = dir + "/fx" + std::to_string(c.fourcc) + ".oxm";
    writePictures(src, c.fourcc, 8, 0, 0x18);

    ExportChannel ch;
    LogWatch log;
    const std::string target = dir + "/fxout" + std::to_string(c.fourcc) + ".oxm";
    ch.setExportFileName(const_cast<char*>(target.c_str()));
    ASSERT_EQ(ch.exportRange(src, 0, 7), 0);
    ASSERT_TRUE(ch.waitIdle());
    MFHANDLE t = mfOpen(target.c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0, 0);
    ASSERT_NE(t, nullptr);
    QELGENERAL tg{};
    mfGetFileInfo(&t, 1, &tg, nullptr, nullptr, nullptr);
    EXPECT_EQ(tg.frameCount, uint32_t(c.written));
    if (c.codecMade) {
      std::vector<uint8_t> pic(96 * 32 * 2 + 4096);
      testmedia::StackFrame rec;
      DFRAME* d = rec.get(pic);
      // Frame 3 is the first marked one. Its stamp must still be readable after the pass through
      // the codec.
      ASSERT_EQ(mfReadFrame(&t, 3, 1, 1, 1, d, nullptr, 0), MF_OK);
      EXPECT_EQ(testmedia::stampOf(pic.data(), d->qwBytes, c.fourcc, 96, 32), 3);
      EXPECT_TRUE(log.has("Close FX Codec"));
    } else {
      // One message for each marked frame: the failure is met again at the second and does not end
      // the export.
      EXPECT_EQ(log.count("Unable to create FX output codec"), 2u);
    }
    mfClose(&t);
  }
}

TEST(ExportThread, TheClockPictureIsLaidIntoUncompressedFrames) {
  const std::string dir = makeTempDir("clock");
  const std::string src = clipIn(dir, "pictures.oxm", 12);
  // The clock: frames stamped from 1000 on.
  const std::string clock = dir + "/clock.oxm";
  writePictures(clock, testmedia::kFourcc2vuy, 12, 1000);
  ExportChannel ch;
  ch.setInlayFile(const_cast<char*>(clock.c_str()));
  // The clock's stamp lines, laid over the picture's own; an area past the edges is cut.
  ch.setInlaySourceArea(0, 0, 500, 8);
  ch.setInlayDestinationArea(0, 0, 96, 8);
  ASSERT_EQ(ch.exportRange(src, 2, 5, true), 0);
  ASSERT_TRUE(ch.waitIdle());
  // The clock runs in step with the source's frame numbers: export frame 0 is source frame 2 and
  // shows clock stamp 1002. Reading 1002 and not 2 proves that the top lines were replaced.
  EXPECT_EQ(stampsOf(dir + "/Mark-3-Camera-7.oxm"), run(1002, 4));
}

TEST(ExportThread, TheProfileChoosesTheTargetKind) {
  const std::string dir = makeTempDir("profile");
  const std::string src = clipIn(dir, "src.oxm", 12);
  struct Case {
    std::string lines;
    std::string target;  // empty: the target cannot be made
  } const cases[] = {
      {"filetype=2\n", dir + "/Mark-3-Camera-7.mov"},
      {"codecid=" + std::to_string(MF_FOURCC('a', 'v', 'c', '1')) + "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string profile = dir + "/Web Export.ini";
    // The section is named after the profile file, with an underscore in place of the space. File
    // type 2 makes a .mov even though the source is an .oxm.
    writeFile(profile, "[Web_Export]\n" + c.lines);
    ExportChannel ch;
    ch.setExportProfileName(const_cast<char*>(profile.c_str()));
    LogWatch log;
    ASSERT_EQ(ch.exportRange(src, 0, 4), 0);
    ASSERT_TRUE(ch.waitIdle());
    if (c.target.empty()) {
      EXPECT_TRUE(log.has("qelThread:Export(Unable to open target)"));
    } else {
      EXPECT_EQ(stampsOf(c.target), run(0, 5));
    }
  }
}

TEST(ExportThread, ClosingTheChannelStopsItsExport) {
  const std::string dir = makeTempDir("closing");
  const std::string src = clipIn(dir, "src.oxm", 120);
  ExportChannel ch;
  LogWatch log;
  ch.holdAt = 10;
  ASSERT_EQ(ch.exportRange(src, 0, 100, true), 0);
  ASSERT_TRUE(ch.waitHeldAt(10));
  // Close has to wait for the held export thread, so it runs beside the test until the release.
  std::thread closer([&] { ch.Close(); });
  ymOSSleep(20);
  ch.release();
  closer.join();
  EXPECT_FALSE(ch.m_exportRunning.load());
  EXPECT_TRUE(log.has("qelThread:Export(Aborted)"));
  // The close must end the export by the same abort that stopExportClip logs, and not by this
  // other ending.
  EXPECT_FALSE(log.has("qelThread:Export(Terminated)"));
  // A closed channel starts no export thread.
  ASSERT_EQ(ch.exportRange(src, 0, 5), 0);
  EXPECT_FALSE(ch.m_exportRunning.load());
}
