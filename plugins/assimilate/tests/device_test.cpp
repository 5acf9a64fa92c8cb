/*
 * Drives the test build of the plug-in through the host helper and compares what its device
 * answers with literal tables. The EntryPoints tests load a host of their own, because they watch
 * the iterator and the segment name come and go. The PluginTest cases get a loaded device in dev_
 * on a segment name of their own, and the fixture checks after each that the name is gone. Device
 * state carries over between calls within a test, so configuration steps build on one another.
 * Output variables mostly start with values the device should not answer, which shows whether a
 * call wrote them.
 */
#include <cstring>
#include <string>

#include "plugin_fixture.h"
#include "scopelink_reader.h"

using namespace vantry_test;

namespace {

TEST(EntryPoints, OneIteratorAndSegmentLiveFromFirstRequestToRelease) {
  std::string name = UniqueName("entry");
  assimhost::TestHost host;
  ASSERT_TRUE(host.Load(QUORVELVANTRY_TESTBUILD_PATH, name)) << host.Error();

  // Has to come before the first GetIterator(1): the refused request must leave no segment, and
  // after a granted one the name exists anyway.
  EXPECT_EQ(host.GetIterator(2), nullptr);
  EXPECT_FALSE(NameExists(name));

  AssimVideoIoDeviceIterator* it = host.GetIterator(1);
  ASSERT_NE(it, nullptr);
  // A repeated request returns the same pointer, so one release further down is enough to remove
  // the segment.
  EXPECT_EQ(host.GetIterator(1), it);
  EXPECT_TRUE(NameExists(name));
  EXPECT_FALSE(it->DriverUpdateNeeded());
  EXPECT_EQ(it->GetNumDevices(), 1);
  // Index 0 is the one valid device; the neighbours on both sides, 1 and -1, answer null.
  EXPECT_NE(it->GetDevice(0), nullptr);
  EXPECT_EQ(it->GetDevice(1), nullptr);
  EXPECT_EQ(it->GetDevice(-1), nullptr);

  assimhost::TestFrame frame;
  ASSERT_TRUE(assimhost::MakeBarsFrame(frame, 12, 2, kAssimPixelFormatYuv10_422, 0, 60));
  ASSERT_TRUE(host.Play(frame));

  host.ReleaseIterator();
  EXPECT_FALSE(NameExists(name));

  // A new request after a release builds everything again, on a fresh segment.
  ASSERT_NE(host.GetIterator(1), nullptr);
  scopelink::Reader reader(name);
  ASSERT_EQ(reader.Open(), scopelink::Reader::kOK);
  // A frame was played before the release, yet the reader finds nothing new: its stamps did not
  // survive into this segment.
  EXPECT_EQ(reader.Poll(), scopelink::Reader::kNothingNew);
  // No ReleaseIterator comes first here, so this checks that unloading alone also takes the name
  // away.
  host.Unload();
  EXPECT_FALSE(NameExists(name));
}

TEST(EntryPoints, ADeviceWithoutSegmentStillAnswersAndAcceptsFrames) {
  std::string name = UniqueName("noseg") + std::string(300, 'x');  // longer than a name may be
  assimhost::TestHost host;
  ASSERT_TRUE(host.Load(QUORVELVANTRY_TESTBUILD_PATH, name)) << host.Error();
  AssimVideoIoDevice* dev = host.Device();
  ASSERT_NE(dev, nullptr);
  EXPECT_STREQ(dev->GetDisplayName(), "Quorvel Vantry");
  // Configure and Play succeed with no segment behind them, so true from Play does not prove that
  // a reader can get the frame.
  ASSERT_TRUE(host.Configure(1, kAssimPixelFormatYuv10_422)) << host.Error();
  assimhost::TestFrame frame;
  ASSERT_TRUE(assimhost::MakeBarsFrame(frame, 12, 2, kAssimPixelFormatYuv10_422, 0, 60));
  EXPECT_TRUE(host.Play(frame));
}

TEST_F(PluginTest, NamesTheDevice) {
  EXPECT_STREQ(dev_->GetDisplayName(), "Quorvel Vantry");
  EXPECT_STREQ(dev_->GetUniqueId(), "QuorvelScopeLink01");
  char text[32];
  ASSERT_TRUE(dev_->GetDriverString(text, sizeof text));
  EXPECT_STREQ(text, "Quorvel Vantry");
  EXPECT_FALSE(dev_->DriverUpdateNeeded());
}

TEST_F(PluginTest, OffersTheSignalFormatTable) {
  struct Row {
    int width, height;
    const char* name;
  } rows[] = {{1280, 720, "HD 720"},
              {1920, 1080, "HD 1080"},
              {2048, 1080, "2K 1080"},
              {3840, 2160, "UHD 2160"},
              {4096, 2160, "4K 2160"}};
  // A null record is allowed: the count is answered without a record to put a default in.
  EXPECT_EQ(dev_->GetNumSignalFormats(nullptr), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // A signal format's value equals its index, which is why i can be passed straight to
    // GetSignalFormatInfo.
    EXPECT_EQ(dev_->GetSignalFormat(i), i);
    int w = 0, h = 0;
    // Starts at -1 because the expected rate is 0.0; a start of 0 would hide a call that never
    // wrote it.
    double rate = -1;
    char name[32];
    ASSERT_TRUE(dev_->GetSignalFormatInfo(i, &w, &h, &rate, name, sizeof name));
    EXPECT_EQ(w, rows[i].width);
    EXPECT_EQ(h, rows[i].height);
    EXPECT_EQ(rate, 0.0);
    EXPECT_STREQ(name, rows[i].name);
  }
  // The values just outside the table at either end. A refused query must leave each output as it
  // was, hence the 7s and "keep".
  for (int bad : {-1, 5}) {
    EXPECT_EQ(dev_->GetSignalFormat(bad), -1);
    int w = 7, h = 7;
    double rate = 7;
    char name[8] = "keep";
    EXPECT_FALSE(dev_->GetSignalFormatInfo(bad, &w, &h, &rate, name, sizeof name));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(rate, 7);
    EXPECT_STREQ(name, "keep");
  }
}

TEST_F(PluginTest, OffersTheDataFormatTable) {
  EXPECT_EQ(dev_->GetNumDataFormats(nullptr), 4);
  // Here the index is not the format value. The queries below take the value, and of those tried
  // 1, 2, 3 and 6 are offered while 4 and 5 between them are not.
  const AssimVideoIoPixelFormat order[] = {kAssimPixelFormatYuv8_422, kAssimPixelFormatRgb8_444,
                                           kAssimPixelFormatYuv10_422, kAssimPixelFormatRgb10_444};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dev_->GetDataFormat(i), order[i]) << i;
  // Past the ends this list answers kAssimPixelFormatNone, where the signal format list answers
  // -1.
  EXPECT_EQ(dev_->GetDataFormat(4), kAssimPixelFormatNone);
  EXPECT_EQ(dev_->GetDataFormat(-1), kAssimPixelFormatNone);

