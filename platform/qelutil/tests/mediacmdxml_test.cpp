/*
 * Checks how a MEDIACMD record becomes XML text and how gsFromString turns a command name or
 * timecode into a number. The conversion tests fill a record, render it through toText and search
 * for single elements with has, so the order of elements stays unchecked. The parser test runs a
 * table of inputs and compares both return code and output value.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "qelutil.h"
#include "qelutil_xml.h"
#include "timecode.h"

namespace {

std::string toText(const MEDIACMD& cmd, uint32_t tcType) {
  TiXmlDocument doc;
  // A failed conversion is recorded without stopping, so the caller still gets a text.
  EXPECT_EQ(MediaCmdToXML(&doc, &cmd, tcType), 0);
  std::string text;
  text << doc;
  return text;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(MediaCmdToXML, FieldsAppearOnlyWhenTheirFlagMarksThem) {
  MEDIACMD cmd;
  initMediaCmd(&cmd);
  cmd.command = ctPlay;
  cmd.channel = 1;
  std::string bare = toText(cmd, TC_CODE_PAL);
  EXPECT_TRUE(has(bare, "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>")) << bare;
  EXPECT_TRUE(has(bare, "<!-- Quorvel MediaCmd xml structure version 1,0 -->"));
  EXPECT_TRUE(has(bare, "<Command Value=\"2\">Play</Command>"));
  EXPECT_TRUE(has(bare, "<Channel>1</Channel>"));
  EXPECT_TRUE(has(bare, "<Flags>0x00000000</Flags>"));
  for (const char* absent : {"<Speed", "<VideoChannels", "<Position", "<Start", "<End", "<ClipId", "<CmdAlt"})
    EXPECT_FALSE(has(bare, absent)) << absent;

  cmd.flags = cmdflagSpeed | cmdflagMasks | cmdflagPosAbs | cmdflagEndRel | cmdflagStrings | cmdflagCmdAlt;
  cmd.speed = -32760;
  cmd.videoMask = 0x3;
  cmd.position = 90000;
  // The field is unsigned but must print signed: at 25 frames a second -25 is one second back,
  // just as 90000 is one hour.
  cmd.end = static_cast<uint32_t>(-25);
  cmd.cmdalt = 10100;
  mediaCmdSetClipId(&cmd, "CLIP0001");
  mediaCmdPutString(&cmd, MEDIACMD_NAMES_OFFSET, "/media/a.mov");
  // The first name takes 12 characters and its zero, so the second starts 13 bytes on.
  mediaCmdPutString(&cmd, MEDIACMD_NAMES_OFFSET + 13, "/media/b.mov");
  std::string full = toText(cmd, TC_CODE_PAL);
  EXPECT_TRUE(has(full, "<Speed>-32760</Speed>")) << full;
  EXPECT_TRUE(has(full, "<VideoChannels>0x00000003</VideoChannels>"));
  EXPECT_TRUE(has(full, "<Position Value=\"90000\">01:00:00.00</Position>"));
  EXPECT_TRUE(has(full, "<End Value=\"-25\">-00:00:01.00</End>"));
  EXPECT_TRUE(has(full, "<ClipId>CLIP0001</ClipId>"));
  EXPECT_TRUE(has(full, "<FileName>/media/a.mov</FileName>"));
  EXPECT_TRUE(has(full, "<TargetName>/media/b.mov</TargetName>"));
  EXPECT_TRUE(has(full, "<CmdAlt>10100</CmdAlt>"));
}

TEST(MediaCmdToXML, TextsStayInsideAShortRecord) {
  MEDIACMD cmd;
  initMediaCmd(&cmd);
  memset(cmd.data, 'x', sizeof cmd.data);  // no terminating zero anywhere
  cmd.flags = cmdflagStrings;
  // With no zero in data, only this size can end the text, after 24 characters.
  cmd.size = 100;
  std::string text = toText(cmd, 2);
  EXPECT_TRUE(has(text, "<String>" + std::string(24, 'x') + "</String>")) << text;
  EXPECT_EQ(MediaCmdToXML(nullptr, &cmd, 2), -1);
}

TEST(GsFromString, NamesAndTimecodes) {
  struct Case {
    const char* text;
    int result;
    uint32_t value;
  } cases[] = {
      {"Play", 0, ctPlay},
      {"stop", 0, ctStop},
      {"GETVALUE", 0, ctGetValue},
      {"Switch", 0, ctSwitch},
      {"00:00:01:00", 0, 30},
      {"01:00:00:00", 0, 108000},
      {"Playing", -1, 7},
      {"", -1, 7},
      {"ab:cd", -1, 7},
  };
  for (const Case& c : cases) {
    // Rows that fail expect this 7 back, which proves the output is left untouched on error.
    uint32_t v = 7;
    EXPECT_EQ(gsFromString(c.text, &v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  EXPECT_EQ(gsFromString(nullptr, nullptr), -1);
}
