// Host -> plug-in -> scope link -> reader: the reader gives back what the host played.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <thread>

#include "plugin_fixture.h"
#include "scopelink_reader.h"

extern char** environ;

using namespace vantry_test;
using scopelink::Reader;

namespace {

TEST(EndToEnd, TheReaderGetsTheHostsBarsAndToneBack) {
  struct Case {
    int signal;
    AssimVideoIoPixelFormat format;
    int width, height;
    uint32_t fourcc;
  } cases[] = {
      {1, kAssimPixelFormatYuv10_422, 1920, 1080, scopelink::kFourccV210},
      {4, kAssimPixelFormatRgb10_444, 4096, 2160, scopelink::kFourccR10k},
      {0, kAssimPixelFormatYuv10_422, 1280, 720, scopelink::kFourccV210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::string name = UniqueName("e2e");
    NameGuard guard{name};
    assimhost::TestHost host;
    ASSERT_TRUE(host.Load(QUORVELVANTRY_TESTBUILD_PATH, name)) << host.Error();
    ASSERT_TRUE(host.Configure(c.signal, c.format)) << host.Error();
    int width = 0, height = 0;
    ASSERT_TRUE(host.Device()->GetSignalFormatInfo(c.signal, &width, &height, nullptr, nullptr, 0));

    Reader reader(name);
    ASSERT_EQ(reader.Open(), Reader::kOK);
    for (uint64_t n = 0; n < 2; ++n) {
      assimhost::TestFrame frame;
      ASSERT_TRUE(assimhost::MakeBarsFrame(frame, width, height, c.format, n, 60));
      ASSERT_TRUE(host.Play(frame));
      ASSERT_EQ(reader.Poll(), Reader::kNewVideo | Reader::kNewAudio);
      // Asked before the comparisons below, which take longer than the no-signal bound
      // on a loaded machine under ThreadSanitizer.
      EXPECT_TRUE(reader.HasSignal());
      const scopelink::VideoFrame& v = reader.Video();
      EXPECT_EQ(static_cast<int>(v.width), c.width);
      EXPECT_EQ(static_cast<int>(v.height), c.height);
      EXPECT_EQ(v.fourcc, c.fourcc);
      EXPECT_TRUE(v.bytes == frame.video) << "pixel values differ";
      const scopelink::AudioBlock& a = reader.Audio();
      EXPECT_EQ(a.sampleRate, 48000u);
      EXPECT_EQ(a.channels, 2u);
      EXPECT_EQ(a.bitsPerSample, 32u);
      EXPECT_EQ(a.samples, 800u);
      EXPECT_TRUE(a.bytes == frame.audio) << "audio differs";
    }
    host.Unload();
    EXPECT_EQ(reader.Poll(), Reader::kNothingNew);
    EXPECT_FALSE(reader.HasSignal());
    EXPECT_FALSE(NameExists(name));
  }
}

// Starts the test host program playing 1080 v210 bars into the named segment.
pid_t SpawnTestHost(const std::string& name, int frames) {
  std::vector<std::string> args = {
      ASSIM_TESTHOST_PATH, QUORVELVANTRY_TESTBUILD_PATH, "--segment", name, "--signal", "1", "--format", "2",
      "--frames",          std::to_string(frames),       "--fps",     "60"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Kills the program if the test ends before it did.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Exit status of a normal end, -1 otherwise.
  int Wait() {
    int status = 0;
    pid_t p = waitpid(pid, &status, 0);
    pid = -1;
    return p > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    kill(pid, SIGKILL);
    Wait();
  }
};

// Polls until `want` distinct video frames came in or the time is up; every frame must be
// the 1080 bars. Returns the number of distinct frames.
size_t ReadFrames(Reader& reader, size_t want, bool* allMatched, bool* audioSeen) {
  static const auto expected = assimhost::MakeBarsV210(1920, 1080);
  std::set<uint32_t> stamps;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && stamps.size() < want) {
    if (!reader.IsOpen() && reader.Open() != Reader::kOK) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    unsigned what = reader.Poll();
    if (what & Reader::kNewVideo) {
      stamps.insert(reader.Video().timeStamp);
      const scopelink::VideoFrame& v = reader.Video();
      *allMatched = *allMatched && v.width == 1920 && v.height == 1080 &&
                    v.fourcc == scopelink::kFourccV210 && v.bytes == expected;
    }
    if ((what & Reader::kNewAudio) && reader.Audio().bytes.size() == 800u * 8) *audioSeen = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return stamps.size();
}

// The test host program in its own process, as a real host would run.
TEST(EndToEnd, TheTestHostProgramPlaysIntoTheSegmentOfAnotherProcess) {
  std::string name = UniqueName("prog");
  NameGuard guard{name};
  Child host{SpawnTestHost(name, 180)};
  ASSERT_GT(host.pid, 0);

  Reader reader(name);
  bool matched = true, audioSeen = false;
  EXPECT_GE(ReadFrames(reader, 3, &matched, &audioSeen), 3u);
  EXPECT_TRUE(matched) << "a frame came back with other size or pixel values";
  EXPECT_TRUE(audioSeen);
  EXPECT_EQ(host.Wait(), 0);
  EXPECT_FALSE(NameExists(name));
}

TEST(EndToEnd, AKilledWriterMeansNoSignalUntilTheNextWriterReplacesItsSegment) {
  std::string name = UniqueName("killed");
  NameGuard guard{name};
  Child first{SpawnTestHost(name, 100000)};
  ASSERT_GT(first.pid, 0);
  Reader reader(name, 200);
  bool matched = true, audioSeen = false;
  EXPECT_GE(ReadFrames(reader, 2, &matched, &audioSeen), 2u);
  first.Kill();

  EXPECT_TRUE(NameExists(name)) << "a killed writer leaves its segment";
  reader.Poll();  // whatever it wrote last still counts as a frame
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  reader.Poll();
  EXPECT_FALSE(reader.HasSignal());

  Child second{SpawnTestHost(name, 120)};
  ASSERT_GT(second.pid, 0);
  EXPECT_GE(ReadFrames(reader, 2, &matched, &audioSeen), 2u);
  EXPECT_TRUE(reader.HasSignal());
  EXPECT_TRUE(matched);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_FALSE(NameExists(name));
}

}  // namespace
