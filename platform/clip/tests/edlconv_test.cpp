/*
 * Takes edit lists through a full round trip: clips go from a store or a line writer into a file
 * and are read back line by line. The first tests write a clip space and a timeline, load the file
 * into a new space and compare. The others cover how a list is opened and created, writes that
 * must fail, and lines appended to a new list. Each test works in a temporary directory of its
 * own, and a list is closed before its file is opened again.
 */
#include "clip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport.h"

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

namespace {

// Reads a list to its end. A list that does not open gives no lines, so a caller sees the failure
// as a wrong count. File names are copied out at each step, so the tests need not rely on the text
// pointers kept in the returned lines.
std::vector<EDLLINE> readAll(const std::string& path, EDLLIST* header, std::vector<std::string>* files) {
  std::vector<EDLLINE> lines;
  EDLHANDLE list = edlOpen(path.c_str(), 0xC0000000, 0, header);
  if (!list) return lines;
  EDLLINE line;
  // Zeroed once before the first read, then passed to each later read with what the last one left
  // in it.
  std::memset(&line, 0, sizeof line);
  while (edlReadLine(list, &line) == 0) {
    lines.push_back(line);
    files->push_back(line.clip.pFileName ? line.clip.pFileName : "");
  }
  edlClose(list);
  return lines;
}

TEST(EdlConv, AClipSpaceWrittenReadsBack) {
  std::string path = makeTempDir("edl") + "/Clips.log";
  CLSHANDLE space = clsOpen(0, 5, path.c_str());
  CMasterClip m;
  m.SetClipName("CLIP0001");
  m.SetName("/media/clip one%20=.mov");  // blanks, percent and equals survive
  m.SetComment("first take");
  m.SetReel("R1");
  m.dwInPoint = 10;
  m.dwOutPoint = 60;
  m.dwWord4 = 50;
  m.dwVideoMask = 1;
  m.dwAudioMask = 3;
  m.dwStart = 1000;
  m.dwLength = 50;
  // A negative 64-bit value, to check that the sign survives the file.
  m.llCreationTime = -1;
  ASSERT_EQ(clsAddClip(space, &m), 0);
  // The same object is changed and added again, which works because the store made its own copy of
  // the first clip.
  m.SetClipName("CLIP0002");
  m.SetName("/media/b.mov");
  // The second clip has no comment, so the file also holds a line with a text left out.
  m.SetComment(nullptr);
  ASSERT_EQ(clsAddClip(space, &m), 0);

  EDLLIST header;
  edlInitEdlListStruct(&header);
  header.qwKind = EDL_KIND_CLIPS;
  header.dwTcType = header.dwTcType2 = 2;
  header.dwFps100 = 3000;
  header.dwFormat = 7;
  ASSERT_EQ(clsWriteEdl(space, nullptr, 0, &header), 0);  // to the space's own file
  clsClose(space);

  EDLLIST back;
  // Filled with 0xFF so that a header field the reader does not set cannot pass for a match in the
  // byte comparison below.
  std::memset(&back, 0xFF, sizeof back);
  std::vector<std::string> files;
  std::vector<EDLLINE> lines = readAll(path, &back, &files);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::memcmp(&back, &header, sizeof header), 0);
  EXPECT_EQ(files[0], "/media/clip one%20=.mov");
  EXPECT_EQ(files[1], "/media/b.mov");
  const EDLLINE& l = lines[0];
  EXPECT_EQ(l.clip.dwInPoint, 10u);
  EXPECT_EQ(l.clip.dwOutPoint, 60u);
  EXPECT_EQ(l.clip.dwWord4, 50u);
  EXPECT_EQ(l.clip.dwAudioMask, 3u);
  EXPECT_EQ(l.clip.llCreationTime, -1);
  EXPECT_EQ(l.dwIn2, 1000u);
  // The line holds a timeline end, not a length: start 1000 plus length 50.
  EXPECT_EQ(l.dwOut2, 1050u);

