/*
 * Runs the picon and preview-picture calls of CQELSettings against real files in fresh temporary
 * folders. A test packs a clip id and a media name into one buffer, makes the call, then reads the
 * answer from that same buffer, because the call overwrites its input with a path or with picture
 * bytes; so a new buffer is built for nearly every call. The size argument picks the kind of
 * answer. Call logging, forced failures and the working directory belong to the whole process, so
 * the tests that change them put them back before they end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "mediaio.h"
#include "mediaio_testing.h"
#include "qelsettings.h"
#include "testsupport.h"
#include "ymos.h"

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

namespace {

// As the size argument this asks for the picon's path in the buffer and its byte count as the
// result. Size 0 gives the path and 1, and the exact byte count gives the bytes themselves.
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Plain : virtual CQELSettings {};

// A picture buffer in the clip-id layout: id in bytes 0..8, the media name from byte 9.
struct PicBuf {
  // The zero fill matters: strncpy adds no terminator to an id of 8 characters, so byte 8 ends the
  // id only because it is already zero.
  char b[8192] = {};
  PicBuf(const char* clip, const char* media) {
    strncpy(b, clip, 8);
    strcpy(b + 9, media);
  }
  // One name from byte 0 on, with no separate id; a longer path simply runs across byte 8.
  explicit PicBuf(const char* name) { strcpy(b, name); }
};

TEST(Picons, AudioFilesHaveNone) {
  Plain s;
  // The path request, the size request and a byte request must all be refused alike.
  for (uint32_t size : {0u, kNone, 100u}) {
    PicBuf buf("clip01", "/media/a.wav");
    EXPECT_EQ(s.getPiconFrame(buf.b, size, 0, false), -1);
    // The upper-case extension shows that the audio check ignores case.
    PicBuf upper("clip01", "/media/a.MP3");
    EXPECT_EQ(s.getPiconFrame(upper.b, size, 0, false), -1);
  }
}

TEST(Picons, AnExistingPiconIsServedAsPathSizeAndBytes) {
  const std::string dir = makeTempDir("picon");
  const std::string picon = dir + "/clip01.picon.jpg";
  // These 19 bytes are no real JPEG and the movie beside them is never created, so an existing
  // picon is handed out as it is, without looking for its source.
  const std::string bytes = "JPEGDATA-0123456789";
  ASSERT_TRUE(writeFile(picon, bytes));
  Plain s;
  const std::string media = dir + "/clip01.mov";
  {
    PicBuf buf("clip01", media.c_str());
    EXPECT_EQ(s.getPiconFrame(buf.b, 0, 0, false), 1);
    EXPECT_EQ(std::string(buf.b), picon);
  }
  {
    PicBuf buf("clip01", media.c_str());
    EXPECT_EQ(s.getPiconFrame(buf.b, kNone, 0, false), static_cast<int>(bytes.size()));
    EXPECT_EQ(std::string(buf.b), picon);
  }
  {
    PicBuf buf("clip01", media.c_str());
    EXPECT_EQ(s.getPiconFrame(buf.b, static_cast<uint32_t>(bytes.size()), 0, false),
              static_cast<int>(bytes.size()));
    // The bytes replace the path from the start of the buffer; the comparison gives the length
    // because picture data has no terminator to rely on.
    EXPECT_EQ(std::string(buf.b, bytes.size()), bytes);
  }
  {
    // A size that is not the file's answers the file's size, not bytes.
    PicBuf buf("clip01", media.c_str());
    EXPECT_EQ(s.getPiconFrame(buf.b, 3, 0, false), static_cast<int>(bytes.size()));
  }
}

TEST(Picons, ServedThroughValueCommands) {
  const std::string dir = makeTempDir("picon");
  const std::string bytes(300, 'p');
  ASSERT_TRUE(writeFile(dir + "/clip01.picon.jpg", bytes));
  Plain s;
  auto record = [&](uint32_t position) {
    MEDIACMD cmd;
    mediaCmdInit(&cmd, ctGetValue, 0, 1000000);
    // Position carries what getPiconFrame takes as its size: first the question for the length,
    // then the length itself to fetch the bytes.
    cmd.position = position;
    strcpy(reinterpret_cast<char*>(cmd.data), "clip01");
    strcpy(reinterpret_cast<char*>(cmd.data) + 9, (dir + "/clip01.mov").c_str());
    return cmd;
  };
  MEDIACMD ask = record(kNone);
  EXPECT_EQ(s.ValueCmd(&ask), 300);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ask.data)), dir + "/clip01.picon.jpg");
  EXPECT_EQ(ask.start, 250u);
  // Fetching answers 1 rather than the length; the length now shows in the record's size, header
  // plus 300.
  MEDIACMD take = record(300);
  EXPECT_EQ(s.ValueCmd(&take), 1);
  EXPECT_EQ(take.size, MEDIACMD_HEADER_SIZE + 300);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(take.data), 300), bytes);
}

TEST(Picons, StarNamesTheFolderDefault) {
  const std::string dir = makeTempDir("picon");
  ASSERT_TRUE(writeFile(dir + "/default.picon.jpg", "d"));
  Plain s;
  PicBuf buf((dir + "/*").c_str());
  EXPECT_EQ(s.getPiconFrame(buf.b, 0, 0, false), 1);
  EXPECT_EQ(std::string(buf.b), dir + "/default.picon.jpg");
}

TEST(Picons, APiconFileIsNeverASource) {
  const std::string dir = makeTempDir("picon");
  // The record folder is kept with its trailing slash, since file names are appended to it
  // directly.
  const std::string rec = makeTempDir("rec") + "/";
  Plain s;
  strcpy(s.m_recordDirectory, rec.c_str());
  PicBuf buf("", (dir + "/a.picon.jpg").c_str());
  EXPECT_EQ(s.getPiconFrame(buf.b, kNone, 0, false), -1);
  // Accepting such a source would make a picon of a picon, with the suffix doubled.
  EXPECT_FALSE(ymOSFileExists((dir + "/a.picon.picon.jpg").c_str()));
}

TEST(Picons, AMissingSourceCannotBeMade) {
  const std::string dir = makeTempDir("picon");
  Plain s;
  PicBuf buf("", (dir + "/missing.mov").c_str());
  // The two calls report failure differently: getPiconFrame with -1, setPiconFrame with 0.
  EXPECT_EQ(s.getPiconFrame(buf.b, kNone, 0, false), -1);
  PicBuf set("", (dir + "/missing.mov").c_str());
  EXPECT_EQ(s.setPiconFrame(set.b, 0, false), 0);
}

// A still picture made by the media-file layer, to make picons from.
std::string makeStill(const std::string& dir, const std::string& name) {
  // The preview is written under a fixed name in the working directory, so the function moves into
  // the target folder, renames the result and moves back even when creation failed. An empty
  // string means failure, which callers must check before using the path.
  char old[4096];
  if (!getcwd(old, sizeof old) || chdir(dir.c_str()) != 0) return "";
  // Two bytes for each of 64 x 32 pixels, 4096 in all.
  std::string picture(64 * 32 * 2, '\x80');
  int made = mfCreatePreviewJPEG(picture.data(), 32, 64);
  std::string path = dir + "/" + name;
  bool moved = made == 0 && rename(MF_PREVIEW_FILE, path.c_str()) == 0;
  if (chdir(old) != 0) return "";
  return moved ? path : "";
}

TEST(Picons, AMissingPiconIsMadeOnceAndServed) {
  const std::string dir = makeTempDir("picon");
  const std::string still = makeStill(dir, "movie.jpg");
  ASSERT_FALSE(still.empty());
  Plain s;
  // With the last argument true a missing picon is not created.
  PicBuf noCreate("movie", still.c_str());
  s.getPiconFrame(noCreate.b, 0, 0, true);
  EXPECT_FALSE(ymOSFileExists((dir + "/movie.picon.jpg").c_str()));

  PicBuf buf("movie", still.c_str());
  int size = s.getPiconFrame(buf.b, kNone, 0, false);
  ASSERT_GT(size, 0);
  EXPECT_EQ(std::string(buf.b), dir + "/movie.picon.jpg");
  std::string jpeg = readFile(dir + "/movie.picon.jpg");
  EXPECT_EQ(static_cast<int>(jpeg.size()), size);
  // A JPEG stream starts with these two bytes, so a real picture was written.
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
}

TEST(Picons, SetPiconFrameNamesThePiconAfterClipOrFile) {
  const std::string dir = makeTempDir("picon");
  // A picture under a movie's extension, so that the clip id may name the picon (for a
  // still's extension the sequence's common name does).
  const std::string still = makeStill(dir, "shot.mov");
  ASSERT_FALSE(still.empty());
  // An empty id falls back to the file's name, trailing blanks are cut from "take  ", and keep
  // makes the file's name win over a given id.
  struct Case {
    const char* clip;
    bool keep;
    const char* picon;
  } cases[] = {{"", false, "shot"}, {"take  ", false, "take"}, {"take", true, "shot"}};
  for (const Case& k : cases) {
    Plain s;
    PicBuf buf(k.clip, still.c_str());
    EXPECT_EQ(s.setPiconFrame(buf.b, 0, k.keep), 1) << k.clip;
    const std::string want = dir + "/" + k.picon + ".picon.jpg";
    EXPECT_EQ(std::string(buf.b), want);
    EXPECT_TRUE(ymOSFileExists(want.c_str()));
  }
}

// The targets of the picons the media-file layer was asked to make, with their answers.
std::vector<std::pair<std::string, int64_t>> piconCalls() {
  // Logging must be switched on before the calls of interest; both users read the list before they
  // switch it off again.
  std::vector<std::pair<std::string, int64_t>> out;
  for (uint32_t i = 0; i < mfTestCallCount(); ++i) {
    MF_CALL c{};
    if (mfTestCallGet(i, &c) == 0 && c.kind == MF_CALL_PICON) out.emplace_back(c.path, c.result);
  }
  return out;
}

// File permissions cannot make the first creation fail when the tests run as root.
TEST(Picons, AFailedCreationFallsBackToTheRecordFolder) {
  const std::string dir = makeTempDir("picon");
  const std::string rec = makeTempDir("rec") + "/";
  const std::string still = makeStill(dir, "shot.mov");
  ASSERT_FALSE(still.empty());
  Plain s;
  strcpy(s.m_recordDirectory, rec.c_str());
  PicBuf buf("", still.c_str());
  mfTestLogCalls(1);
  // Only the next creation fails, so the second attempt, in the record folder, goes through.
  mfTestFailCalls(MF_CALL_PICON, 1);
  EXPECT_EQ(s.setPiconFrame(buf.b, 0, false), 1);
  const auto calls = piconCalls();
  mfTestLogCalls(0);
  using Call = std::pair<std::string, int64_t>;
  EXPECT_EQ(calls, (std::vector<Call>{{dir + "/shot.picon.jpg", -1}, {rec + "shot.picon.jpg", 0}}));
  EXPECT_FALSE(ymOSFileExists((dir + "/shot.picon.jpg").c_str()));
  EXPECT_TRUE(ymOSFileExists((rec + "shot.picon.jpg").c_str()));

  // With no record folder there is nowhere to fall back to.
  Plain bare;
  PicBuf again("", still.c_str());
  mfTestFailCalls(MF_CALL_PICON, 1);
  EXPECT_EQ(bare.setPiconFrame(again.b, 0, false), 0);
  // Clears the failure count so that none can carry over into a later test.
  mfTestFailCalls(MF_CALL_PICON, 0);
}

TEST(Picons, TheSpecialClipsPiconIsTestInTheRecordFolder) {
  const std::string rec = makeTempDir("rec") + "/";
  Plain s;
  strcpy(s.m_recordDirectory, rec.c_str());
  PicBuf buf("", "::Special");
  mfTestLogCalls(1);
  s.setPiconFrame(buf.b, 0, false);
  const auto calls = piconCalls();
  mfTestLogCalls(0);
  ASSERT_FALSE(calls.empty());
  // Only the first target is checked, not whether a picture could be made from this name.
  EXPECT_EQ(calls.front().first, rec + "Test.picon.jpg");
}

// The preview picture lives in the current folder under a name with a backslash.
class PreviewJpeg : public ::testing::Test {
 protected:
  // A fresh folder guarantees that no preview picture exists when the test starts.
  void SetUp() override {
    ASSERT_NE(getcwd(m_old, sizeof m_old), nullptr);
    ASSERT_EQ(chdir(makeTempDir("preview").c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(m_old), 0); }
  char m_old[4096];
};

TEST_F(PreviewJpeg, MissingUnreadableAndPresent) {
  Plain s;
  char buf[64] = {};
  EXPECT_EQ(s.getPreviewJPEG(buf, kNone), -1);
  EXPECT_EQ(s.getPreviewJPEG(buf, 4), -1);
  ASSERT_EQ(mkdir(MF_PREVIEW_FILE, 0755), 0);  // there, but cannot be opened as a file
  EXPECT_EQ(s.getPreviewJPEG(buf, kNone), 0);
  EXPECT_EQ(s.getPreviewJPEG(buf, 4), -1);
  // The folder has to go first, or the file of the same name could not be written.
  ASSERT_EQ(rmdir(MF_PREVIEW_FILE), 0);
  ASSERT_TRUE(writeFile(MF_PREVIEW_FILE, "abcdef"));
  EXPECT_EQ(s.getPreviewJPEG(buf, kNone), 6);
  // Sizes 5 and 6 both return 6, so the result alone does not tell whether bytes were delivered;
  // only a size equal to the file's fills the buffer with them.
  EXPECT_EQ(s.getPreviewJPEG(buf, 5), 6);
  EXPECT_EQ(s.getPreviewJPEG(buf, 6), 6);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
}

}  // namespace
