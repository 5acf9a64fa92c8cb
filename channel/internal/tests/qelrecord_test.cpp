// Recording as a user drives it: the driver's entry points, a clip played into the
// channel, Records into the clip space, and the files read back by libavformat alone
// and by the media-file layer.
#include <gtest/gtest.h>
#include <math.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hwboard_testing.h"
#include "internaltest.h"
#include "mediafixture.h"
#include "mediaio_testing.h"
#include "qelint.h"
#include "ymos.h"

extern char** environ;

using namespace inttest;

namespace {

constexpr unsigned kChannel = 6;
constexpr uint32_t kV210 = MF_FOURCC('v', '2', '1', '0');

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A Record of a named clip into a named file, ending at end when given.
MEDIACMD recordOf(const char* clip, const char* file, uint32_t end = MEDIACMD_NOT_GIVEN) {
  MEDIACMD r = record(ctRecord, cmdflagStrings | (end != MEDIACMD_NOT_GIVEN ? uint32_t(cmdflagEndAbs) : 0u));
  mediaCmdSetClipId(&r, clip);
  mediaCmdPutString(&r, MEDIACMD_NAMES_OFFSET, file);
  r.end = end;
  return r;
}

// An internal channel opened through the entry points on a clip space holding BARS, a
// clip the fixture made, with a record folder; the hardware's clock is stepped.
class RecordRig {
 public:
  RecordRig() {
    hwbTestReset();
    hwbTestUseSteppedClock(100000);
    dir = orlivex::test::makeTempDir("rec");
    folder = dir + "/takes";
    mkdir(folder.c_str(), 0755);
    spec.frames = 20;
    media = dir + "/bars.mov";
    written = testmedia::writeClip(media, spec);
    const std::string space = clipSpace(dir, {{"BARS", media}}, 20, 3);
    setDword("QEL\\Internal6", "Enabled", 1);
    setDword("QEL\\Internal6", "SignalFormat", 0x1120421D);  // 720 x 486 at 29.97
    setString("QEL\\Internal6", "ClipFile", space);
    setString("QEL\\Internal6", "Dir", folder + "/");
    gdwMaxIntChannels = 8;
    opened = intOpen(kChannel) == static_cast<int>(kChannel);
  }
  ~RecordRig() {
    intClose(kChannel);
    hwbTestUseRealClock();
  }
  CMediaChannel* ch() { return _pCMC[kChannel]; }
  MEDIACMD state() { return ch()->currentState(); }

  // Steps the clock a frame period at a time while the record queue has room (the saver
  // keeps up, no frame is lost) until done() or a generous deadline.
  template <typename Done>
  bool run(Done done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      HWBHANDLE hw = ch()->m_hHardware;
      const int queued = avBufsInRecQ(&hw, 1, 0x80000001u);
      if (queued < 4) hwbTestAdvanceMs(34 * (4 - std::max(queued, 0)));
      ymOSSleep(2);
    }
    return done();
  }
  // The clip's range in the clip space: start and end, or -1 when it is not listed.
  std::pair<uint32_t, uint32_t> listed(const char* clip) {
    MEDIACMD q = record(ctGetValue, cmdflagStrings | cmdflagCmdAlt);
    q.cmdalt = 95;
    mediaCmdSetClipId(&q, clip);
    if (intCmd(kChannel, &q) != 0 || q.position == MEDIACMD_NOT_GIVEN) return {MEDIACMD_NOT_GIVEN, MEDIACMD_NOT_GIVEN};
    return {q.start, q.end};
  }
  // Pauses on frame n of BARS and waits until the channel stands there.
  bool pauseOn(uint32_t n) {
    MEDIACMD p = record(ctPause, cmdflagStrings | cmdflagPosAbs, n);
    mediaCmdSetClipId(&p, "BARS");
    if (intCmd(kChannel, &p) != 0) return false;
    return run([&] {
      const MEDIACMD s = state();
      return s.command == ctPause && s.position == n;
    });
  }
  // Records take with an end of frames from where the channel stands; true once the
  // recording has ended and its clip is listed.
  bool take(const char* clip, const char* file, uint32_t frames) {
    MEDIACMD r = recordOf(clip, file, frames);
    if (intCmd(kChannel, &r) != 0) return false;
    return run([&] {
      const uint32_t c = state().command;
      return c != ctRecord && c != ctLoadFrames && listed(clip).second != MEDIACMD_NOT_GIVEN;
    });
  }

  std::string dir, folder, media, written;
  testmedia::ClipSpec spec;
  bool opened = false;
};

