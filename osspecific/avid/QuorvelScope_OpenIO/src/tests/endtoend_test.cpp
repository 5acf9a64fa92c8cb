// Host to plug-in to scope link to hardware layer: the test host plays into the module it
// loaded with dlopen, and the segment and the layer show what it played.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "hwboard.h"
#include "mediacmd.h"
#include "module_fixture.h"
#include "segment_view.h"

using namespace openio_test;

namespace {

struct Ycc {
  uint16_t y, cb, cr;
};
// 75% bars, BT.709 narrow range, left to right.
const Ycc kBars[8] = {{721, 512, 512}, {674, 176, 543}, {581, 589, 176}, {534, 253, 207},
                      {251, 771, 817}, {204, 435, 848}, {111, 848, 481}, {64, 512, 512}};

// Middle pixel of each bar, on an even column so its chroma belongs to it alone.
uint32_t BarCentre(uint32_t bar, uint32_t width) {
  return ((2 * bar + 1) * width / 16) & ~1u;
}

TEST_F(ModuleTest, TheSegmentHoldsWhatTheHostPlayed) {
  ASSERT_TRUE(host_.Open()) << host_.Error();
  SegmentView segment(name_);
  ASSERT_TRUE(segment.ok());

  // Time stamps and frame counts move on from frame to frame.
  std::vector<uint32_t> stamps, counts;
  for (uint64_t i = 0; i < 12; ++i) {
    ASSERT_TRUE(host_.PlayFrame(i)) << host_.Error();
    stamps.push_back(segment.Video().timeStamp);
    counts.push_back(segment.Word(scopelink::kCardFrameNumber1Offset));
  }
  ASSERT_TRUE(host_.StopPlayback()) << host_.Error();  // the segment holds still from here
  auto changes = [](const std::vector<uint32_t>& v) {
    int n = 0;
    for (size_t i = 1; i < v.size(); ++i) n += v[i] != v[i - 1];
    return n;
  };
  EXPECT_GE(changes(stamps), 3);
  EXPECT_GE(changes(counts), 3);
  EXPECT_GT(counts.back(), counts.front());

  const ScopeLinkVideoHeader& video = segment.Video();
  EXPECT_EQ(video.width, 1920u);
  EXPECT_EQ(video.height, 1080u);
  EXPECT_EQ(video.fourcc, scopelink::kFourccV210);
  EXPECT_EQ(video.interlace, scopelink::kInterlace1080And576);
  EXPECT_EQ(video.rate, 30000u);
  EXPECT_EQ(video.scale, 1001u);
  ASSERT_EQ(video.videoBytes, host_.Bars().size());
  EXPECT_EQ(std::memcmp(segment.data() + scopelink::kVideoOffset, host_.Bars().data(), host_.Bars().size()), 0);

  // The card's words: three equal frame counts and the two markers.
  const uint32_t frame = segment.Word(scopelink::kCardFrameNumber1Offset);
  EXPECT_EQ(segment.Word(scopelink::kCardFrameNumber2Offset), frame);
  EXPECT_EQ(segment.Word(scopelink::kCardFrameNumber3Offset), frame);
  EXPECT_EQ(segment.Word(scopelink::kCardMarker1Offset), scopelink::kCardMarker);
  EXPECT_EQ(segment.Word(scopelink::kCardMarker2Offset), scopelink::kCardMarker);

  // The caption run: four header bytes, then the packet from its DID on.
  EXPECT_EQ(segment.Word(scopelink::kCardAncillaryFlagOffset), scopelink::kCardAncillaryPresent);
  const std::vector<uint8_t> packet = openiohost::CaptionPacket(0);
  const uint32_t fromDid = static_cast<uint32_t>(packet.size() - 3);
  ASSERT_EQ(segment.Word(scopelink::kCardCaptionBytesOffset), 4 + fromDid);
  const uint8_t* run = segment.data() + scopelink::kCardCaptionRunOffset;
  EXPECT_EQ(std::vector<uint8_t>(run, run + 4), (std::vector<uint8_t>(4, 0x80)));
  const uint64_t index = run[4 + 5] | run[4 + 6] << 8;  // the frame index the host put in
  EXPECT_LT(index, 12u);
  const std::vector<uint8_t> played = openiohost::CaptionPacket(index);
  EXPECT_EQ(std::vector<uint8_t>(run + 4, run + 4 + fromDid), std::vector<uint8_t>(played.begin() + 3, played.end()));

  // The audio: the ramp, eight channels of 32 bits right behind the video.
  const ScopeLinkAudioHeader& audio = segment.Audio();
  EXPECT_EQ(audio.sampleRate, 48000u);
  EXPECT_EQ(audio.channels, 8u);
  ASSERT_GE(audio.samples, 1601u);
  ASSERT_EQ(audio.audioBytes, audio.samples * 8 * 4);
  std::vector<int32_t> samples(audio.samples * 8);
  std::memcpy(samples.data(), segment.data() + scopelink::kVideoOffset + video.videoBytes, audio.audioBytes);
  const uint32_t firstFrame = static_cast<uint32_t>(samples[0]) >> 8;
  for (uint32_t n = 0; n < audio.samples; ++n) {
    for (unsigned c = 0; c < 8; ++c) {
      ASSERT_EQ(samples[n * 8 + c], openiohost::RampCallbacks::RampValue(firstFrame + n, c)) << n << " " << c;
    }
  }

  // After teardown (in TearDown) the module may go and the name is gone.
}

TEST_F(ModuleTest, TheLayerShowsTheHostsBars) {
  ASSERT_TRUE(host_.Open()) << host_.Error();
  ASSERT_TRUE(host_.PlayFrame(0)) << host_.Error();
  HWBHANDLE channel = avOpen(0, 0, 0x1700, name_.c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(channel, nullptr);

  FRAME_INFO info;
  bool shown = false;
  for (uint64_t i = 1; i < 150 && !shown; ++i) {
    ASSERT_TRUE(host_.PlayFrame(i)) << host_.Error();
    std::memset(&info, 0, sizeof info);
    shown = avFrame(channel, 0, 1, &info, nullptr) >= 0 && info.width == 1920;
  }
  ASSERT_TRUE(shown) << "the layer never showed the host's frame";
  EXPECT_EQ(info.height, 1080u);

  // One whole line of sample words (Cb Y Cr Y) from the middle of the picture.
  const uint32_t lineWords = 1920 * 2;
  std::vector<uint8_t> block(MEDIACMD_HEADER_SIZE + lineWords * 2);
  auto* rec = reinterpret_cast<MEDIACMD*>(block.data());
  ASSERT_GE(block.size(), sizeof(MEDIACMD));
  mediaCmdInit(rec, ctGetValue, cmdflagCmdAlt | cmdflagMasks, 64012);
  rec->size = static_cast<uint32_t>(block.size());
  rec->infoMask = 1920;
  rec->position = 0;
  rec->start = 540;
  rec->end = 541;
  ASSERT_EQ(avSetMode(&channel, rec), 1);
  std::vector<uint16_t> words(lineWords);
  std::memcpy(words.data(), rec->data, lineWords * 2);
  for (uint32_t bar = 0; bar < 8; ++bar) {
    const uint32_t x = BarCentre(bar, 1920);
    EXPECT_EQ(words[2 * x], kBars[bar].cb) << "bar " << bar;
    EXPECT_EQ(words[2 * x + 1], kBars[bar].y) << "bar " << bar;
    EXPECT_EQ(words[2 * x + 2], kBars[bar].cr) << "bar " << bar;
  }
  avClose(&channel);
}

}  // namespace