  // Loaded into a fresh space, the clips are the same again.
  CLSHANDLE again = clsOpen(0, 5, path.c_str());
  EDLHANDLE list = edlOpen(path.c_str(), 0xC0000000, 0, nullptr);
  EDLLINE line;
  std::memset(&line, 0, sizeof line);
  while (edlReadLine(list, &line) == 0) ASSERT_EQ(_clsAddEdlLine(again, &line, 0), 0);
  edlClose(list);
  CMasterClip found;
  ASSERT_EQ(clsFindClip(again, 0, "CLIP0001", &found), 0u);
  EXPECT_STREQ(found.pComment, "first take");
  EXPECT_STREQ(found.pReel, "R1");
  // The start and length are worked out again from the line's 1000 and 1050.
  EXPECT_EQ(found.dwStart, 1000u);
  EXPECT_EQ(found.dwLength, 50u);
  clsClose(again);
}

TEST(EdlConv, ATimelineWrittenReadsBackTrackByTrack) {
  std::string path = makeTempDir("edl") + "/Default.edl";
  TCSHANDLE space = tcsOpen(0, 5, path.c_str());
  // One line with two video and one audio channel lands on three tracks.
  EDLLINE line;
  std::memset(&line, 0, sizeof line);
  std::string file = "/media/a.mov";
  line.clip.pFileName = file.data();
  line.clip.dwInPoint = 0;
  line.clip.dwOutPoint = 100;
  // Bits 0 and 2 of the video mask name tracks 0 and 2, and bit 1 of the audio mask names track
  // 33.
  line.clip.dwVideoMask = 0x5;
  line.clip.dwAudioMask = 0x2;
  line.dwIn2 = 300;
  line.dwOut2 = 400;
  line.dwTrack = EDL_TRACK_BY_MASKS;
  ASSERT_EQ(_tcsAddEdlLine(space, &line, 0), 0);
  ASSERT_EQ(tcsWriteEdl(space, path.c_str(), 0, nullptr), 0);
  tcsClose(space);

  TCSHANDLE again = tcsOpen(0, 5, path.c_str());
  EDLHANDLE list = edlOpen(path.c_str(), 0xC0000000, 0, nullptr);
  ASSERT_NE(list, nullptr);
  // Clears the line used for writing, so nothing from it can be mistaken for data read from the
  // file.
  std::memset(&line, 0, sizeof line);
  int lines = 0;
  while (edlReadLine(list, &line) == 0) {
    ++lines;
    ASSERT_EQ(_tcsAddEdlLine(again, &line, 0), 0);
  }
  edlClose(list);
  // The split into tracks is kept in the file: one line went in and three come out.
  EXPECT_EQ(lines, 3);
  struct Expect {
    uint32_t track, video, audio;
  } expected[] = {{0, 1, 0}, {2, 4, 0}, {33, 0, 2}};
  for (const Expect& e : expected) {
    CClip* clip = nullptr;
    // The result 1 is the next index to ask for, which is how a hit at index 0 reads.
    ASSERT_EQ(tcsFindClip(again, 8, 0, &clip, e.track), 1u) << e.track;
    EXPECT_EQ(clip->dwStart, 300u);
    EXPECT_EQ(clip->dwLength, 100u);
    EXPECT_EQ(clip->dwVideoMask, e.video);
    EXPECT_EQ(clip->dwAudioMask, e.audio);
    EXPECT_STREQ(clip->pFileName, "/media/a.mov");
    // Nothing at index 1 means that the track holds exactly one clip.
    EXPECT_EQ(tcsFindClip(again, 8, 1, &clip, e.track), TCS_NOT_FOUND);
  }
  tcsClose(again);
}

// The third argument tells opening (0) from creating (1). A file that is not an edit list is
// refused by both, and its text must stay as it was.
TEST(EdlConv, OpenNeverOverwritesAFileItCannotRead) {
  std::string dir = makeTempDir("edl");
  std::string foreign = dir + "/notes.edl";
  writeFile(foreign, "TITLE: something else\n001 AX V C 00:00:00:00\n");
  EXPECT_EQ(edlOpen(foreign.c_str(), 0xC0000000, 0, nullptr), nullptr);
  EXPECT_EQ(edlOpen(foreign.c_str(), 0xC0000000, 1, nullptr), nullptr);
  EXPECT_EQ(readFile(foreign), "TITLE: something else\n001 AX V C 00:00:00:00\n");

  std::string fresh = dir + "/new.edl";
  EXPECT_EQ(edlOpen(fresh.c_str(), 0xC0000000, 0, nullptr), nullptr);
  // Creating works here only because the open before it failed without leaving a file behind.
  EDLHANDLE created = edlOpen(fresh.c_str(), 0xC0000000, 1, nullptr);
  ASSERT_NE(created, nullptr);
  EDLLINE line;
  EXPECT_NE(edlReadLine(created, &line), 0);  // empty
  edlClose(created);
  // A list without any line is still a valid list and opens again.
  EDLHANDLE reopened = edlOpen(fresh.c_str(), 0xC0000000, 0, nullptr);
  EXPECT_NE(reopened, nullptr);
  edlClose(reopened);
  // Creating a list does not create its directory.
  EXPECT_EQ(edlOpen((dir + "/missing/x.edl").c_str(), 0xC0000000, 1, nullptr), nullptr);
}