// What libavformat sees in a recorded file: exactly `frames` pictures, each stamped with
// its number, and the hardware's tone for exactly those frames on every channel.
void expectTake(const std::string& path, uint32_t frames, uint32_t rate, uint32_t scale) {
  MF_AVVIEW v{};
  ASSERT_EQ(mfTestAvView(path.c_str(), &v), 0) << path;
  EXPECT_EQ(v.videoPackets, frames);
  EXPECT_EQ(v.videoTag, kV210);
  uint64_t samples = 0;
  for (uint32_t n = 0; n < frames; ++n) samples += testmedia::samplesOfFrame(n, rate, scale);
  EXPECT_EQ(v.audioSamples, samples);
  ASSERT_GT(v.audioChannels, 0u);
  std::vector<uint8_t> pictures(uint64_t(v.videoBytes) * frames);
  ASSERT_EQ(mfTestAvPictures(path.c_str(), 0, frames, pictures.data(), pictures.size()), int64_t(frames));
  for (uint32_t n = 0; n < frames; ++n) {
    const uint8_t* p = pictures.data() + uint64_t(v.videoBytes) * n;
    ASSERT_EQ(testmedia::stampOf(p, v.videoBytes, kV210, int(v.width), int(v.height)), int(n)) << n;
  }
  for (uint32_t channel : {0u, v.audioChannels - 1}) {
    std::vector<int32_t> sound(samples);
    ASSERT_EQ(mfTestAvAudio(path.c_str(), channel, 0, sound.data(), samples), int64_t(samples));
    for (uint64_t s = 0; s < samples; ++s)
      ASSERT_EQ(uint32_t(sound[s]) >> (32 - v.audioBits), uint32_t(HWB_RECORD_TONE(s)) >> 8)
          << "channel " << channel << " sample " << s;
  }
}

}  // namespace