  struct Case {
    int format;
    const char* name;  // null: not offered
  } cases[] = {{1, "YUV 8/422"}, {2, "YUV 10/422"}, {3, "RGB 8/444"}, {6, "RGB 10/444"},
               {0, nullptr},     {4, nullptr},      {5, nullptr},     {-1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    char name[32] = "keep";
    // The return value must be true exactly for the rows with a name; for the others the buffer
    // still reads "keep".
    EXPECT_EQ(dev_->GetDataFormatInfo(static_cast<AssimVideoIoPixelFormat>(c.format), name, sizeof name),
              c.name != nullptr);
    EXPECT_STREQ(name, c.name ? c.name : "keep");
  }
}

TEST_F(PluginTest, NameCopiesNeverPassTheCallersLength) {
  // The length counts the terminator: 4 leaves three characters of "HD 1080" plus a zero, and 8
  // holds all seven plus a zero. With 12 the remaining bytes are zeroed too, and with 0 nothing is
  // written.
  struct Case {
    const char* what;
    unsigned long length;
    const char* expect;  // buffer contents up to the first guard byte
  } cases[] = {
      {"nothing for length 0", 0, ""}, {"only the terminator", 1, "\0"},           {"cut", 4, "HD \0"},
      {"just fits", 8, "HD 1080\0"},   {"room to spare", 12, "HD 1080\0\0\0\0\0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // The size and rate pointers may be null when just the name is wanted.
    ASSERT_TRUE(dev_->GetSignalFormatInfo(1, nullptr, nullptr, nullptr, buf, c.length));
    // Compares by explicit length, since a C string comparison would stop at the first zero and
    // miss the padding behind it.
    EXPECT_EQ(std::string(buf, c.length), std::string(c.expect, c.length));
    // The longest length is 12 and the buffer has 16 bytes, so the guard byte is inside it for
    // each row.
    EXPECT_EQ(buf[c.length], '#');
  }
  char buf[6];
  std::memset(buf, '#', sizeof buf);
  // Claims 5 of the 6 bytes: "YUV " and its terminator fill those, and the sixth must still be the
  // guard.
  ASSERT_TRUE(dev_->GetDataFormatInfo(kAssimPixelFormatYuv10_422, buf, 5));
  EXPECT_EQ(std::string(buf, 6), std::string("YUV \0#", 6));
  ASSERT_TRUE(dev_->GetDriverString(buf, 6));
  EXPECT_STREQ(buf, "Quorv");
}

TEST_F(PluginTest, CountQueriesChooseDefaultsOnlyWhereNothingIsChosen) {
  assim_video_io_config_s rec{};
  rec.signalFormat = -1;
  rec.pixelFormat = -1;
  // The count queries also write to the record: a field of -1 means nothing is chosen and is
  // replaced by the default, signal format 1 (HD 1080) or pixel format 2 (YUV 10/422).
  dev_->GetNumSignalFormats(&rec);
  dev_->GetNumDataFormats(&rec);
  EXPECT_EQ(rec.signalFormat, 1);
  EXPECT_EQ(rec.pixelFormat, 2);

  rec.signalFormat = 3;
  rec.pixelFormat = 6;
  dev_->GetNumSignalFormats(&rec);
  dev_->GetNumDataFormats(&rec);
  EXPECT_EQ(rec.signalFormat, 3);
  EXPECT_EQ(rec.pixelFormat, 6);
}

TEST_F(PluginTest, AnswersChannelZeroOnly) {
  EXPECT_EQ(dev_->GetNumChannels(nullptr), 1);
  unsigned flags = 0;
  EXPECT_TRUE(dev_->GetChannelFlags(0, &flags));
  EXPECT_EQ(flags, 2u);
  // 9 differs from the 2 that channel 0 answers, so a refused call that wrote its flags would
  // show.
  flags = 9;
  EXPECT_FALSE(dev_->GetChannelFlags(1, &flags));
  EXPECT_EQ(flags, 9u);
  int w = 0;
  EXPECT_FALSE(dev_->GetOutputInfo(1, &w, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(w, 0);
  EXPECT_FALSE(dev_->SetAudioOutputFormat(1, 44100, 16, 1));
  EXPECT_FALSE(dev_->GetAudioOutputFormat(1, nullptr, nullptr, nullptr, nullptr));
}

struct Output {
  int width, height, format, word;
};

// Reads channel 0's output as plain numbers that the tables can state. The rate starts at -1 and
// the flag at true, the opposite of what is expected, so a value left unwritten fails. The checks
// do not stop the test; after a failed query the fields may still be zero.
Output OutputOf(AssimVideoIoDevice* dev) {
  Output o{};
  double rate = -1;
  bool flag = true;
  AssimVideoIoPixelFormat fmt{};
  EXPECT_TRUE(dev->GetOutputInfo(0, &o.width, &o.height, &rate, &fmt, &o.word, &flag));
  EXPECT_EQ(rate, 0.0);
  EXPECT_FALSE(flag);
  o.format = fmt;
  return o;
}

TEST_F(PluginTest, ConfigureDeviceSetsTheReportedOutput) {
  // Before any ConfigureDevice call the output is already 1920 x 1080 in format 2 with word 3.
  Output o = OutputOf(dev_);
  EXPECT_EQ(o.width, 1920);
  EXPECT_EQ(o.height, 1080);
  EXPECT_EQ(o.format, 2);
  EXPECT_EQ(o.word, 3);

  // The steps run in order on one device, so each expectation includes what earlier steps left.
  // The ignored records repeat the 2K values; signal 7 is outside the table, so 2048 x 1080 stays
  // while format 1 and word 4 are taken over.
  struct Step {
    const char* what;
    bool record;
    uint8_t configured;
    int signal, format, word, count;
    uint8_t enabled;
    Output expect;
  } steps[] = {
      {"2K", true, 1, 2, 6, 9, 1, 1, {2048, 1080, 6, 9}},
      {"zero count keeps everything", true, 1, 0, 1, 1, 0, 1, {2048, 1080, 6, 9}},
      {"flag at 36 clear keeps everything", true, 1, 4, 1, 1, 1, 0, {2048, 1080, 6, 9}},
      {"no configuration", true, 0, 4, 1, 1, 1, 1, {2048, 1080, 6, 9}},
      {"null record", false, 0, 0, 0, 0, 0, 0, {2048, 1080, 6, 9}},
      {"unknown signal keeps the size", true, 1, 7, 1, 4, 2, 1, {2048, 1080, 1, 4}},
      {"720", true, 1, 0, 2, 3, 1, 1, {1280, 720, 2, 3}},
      {"1080", true, 1, 1, 2, 3, 1, 1, {1920, 1080, 2, 3}},
      {"UHD", true, 1, 3, 6, 3, 1, 1, {3840, 2160, 6, 3}},
      {"4K", true, 1, 4, 2, 3, 1, 1, {4096, 2160, 2, 3}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    assim_video_io_config_s rec{};
    rec.configured = s.configured;
    rec.signalFormat = s.signal;
    rec.pixelFormat = s.format;
    rec.outputWord = s.word;
    rec.channelCount = s.count;
    rec.enabled = s.enabled;
    // True is expected for ignored and null records as well, so the result does not tell whether
    // the output changed; the query below does.
    EXPECT_TRUE(dev_->ConfigureDevice(s.record ? &rec : nullptr));
    ASSERT_TRUE(dev_->ReleaseDevice());  // the record goes out of scope; the output stays
    Output got = OutputOf(dev_);
    EXPECT_EQ(got.width, s.expect.width);
    EXPECT_EQ(got.height, s.expect.height);
    EXPECT_EQ(got.format, s.expect.format);
    EXPECT_EQ(got.word, s.expect.word);
  }
}

TEST_F(PluginTest, KeepsTheAudioOutputFormat) {
  int a = 0, b = 0, c = 0;
  // Starts at 99 so that the expected 0 must have been written by the call.
  unsigned d = 99;
  ASSERT_TRUE(dev_->GetAudioOutputFormat(0, &a, &b, &c, &d));
  EXPECT_EQ(a, 48000);
  EXPECT_EQ(b, 32);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 0u);
  ASSERT_TRUE(dev_->SetAudioOutputFormat(0, 44100, 24, 5));
  ASSERT_TRUE(dev_->GetAudioOutputFormat(0, &a, &b, &c, &d));
  EXPECT_EQ(a, 44100);
  EXPECT_EQ(b, 24);
  EXPECT_EQ(c, 5);
  EXPECT_EQ(dev_->GetOutputAudioFramesPerVideoFrame(0), 0);
}

}  // namespace