TEST(EdlConv, WritesWithoutAUsableFileFail) {
  std::string dir = makeTempDir("edl");
  CLSHANDLE space = clsOpen(0, 5, nullptr);
  EXPECT_NE(clsWriteEdl(space, (dir + "/no/such/folder/x.edl").c_str(), 0, nullptr), 0);
  // The space was opened without a file name, so there is no default to fall back on when the path
  // is null.
  EXPECT_NE(clsWriteEdl(space, nullptr, 0, nullptr), 0);  // no file at all
  clsClose(space);
}

TEST(EdlConv, LinesAppendedToACreatedListReadBackWithItsHeader) {
  std::string dir = makeTempDir("edl");
  std::string path = dir + "/meld.edl";
  EDLLIST header;
  edlInitEdlListStruct(&header);
  header.qwKind = EDL_KIND_TIMELINE;
  header.dwTcType = header.dwTcType2 = 64;
  header.dwSampleRate = 48000;
  EDLHANDLE list = edlOpen(path.c_str(), 0xC0000000, 1, &header);
  ASSERT_NE(list, nullptr);
  struct Seg {
    uint32_t in, out, rec;
    // The second segment is recorded at 30, where the first ends (40 - 10), so the two lie end to
    // end.
    std::string file;
  } const segs[] = {{10, 40, 0, "/media/a b.mov"}, {100, 150, 30, "/media/c.mov"}};
  for (const Seg& g : segs) {
    EDLLINE line;
    std::memset(&line, 0, sizeof line);
    line.clip.dwInPoint = g.in;
    line.clip.dwOutPoint = g.out;
    line.clip.dwWord3 = 'C';
    // The line takes a non-const pointer; the text belongs to the segment table, which outlives
    // the write.
    line.clip.pFileName = const_cast<char*>(g.file.c_str());
    line.dwIn2 = g.rec;
    // The recorded end is the start plus the source length: 30 + 150 - 100 gives 80 for the second
    // segment.
    line.dwOut2 = g.rec + g.out - g.in;
    EXPECT_EQ(edlWriteLine(list, &line), 0);
  }
  edlClose(list);

  EDLLIST back;
  std::vector<std::string> files;
  std::vector<EDLLINE> lines = readAll(path, &back, &files);
  EXPECT_EQ(back.dwSampleRate, 48000u);
  EXPECT_EQ(back.dwTcType, 64u);
  ASSERT_EQ(lines.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lines[i].clip.dwInPoint, segs[i].in);
    EXPECT_EQ(lines[i].clip.dwOutPoint, segs[i].out);
    EXPECT_EQ(lines[i].dwIn2, segs[i].rec);
    EXPECT_EQ(files[i], segs[i].file);
  }

  // The create form never writes over an existing list; a list opened for reading
  // takes no lines.
  EXPECT_EQ(edlOpen(path.c_str(), 0xC0000000, 1, &header), nullptr);
  EDLHANDLE reading = edlOpen(path.c_str(), 0x80000000, 0, nullptr);
  ASSERT_NE(reading, nullptr);
  EDLLINE extra;
  std::memset(&extra, 0, sizeof extra);
  EXPECT_EQ(edlWriteLine(reading, &extra), -1);
  edlClose(reading);
  // Neither the refused create nor the refused write may change the file. The file names are
  // appended to the earlier ones here, so only the number of lines is compared.
  EXPECT_EQ(readAll(path, &back, &files).size(), 2u);
}

}  // namespace