TEST(RecordEndToEnd, TakesFromAPauseAndFromACueHoldExactlyTheirFramesAndSound) {
  RecordRig rig;
  ASSERT_EQ(rig.written, "");
  ASSERT_TRUE(rig.opened);
  // The clip plays into the channel first.
  MEDIACMD play = record(ctPlay, cmdflagStrings);
  mediaCmdSetClipId(&play, "BARS");
  ASSERT_EQ(intCmd(kChannel, &play), 0);
  ASSERT_TRUE(rig.run([] { return hwbTestPlayedCount() >= 6; }));

  QELVIDEO hw{};
  HWBHANDLE h = rig.ch()->m_hHardware;
  ASSERT_EQ(avGetInfo(&h, 1, 1, &hw), 0);

  // Paused on the clip's last frame, then cued at its first.
  ASSERT_TRUE(rig.pauseOn(19));
  ASSERT_TRUE(rig.take("TAKE1", "take1.mov", 50));
  ASSERT_TRUE(rig.pauseOn(0));
  ASSERT_TRUE(rig.take("TAKE2", "take2", 30));

  EXPECT_EQ(rig.listed("TAKE1"), std::make_pair(0u, 50u));
  EXPECT_EQ(rig.listed("TAKE2"), std::make_pair(0u, 30u));
  expectTake(rig.folder + "/take1.mov", 50, hw.rate, hw.scale);
  expectTake(rig.folder + "/take2.mov", 30, hw.rate, hw.scale);

  // The media-file layer plays a take back as a clip of the space.
  MFHANDLE f = mfOpen((rig.folder + "/take2.mov").c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
  ASSERT_NE(f, nullptr);
  QELGENERAL g{};
  ASSERT_EQ(mfGetFileInfo(&f, 1, &g, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(g.frameCount, 30u);
  mfClose(&f);
}

TEST(RecordEndToEnd, BadNamesAreRefusedAndWriteNothing) {
  RecordRig rig;
  ASSERT_TRUE(rig.opened);
  ASSERT_TRUE(rig.pauseOn(3));
  struct stat before {};
  ASSERT_EQ(stat(rig.media.c_str(), &before), 0);
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"a folder that is not there", rig.dir + "/missing/x.mov"},
      {"climbing out of the record folder", "../x.mov"},
      {"climbing in the middle", "a/../x.mov"},
      {"a type the layer only reads", "x.mp4"},
      {"an unknown type", "x.unknown"},
      {"the file a clip of the space plays", rig.media},
  };
  for (const Case& c : cases) {
    LogWatch log;
    MEDIACMD r = recordOf("BAD", c.file.c_str(), 10);
    EXPECT_EQ(intCmd(kChannel, &r), -1) << c.name;
    EXPECT_TRUE(log.has("MSG(0xE8020004): qelInt->Record")) << c.name << log.text();
    EXPECT_NE(rig.state().command, static_cast<uint32_t>(ctRecord)) << c.name;
  }
  EXPECT_FALSE(exists(rig.dir + "/x.mov"));
  EXPECT_FALSE(exists(rig.folder + "/x.mp4"));
  EXPECT_FALSE(exists(rig.folder + "/x.unknown"));
  for (const char* n : {"x.mov", "a", "BAD.mov"}) EXPECT_FALSE(exists(rig.folder + "/" + n)) << n;
  struct stat after {};
  ASSERT_EQ(stat(rig.media.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // A take whose file is there already is refused as well.
  ASSERT_TRUE(rig.take("TAKE1", "take1.mov", 5));
  MEDIACMD again = recordOf("TAKE9", "take1.mov", 5);
  EXPECT_EQ(intCmd(kChannel, &again), -1);
}

TEST(RecordEndToEnd, AFailingDiskEndsTheRecordAndKeepsWhatWasWritten) {
  RecordRig rig;
  ASSERT_TRUE(rig.opened);
  ASSERT_TRUE(rig.pauseOn(0));
  LogWatch log;
  mfTestFailWriteAfter(24);  // some twelve frames with their sound, then the drive fails
  MEDIACMD r = recordOf("FULL", "full.mov", 200);
  ASSERT_EQ(intCmd(kChannel, &r), 0);
  const bool ended = rig.run([&] {
    const uint32_t c = rig.state().command;
    return c != ctRecord && c != ctLoadFrames && rig.listed("FULL").second != MEDIACMD_NOT_GIVEN;
  });
  mfTestFailWriteAfter(-1);
  ASSERT_TRUE(ended) << log.text();
  EXPECT_TRUE(log.has("Error saving record frame to disk."));
  EXPECT_TRUE(log.has("ERROR(vICmdQ): Write Frame Failed -> Abort"));
  MF_AVVIEW v{};
  ASSERT_EQ(mfTestAvView((rig.folder + "/full.mov").c_str(), &v), 0);
  EXPECT_GT(v.videoPackets, 5u);
  EXPECT_LT(v.videoPackets, 20u);
  EXPECT_EQ(rig.listed("FULL").second, v.videoPackets);
}

TEST(RecordEndToEnd, CloseEndsARecordingWithoutEndAndListsItsClip) {
  RecordRig rig;
  ASSERT_TRUE(rig.opened);
  ASSERT_TRUE(rig.pauseOn(2));
  MEDIACMD r = recordOf("OPEN", "open.mov");
  ASSERT_EQ(intCmd(kChannel, &r), 0);
  const std::string movie = rig.folder + "/open.mov";
  MF_AVVIEW v{};
  ASSERT_TRUE(rig.run([&] { return exists(movie) && mfTestAvView(movie.c_str(), &v) == 0 && v.videoPackets >= 12; }));
  ASSERT_EQ(intClose(kChannel), 0);
  ASSERT_EQ(mfTestAvView(movie.c_str(), &v), 0);
  EXPECT_GE(v.videoPackets, 12u);
  const std::string space = orlivex::test::readFile(rig.dir + "/Clips.log");
  EXPECT_NE(space.find("out=" + std::to_string(v.videoPackets) + " "), std::string::npos) << space;
  EXPECT_NE(space.find(movie), std::string::npos) << space;
}

// A recording process killed outright leaves a movie that libavformat and the layer open
// and play up to its last whole second.
TEST(RecordEndToEnd, AMovieOfARecorderKilledOutrightStillPlays) {
  const std::string dir = orlivex::test::makeTempDir("killed");
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string child = self;
  child = child.substr(0, child.find_last_of('/')) + "/qelrecord_child";
  ASSERT_TRUE(exists(child)) << child;

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "ORLIVEX_CONFIG=", 15) != 0) env.push_back(*e);
  env.push_back("ORLIVEX_CONFIG=" + dir + "/config.txt");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg = dir;
  char* argv[] = {child.data(), arg.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, envp.data()), 0);

  // A whole second of pictures on disk, then the kill.
  const std::string movie = dir + "/takes/killed.mov";
  MF_AVVIEW v{};
  for (int i = 0; i < 1200; ++i) {
    if (exists(movie) && mfTestAvView(movie.c_str(), &v) == 0 && v.videoPackets >= 31) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the recorder ended by itself: " << status;
    ymOSSleep(50);
  }
  ASSERT_GE(v.videoPackets, 31u) << "the recorder wrote no whole second in time";
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));

  ASSERT_EQ(mfTestAvView(movie.c_str(), &v), 0);
  ASSERT_GE(v.videoPackets, 31u);
  EXPECT_GT(v.audioSamples, 0u);
  MFHANDLE f = mfOpen(movie.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
  ASSERT_NE(f, nullptr);
  QELGENERAL g{};
  QELVIDEO vid{};
  ASSERT_EQ(mfGetFileInfo(&f, 1, &g, &vid, nullptr, nullptr), 0);
  ASSERT_GE(g.frameCount, 31u);
  const int64_t bytes = mfReadFrameUnc(&f, 0, 1, 1, 1, nullptr, nullptr, 0);
  ASSERT_GT(bytes, 0);
  std::vector<uint8_t> picture(static_cast<size_t>(bytes));
  testmedia::StackFrame sf;
  DFRAME* frame = sf.get(picture);
  int first = -1;
  for (uint32_t k = 0; k < 31; ++k) {
    ASSERT_EQ(mfReadFrameUnc(&f, k, 1, 1, 1, frame, nullptr, 0), 0) << k;
    // Numbered as the hardware counted them: a real-time recorder that fell behind may
    // have lost some, never reordered them.
    const int stamp = testmedia::stampOf(frame->pData, frame->qwBytes, vid.bmi.biCompression, vid.bmi.biWidth,
                                         std::abs(vid.bmi.biHeight));
    ASSERT_GT(stamp, first) << k;
    first = stamp;
  }
  mfClose(&f);
}
