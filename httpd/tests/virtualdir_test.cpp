// Virtual roots from the configuration store and the mapping of virtual paths into
// them, including the escapes that must never leave a root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "fileinfo.h"
#include "hwboard.h"
#include "mediaio.h"
#include "httprequest.h"
#include "qelhttpd.h"
#include "sequence.h"
#include "ymalloc.h"
#include "sysutil.h"
#include "testsupport.h"
#include "virtualdir.h"

namespace {

using orlivex::test::makeTempDir;
using orlivex::test::writeFile;

// Writes virtual roots into a temporary configuration store, lets InitFileDir build gaVirtualRoot
// from it, and checks how paths are mapped, listed and described. The VirtualDirs fixture shares
// the store, that list, the two record-folder switches and the cache atvxFileLists with the tested
// code, so a changed store counts only after reload(). Some tests call the mapping and listing
// functions directly; others send a whole request line through g_client and parse the XML reply.
// The last ones write real media files with the mf functions and read their description back
// through FillXMLFileInfo.
void setString(const char* key, const char* name, const std::string& value) {
  uint32_t len = static_cast<uint32_t>(value.size());
  ASSERT_EQ(ymCFGValueString(-1, key, name, const_cast<char*>(value.c_str()), &len, 1), 0);
}

// A store with the record drive and a configured root "Media"; a folder outside both
// holds a secret, and a link inside Media leads to it.
class VirtualDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is closed before ORLIVEX_CONFIG names a new one, so that settings of an earlier
    // test are not carried on.
    ymCFGClose(-1, 0);
    store_ = makeTempDir("cfg") + "/store.txt";
    setenv("ORLIVEX_CONFIG", store_.c_str(), 1);
    rec = makeTempDir("rec");
    media = makeTempDir("media");
    outside = makeTempDir("outside");
    mkdir((media + "/clips").c_str(), 0755);
    mkdir((rec + "/sub").c_str(), 0755);
    writeFile(media + "/clips/a.mov", "m");
    writeFile(media + "/x.mov", "x");
    writeFile(rec + "/a.mov", "r");
    writeFile(rec + "/sub/b c.mov", "b");
    writeFile(outside + "/secret", "s");
    ASSERT_EQ(symlink(outside.c_str(), (media + "/out").c_str()), 0);

    // The record drive's folder comes from a different key than the named roots, which sit under
    // FileDirs as name and folder.
    setString("QEL\\Internal0", "Dir", rec);
    setString("QEL\\NetServer\\FileDirs", "Media", media);
    gdwUseRecordDir = gdwAddRecordDir = 1;
    reload();
  }
  // Switches, store and root list are globals, so they are set back here. The list is rebuilt
  // last, after the test's store has been closed.
  void TearDown() override {
    gdwUseRecordDir = gdwAddRecordDir = 1;
    ymCFGClose(-1, 0);
    FreeFileDir();
    InitFileDir();
  }
  // Freeing comes first because InitFileDir leaves a list that is already built as it is.
  static void reload() {
    FreeFileDir();
    InitFileDir();
  }
  static std::vector<std::string> aliases() {
    std::vector<std::string> out;
    for (const VirtualRoot& r : gaVirtualRoot) out.push_back(r.alias);
    return out;
  }

  std::string store_, rec, media, outside;
};

TEST_F(VirtualDirs, RootsFollowTheStoreAndSkipWhatIsNoFolder) {
  setString("QEL\\NetServer\\FileDirs", "Gone", media + "/nowhere");
  // The name Shadowed stands both for a value and for a subkey, and such a root is expected to be
  // left out, even though its folder exists.
  setString("QEL\\NetServer\\FileDirs", "Shadowed", media);
  setString("QEL\\NetServer\\FileDirs\\Shadowed", "Any", "1");
  uint32_t one = 1;
  // A number in place of a folder text must not become a root either.
  ymCFGValueDword(-1, "QEL\\NetServer\\FileDirs", "Number", &one, 1);
  // A leading slash is kept and not doubled, and in the next entry the trailing slash is taken
  // off: Trail/ becomes /Trail.
  setString("QEL\\NetServer\\FileDirs", "/Abs", rec);
  setString("QEL\\NetServer\\FileDirs", "Trail/", outside + "/");
  reload();
  EXPECT_EQ(aliases(), (std::vector<std::string>{"\\RecordDrive", "/Media", "/Abs", "/Trail"}));
  // Stops before the indexing below if the list is shorter than expected.
  ASSERT_EQ(gaVirtualRoot.size(), 4u);
  // The record drive's folder is kept as it stands, while a configured root gets a backslash at
  // its end.
  EXPECT_EQ(gaVirtualRoot[0].real, rec);
  EXPECT_EQ(gaVirtualRoot[1].real, media + "\\");

  // Built once: a changed store reaches the list only through a rebuild.
  setString("QEL\\NetServer\\FileDirs", "Late", media);
  InitFileDir();
  EXPECT_EQ(gaVirtualRoot.size(), 4u);

  gdwUseRecordDir = gdwAddRecordDir = 0;
  reload();
  EXPECT_EQ(aliases().front(), "/Media");
}

TEST_F(VirtualDirs, TranslationReplacesPatternsInPlace) {
  // A replacement character of 0 ends the text at the first match, so ab&cd&e becomes ab and the
  // second & is never reached.
  struct Case {
    const char* text;
    const char* pattern;
    char ch;
    const char* want;
  } cases[] = {
      {"a%5Cb%5C", "%5C", '\\', "a\\b\\"},
      {"%20%20", "%20", ' ', "  "},
      {"ab&cd&e", "&", 0, "ab"},
      {"plain", "%5C", '\\', "plain"},
  };
  for (const Case& c : cases) {
    // The text is changed in place, so it has to be a writable copy and not the literal.
    char text[64];
    snprintf(text, sizeof text, "%s", c.text);
    TranslateChar(text, c.pattern, c.ch);
    EXPECT_STREQ(text, c.want) << c.text;
  }
  // Slashes and %5C turn into backslashes and %20 into a space, while the lower-case %5c and the
  // %2F stay as they are.
  char url[64] = "/RecordDrive/a%5Cb%20c%5c%2F";
  QELXMLTranslateURL(url);
  EXPECT_STREQ(url, "\\RecordDrive\\a\\b c%5c%2F");
}

TEST_F(VirtualDirs, VirtualPathsMapIntoTheirRootOnly) {
  // A climb is allowed as long as it stays below the root: /Media/clips/../x.mov maps,
  // /Media/../x.mov does not. An absolute part after the alias is taken as relative to the root.
  // The literal with \x01 is split in two because the b after it would otherwise be read as
  // another hex digit.
  struct Case {
    std::string in;
    int mapped;
    std::string want;  // when mapped
  } cases[] = {
      {"/Media/clips/a.mov", 1, media + "/clips/a.mov"},
      {"/Media", 1, media + "/"},
      {"/MediaX/a.mov", 1, media + "/a.mov"},  // aliases are prefixes
      {"/Media/clips/../x.mov", 1, media + "/x.mov"},
      {"/Media/clips\\.\\a.mov", 1, media + "/clips/a.mov"},
      {"/Media//etc/passwd", 1, media + "/etc/passwd"},
      {"\\RecordDrive\\a.mov", 1, rec + "/a.mov"},
      {"/Media/../x.mov", 0, ""},
      {"/Media/clips\\..\\..\\x.mov", 0, ""},
      {"/Media/out/secret", 0, ""},  // a link out of the root
      {"/Media/a\x01" "b", 0, ""},
      {"/Other/a.mov", 0, ""},
      {"Media/a.mov", 0, ""},
  };
  for (const Case& c : cases) {
    // The buffer has the full path size because the real path is written over the shorter virtual
    // one. It is zeroed because the mapping also looks at what follows the text's ending zero.
    char path[4096] = {};
    snprintf(path, sizeof path, "%s", c.in.c_str());
    EXPECT_EQ(QELXMLGetRealDirectory(path), c.mapped) << c.in;
    // A path that maps to nothing must be left exactly as it was.
    EXPECT_EQ(path, c.mapped ? c.want : c.in) << c.in;
  }
}

TEST_F(VirtualDirs, SecondStringAndRecordFormSurviveMapping) {
  char path[4096] = {};
  const char target[] = "target name";
  snprintf(path, sizeof path, "\\RecordDrive\\a.mov");
  // The second text is placed directly behind the first one's zero, and sizeof copies its own zero
  // along with it.
  memcpy(path + strlen(path) + 1, target, sizeof target);
  ASSERT_EQ(QELXMLGetRealDirectory(path), 1);
  EXPECT_EQ(std::string(path), rec + "/a.mov");
  // The mapped path has a different length, so the second text has to move with its end and still
  // follow directly.
  EXPECT_STREQ(path + strlen(path) + 1, target);

  // A command record: an 8-character clip id, its zero, then the file name.
  char record[4096] = "CLIP0001";
  // Offset 9 is the eight characters of the id plus its zero. The id is no virtual path, so the
  // mapping has to go on to the name behind it.
  snprintf(record + 9, sizeof record - 9, "/Media/clips/a.mov");
  ASSERT_EQ(QELXMLGetRealDirectory(record), 1);
  EXPECT_STREQ(record, "CLIP0001");
  EXPECT_EQ(std::string(record + 9), media + "/clips/a.mov");

  // A result that would not fit the path text maps to nothing.
  char longPath[4096] = {};
  // Seven characters of /Media/ and 4088 more make 4095, which fills the buffer exactly with the
  // zero. The root's real folder is longer than its alias, so the result cannot fit.
  std::string in = "/Media/" + std::string(4088, 'x');
  memcpy(longPath, in.c_str(), in.size() + 1);
  EXPECT_EQ(QELXMLGetRealDirectory(longPath), 0);
  EXPECT_EQ(std::string(longPath), in);
}

TEST_F(VirtualDirs, RealPathsMapBackToAliases) {
  char path[4096];
  snprintf(path, sizeof path, "%s/clips/a.mov", media.c_str());
  QELXMLGetAliasDirectory(path);
  EXPECT_STREQ(path, "/Media/clips/a.mov");
  // A path under none of the roots is cut down to its file name, so the reply does not give away
  // the real folder.
  snprintf(path, sizeof path, "/elsewhere/dir/z.mov");
  QELXMLGetAliasDirectory(path);
  EXPECT_STREQ(path, "z.mov");
}

// The file server's check, fed with the URL path the server has decoded once.
TEST_F(VirtualDirs, FileServerCheckFindsRecordDriveFilesOnly) {
  // The %5C and %20 still present after the server's own decoding are decoded here, which is how
  // sub%5Cb%20c.mov reaches the file "b c.mov" in sub. Climbs written with %5C must be found after
  // that step.
  struct Case {
    const char* url;
    int found;
    std::string want;
  } cases[] = {
      {"/RecordDrive/a.mov", 1, rec + "/a.mov"},
      {"/RecordDrive/sub%5Cb%20c.mov", 1, rec + "/sub/b c.mov"},
      {"/Media/clips/a.mov", 0, ""},  // becomes \Media\..., which /Media does not match
      {"/RecordDrive/missing.mov", 0, ""},
      {"/RecordDrive/..%5C..%5Csecret", 0, ""},
      {"/RecordDrive/%5C..%5C", 0, ""},
  };
  for (const Case& c : cases) {
    char path[4096];
    snprintf(path, sizeof path, "%s", c.url);
    EXPECT_EQ(qelCheckVirtual(path), c.found) << c.url;
    // The path is compared on success alone; after a failure its text is not promised.
    if (c.found) {
      EXPECT_EQ(std::string(path), c.want) << c.url;
    }
  }
}

TEST_F(VirtualDirs, ListingOrdersWithoutLetterCaseAndSkipsHiddenNames) {
  std::string dir = makeTempDir("list");
  for (const char* name : {"c.mov", "B.mov", "a.mov", ".hidden", "-first.mov"}) writeFile(dir + "/" + name, "");
  mkdir((dir + "/Sub").c_str(), 0755);
  // The virtual folder is given without its ending slash and FillDirectory adds one in place, so
  // the buffer needs room for it.
  char real[4096], virt[4096] = "/Media/list";
  snprintf(real, sizeof real, "%s", dir.c_str());
  ASSERT_EQ(FillDirectory(&atvxFileLists, real, virt), 1);
  EXPECT_STREQ(virt, "/Media/list/");
  EXPECT_EQ(atvxFileLists.virtualFolder, "/Media/list/");
  EXPECT_EQ(atvxFileLists.cursor, -1);
  std::vector<std::string> names, reals;
  for (const FileListEntry& e : atvxFileLists.entries) {
    names.push_back(e.virtualPath);
    reals.push_back(e.realPath);
  }
  // The order goes by character code with letter case ignored: "-" comes before ".", so -first.mov
  // stands ahead of "..", and B.mov falls between a.mov and c.mov. The parent entry is kept
  // although other names starting with a dot are skipped.
  EXPECT_EQ(names, (std::vector<std::string>{"/Media/list/-first.mov", "/Media/list/..", "/Media/list/a.mov",
                                             "/Media/list/B.mov", "/Media/list/c.mov", "/Media/list/Sub"}));
  // The parent entry keeps its dots in the real path too and is not resolved here.
  EXPECT_EQ(reals[1], dir + "/..");
  EXPECT_EQ(reals[3], dir + "/B.mov");

  // A folder that cannot be read lists nothing, and a freed list forgets its folder.
  atvxFileLists.cursor = 2;
  snprintf(real, sizeof real, "%s/none", dir.c_str());
  EXPECT_EQ(FillDirectory(&atvxFileLists, real, virt), 0);
  EXPECT_TRUE(atvxFileLists.entries.empty());
  EXPECT_EQ(atvxFileLists.cursor, -1);
  EXPECT_EQ(FreeFileList(nullptr), 0);
  EXPECT_EQ(FreeFileList(&atvxFileLists), 1);
  EXPECT_TRUE(atvxFileLists.virtualFolder.empty());
}

TEST(VirtualDirHelpers, ParentPathAndNameCleaning) {
  struct Case {
    const char* in;
    int levels;
    const char* want;
  } parents[] = {
      {"a\\b\\c", 1, "a\\b"}, {"a\\b\\", 1, "a"}, {"a\\b\\c", 2, "a"}, {"abc", 1, "abc"}, {"a\\b", 5, "a"},
  };
  for (const Case& c : parents) {
    char path[32];
    snprintf(path, sizeof path, "%s", c.in);
    parentpath(path, c.levels);
    EXPECT_STREQ(path, c.want) << c.in << " " << c.levels;
  }
  EXPECT_EQ(itos(-42), "-42");
  // The argument is a positive number where long has 64 bits; the expected text shows that itos
  // treats it as a signed 32-bit value.
  EXPECT_EQ(itos(0x80000000L), "-2147483648");

  // %20 and %2F each shrink to one space, and the single % at the end becomes a space as well, so
  // the name gets shorter in place.
  char name[] = "a%20b%2Fc%";
  RemoveIllegal(name);
  EXPECT_STREQ(name, "a b c ");
}

// Runs a request through the router and answers the Locator of its FileDir reply
// ("" when the reply holds no entry), with the entry count and folder flag.
struct Listed {
  std::string locator;
  std::string count;
  bool isDir = false;
};

// The body of a router reply, parsed.
void runRequest(const std::string& target, TiXmlDocument& doc) {
  std::string line = "GET /" + target + " HTTP/1.1";
  // HandleRequest takes a writable, zero-ended text, so the line is copied into a vector and the
  // zero is added by hand.
  std::vector<char> text(line.begin(), line.end());
  text.push_back(0);
  char* body = nullptr;
  unsigned int length = 0;
  CHttpRequest request;
  EXPECT_EQ(g_client.HandleRequest(text.data(), body, length, &request), 1) << target;
  ASSERT_TRUE(body) << target;
  EXPECT_EQ(strlen(body), length);
  doc.Parse(body);
  // The parsed document holds its own copy of the text, so the body can be freed here.
  YMFree(body);
}

Listed route(const std::string& target) {
  Listed out;
  TiXmlDocument doc;
  runRequest(target, doc);
  TiXmlElement* root = doc.RootElement();
  EXPECT_TRUE(root && std::string(root->Value()) == "FileDir") << target;
  if (!root) return out;
  // GetText answers null for an element without text, which is how the end of a walk arrives; it
  // becomes an empty locator.
  if (TiXmlElement* loc = root->FirstChildElement("Locator")) out.locator = loc->GetText() ? loc->GetText() : "";
  if (TiXmlElement* n = root->FirstChildElement("TotalFilesInDir")) out.count = n->GetText();
  if (TiXmlElement* t = root->FirstChildElement("FileType")) out.isDir = std::string(t->GetText()) == "Directory";
  return out;
}

TEST_F(VirtualDirs, NextDirEntryWalksAFolderOneEntryPerRequest) {
  mkdir((media + "/list").c_str(), 0755);
  for (const char* name : {"c.mov", "B.mov", "a.mov", ".hidden"}) writeFile(media + "/list/" + name, "");
  mkdir((media + "/list/sub").c_str(), 0755);

  std::vector<std::string> walked;
  // The first request names no previous entry; the later ones pass the last locator after the &
  // and get the entry behind it.
  Listed e = route("QELXMLNextDirEntry?/Media/list");
  // The limit of ten ends the loop if the server should keep answering the same entry.
  while (!e.locator.empty() && walked.size() < 10) {
    walked.push_back(e.locator);
    // The count is that of the whole folder on each reply: the parent entry, three movies and sub
    // make five, and .hidden is not counted.
    EXPECT_EQ(e.count, "5");
    EXPECT_EQ(e.isDir, e.locator == "/Media/list/sub" || e.locator == "/Media/list/..") << e.locator;
    // The extra channel word checks that words after the previous entry are not taken as part of
    // its name.
    e = route("QELXMLNextDirEntry?/Media/list&" + e.locator + "&channel=1");
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"/Media/list/..", "/Media/list/a.mov", "/Media/list/B.mov",
                                              "/Media/list/c.mov", "/Media/list/sub"}));

  // The cache keeps the folder until a flush: a new file appears only after one.
  writeFile(media + "/list/d.mov", "");
  // d.mov would stand between c.mov and sub, so getting sub here shows that the cached list was
  // used.
  EXPECT_EQ(route("QELXMLNextDirEntry?/Media/list&/Media/list/c.mov").locator, "/Media/list/sub");
  EXPECT_EQ(route("QELXMLNextDirEntryFlush?/Media/list&/Media/list/c.mov").locator, "/Media/list/d.mov");
  // A previous entry that is not in the folder ends the list; the walk starts again.
  EXPECT_EQ(route("QELXMLNextDirEntry?/Media/list&/Media/list/gone.mov").locator, "");
  // The ending slash makes no difference: both spellings name the same folder.
  EXPECT_EQ(route("QELXMLNextDirEntry?/Media/list/").locator, "/Media/list/..");

  // Folders outside every root, climbing out of one, or holding a decoded zero list
  // nothing.
  for (const char* target : {"QELXMLNextDirEntry?/Other/", "QELXMLNextDirEntry?/Media/../",
                             "QELXMLNextDirEntry?/Media/out/", "QELXMLNextDirEntry?/Media/list%00/",
                             "QELXMLNextDirEntry?/Media/list&#0;/"})
    EXPECT_EQ(route(target).locator, "") << target;
}

TEST_F(VirtualDirs, NextDirEntryTopLevelListsTheRoots) {
  setString("QEL\\NetServer\\FileDirs", "Second", outside);
  reload();
  std::vector<std::string> walked;
  // Without a folder the router lists the roots themselves, in the order of the root list and not
  // sorted by name.
  Listed e = route("QELXMLNextDirEntry");
  while (!e.locator.empty() && walked.size() < 10) {
    walked.push_back(e.locator);
    EXPECT_TRUE(e.isDir);
    EXPECT_EQ(e.count, "3");
    // The folder part before the & stays empty, which keeps the walk at the top level.
    e = route("QELXMLNextDirEntry?&" + e.locator);
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"\\RecordDrive", "/Media", "/Second"}));
  // A root named without its leading "/" still finds its place.
  EXPECT_EQ(route("QELXMLNextDirEntry?/&Media").locator, "/Second");

  // Mapped but not listed.
  gdwAddRecordDir = 0;
  // There is no reload before this request, so the switch is looked at when the roots are listed
  // and not when they are built.
  EXPECT_EQ(route("QELXMLNextDirEntry").locator, "/Media");
}

// Pairs in a vector keep the order and repeated tags, which a map would lose; Compression, for
// one, occurs twice in a full description.
typedef std::vector<std::pair<std::string, std::string>> Elements;

// The child elements of a FileDir element as (tag, text) pairs, in order.
Elements childrenOf(TiXmlElement* parent) {
  Elements out;
  // A missing parent gives an empty list, and comments among the children are passed over.
  for (TiXmlElement* e = parent ? parent->FirstChildElement() : nullptr; e; e = e->NextSiblingElement())
    out.push_back({e->Value(), e->GetText() ? e->GetText() : ""});
  return out;
}

// The comment is handed out only when it is the very first child; otherwise the caller's text
// stays as it was.
Elements routeElements(const std::string& target, std::string* comment = nullptr) {
  TiXmlDocument doc;
  runRequest(target, doc);
  TiXmlElement* root = doc.RootElement();
  if (comment && root && root->FirstChild() && root->FirstChild()->ToComment()) *comment = root->FirstChild()->Value();
  return childrenOf(root);
}

// Answers the first element with that tag. The mark for a missing one differs from the empty text
// of an element that is there but holds nothing.
std::string textOf(const Elements& elements, const std::string& tag) {
  for (const auto& e : elements)
    if (e.first == tag) return e.second;
  return "<none>";
}

TEST_F(VirtualDirs, MakeDirCreatesEnterableFoldersInsideRootsOnly) {
  std::string comment;
  // Neither made nor deeper exists yet, so both levels have to be created by one request.
  Elements reply = routeElements("QELXMLMakeDir?/Media/made/deeper", &comment);
  EXPECT_EQ(comment, " Quorvel FileInfo xml structure version 1,0 ");
  EXPECT_EQ(reply, (Elements{{"Locator", "/Media/made/deeper"}, {"Path", media + "/made/deeper"}}));
  EXPECT_TRUE(ymOSFileIsDir((media + "/made/deeper").c_str()));
  // A folder without the execute right could be listed but not entered, so the rights are checked
  // apart from its existence.
  EXPECT_EQ(access((media + "/made/deeper").c_str(), X_OK | R_OK | W_OK), 0);
  writeFile(media + "/made/deeper/f", "");
  EXPECT_TRUE(ymOSFileExists((media + "/made/deeper/f").c_str()));

  for (const char* target : {"QELXMLMakeDir?/Other/x", "QELXMLMakeDir?/Media/..%5Cescaped", "QELXMLMakeDir?/Media/out/x"}) {
    reply = routeElements(target);
    // A refused request also answers two elements, so the reply's size does not tell success from
    // failure; the checks on the disk below do.
    EXPECT_EQ(reply.size(), 2u) << target;
    // QELXMLMakeDir? is 14 characters long, so the rest is the folder as it was sent. The locator
    // repeats it undecoded, with %5C still in it.
    EXPECT_EQ(textOf(reply, "Locator"), std::string(target).substr(14)) << target;
  }
  EXPECT_FALSE(ymOSFileExists((outside + "/x").c_str()));
  EXPECT_FALSE(ymOSFileExists((media + "/../escaped").c_str()));
}

TEST_F(VirtualDirs, FileInfoDescribesFilesUnderARootOnly) {
  std::string comment;
  // The root is named here in lower case: aliases match without regard to case, and the locator
  // keeps the spelling of the request.
  Elements reply = routeElements("QELXMLFileInfo?/media/clips/a.mov", &comment);
  EXPECT_EQ(comment, " Quorvel FileInfo xml structure version 1,0 ");
  EXPECT_EQ(textOf(reply, "Locator"), "/media/clips/a.mov");
  EXPECT_EQ(textOf(reply, "Path"), media + "/clips/a.mov");
  EXPECT_EQ(textOf(reply, "FileName"), "a");
  EXPECT_EQ(textOf(reply, "FileExt"), "mov");
  EXPECT_EQ(textOf(reply, "Size"), "1");
  EXPECT_EQ(textOf(reply, "TotalFilesInDir"), "0");

  // Missing files, paths outside the roots, climbs, links leading out, a decoded zero in the name
  // and a bare root all get this same answer, so it gives no hint of the reason.
  const Elements end{{"Locator", "END OF LIST"}, {"Path", "END OF LIST"}};
  for (const std::string& target : {std::string("QELXMLFileInfo?/Media/none.mov"), "QELXMLFileInfo?" + outside + "/secret",
                                    std::string("QELXMLFileInfo?/Media/../x.mov"), std::string("QELXMLFileInfo?/Media/out/secret"),
                                    std::string("QELXMLFileInfo?/Media/x.mov%00.txt"), std::string("QELXMLFileInfo?/Media")})
    EXPECT_EQ(routeElements(target), end) << target;

  // The extended word, plain or escaped, is no part of the name.
  EXPECT_EQ(textOf(routeElements("QELXMLFileInfo?/Media/x.mov&all"), "Path"), media + "/x.mov");
  EXPECT_EQ(textOf(routeElements("QELXMLFileInfo?/Media/x.mov%26all"), "Path"), media + "/x.mov");
}

// The elements FillXMLFileInfo writes; the comments among them go to *comments.
void fillInto(TiXmlElement& parent, const std::string& path, const std::string& name, bool isDir, bool end,
              unsigned int count, bool extended) {
  // FillXMLFileInfo takes plain char buffers, so both texts are copied into arrays of full path
  // size.
  char p[4096], n[4096];
  snprintf(p, sizeof p, "%s", path.c_str());
  snprintf(n, sizeof n, "%s", name.c_str());
  // The argument order differs from this helper's: extended comes before the parent, and the count
  // goes last.
  EXPECT_EQ(FillXMLFileInfo(p, n, isDir, end, extended, &parent, count), 1);
}

Elements fill(const std::string& path, const std::string& name, bool isDir, bool end, unsigned int count,
              bool extended = false, std::vector<std::string>* comments = nullptr) {
  TiXmlElement parent("FileDir");
  fillInto(parent, path, name, isDir, end, count, extended);
  // A null comments pointer ends the loop before its first step.
  for (TiXmlNode* c = parent.FirstChild(); comments && c; c = c->NextSibling())
    if (c->ToComment()) comments->push_back(c->Value());
  return childrenOf(&parent);
}

TEST_F(VirtualDirs, FileInfoElementsForFoldersFilesAndPicons) {
  // The end form has two elements even for a file that exists. The node's own text already holds
  // &lt;, so the escaping takes place before the XML is printed.
  EXPECT_EQ(fill(media + "/x.mov", "a<b", false, true, 3), (Elements{{"Locator", "a&lt;b"}, {"Path", media + "/x.mov"}}));

  mkdir((media + "/take.01").c_str(), 0755);
  // isDir is passed as false, yet the reply says Directory, so the disk decides. The dot in the
  // name does not split off an extension, and the count 7 is passed through as given.
  EXPECT_EQ(fill(media + "/take.01", "/Media/take.01", false, false, 7),
            (Elements{{"Locator", "/Media/take.01"},
                      {"Path", media + "/take.01"},
                      {"PathRoot", media + "/"},
                      {"LocatorRoot", "/Media/take.01"},
                      {"FileName", "\\take.01"},
                      {"TotalFilesInDir", "7"},
                      {"FileType", "Directory"},
                      {"Icon", "Graphics/f0.gif"}}));

  writeFile(media + "/clip.mov", "");
  // One picture serves both clip.mov and clip.braw, since it is looked up by the name without its
  // extension.
  writeFile(media + "/clip.picon.jpg", "j");
  writeFile(media + "/clip.braw", "");
  // With nothing behind the dot, the name loses the dot and no FileExt element is written.
  writeFile(media + "/odd.", "");
  struct Case {
    const char* file;
    const char* name;
    const char* ext;
    const char* icon;
  } cases[] = {
      {"clip.mov", "clip", "mov", "clip.picon.jpg"},
      {"clip.braw", "clip", "braw", "clip.picon.jpg"},
      {"x.mov", "x", "mov", ""},
      {"odd.", "odd", "<none>", ""},
  };
  for (const Case& c : cases) {
    Elements e = fill(media + "/" + c.file, std::string("/Media/") + c.file, false, false, 1);
    EXPECT_EQ(textOf(e, "FileName"), c.name) << c.file;
    EXPECT_EQ(textOf(e, "FileExt"), c.ext) << c.file;
    EXPECT_EQ(textOf(e, "FileType"), "Unknown") << c.file;
    EXPECT_EQ(textOf(e, "Icon"), c.icon) << c.file;
  }

  // A sparse file larger than 32 bits keeps its whole size.
  std::string big = media + "/big.raw";
  FILE* f = fopen(big.c_str(), "wb");
  ASSERT_TRUE(f);
  // Seeking to one byte before the end and writing a single byte gives a size of 5000000000. Cut
  // to 32 bits it would show as 705032704.
  ASSERT_EQ(fseeko(f, 5000000000LL - 1, SEEK_SET), 0);
  fputc(0, f);
  fclose(f);
  EXPECT_EQ(textOf(fill(big, "/Media/big.raw", false, false, 1), "Size"), "5000000000");
}

std::vector<std::string> listNames(const std::string& dir) {
  char real[4096], virt[4096] = "/Media/seq";
  snprintf(real, sizeof real, "%s", dir.c_str());
  EXPECT_EQ(FillDirectory(&atvxFileLists, real, virt), 1);
  std::vector<std::string> names;
  // /Media/seq/ is 11 characters long, counting the slash that FillDirectory adds; what remains is
  // the bare name.
  for (const FileListEntry& e : atvxFileLists.entries) names.push_back(e.virtualPath.substr(11));
  return names;
}

TEST_F(VirtualDirs, NumberedFramesListAsOneEntryPerRun) {
  struct Case {
    const char* label;
    std::vector<std::string> files;
    std::vector<std::string> want;
  };
  std::vector<std::string> hundred, gaps;
  // Written in a shuffled order: the enumeration order must not matter.
  for (int i = 0; i < 100; ++i) {
    char name[32];
    // 37 and 100 have no common factor, so i from 0 to 99 gives each number from 1 to 100 once: 1,
    // 38, 75, 12 and so on.
    snprintf(name, sizeof name, "shot_%04d.dpx", (i * 37) % 100 + 1);
    hundred.push_back(name);
  }
  // Missing frames do not split a run. The range names the lowest and the highest number found, so
  // a range of 0001-0030 does not mean that there are 30 files.
  for (int i : {20, 1, 30, 5, 10, 25}) {
    char name[32];
    snprintf(name, sizeof name, "g_%04d.dpx", i);
    gaps.push_back(name);
  }
  // The range keeps the width of the number field, as in 08-11, and a single frame stays a plain
  // name. Numbered movies and picon pictures are listed one by one. a.png stands before
  // a_[1-2].png because the dot sorts ahead of the underscore.
  const Case cases[] = {
      {"run", hundred, {"..", "shot_[0001-0100].dpx"}},
      {"gaps", gaps, {"..", "g_[0001-0030].dpx"}},
      {"one frame", {"clip_0007.tga"}, {"..", "clip_0007.tga"}},
      {"two-digit field", {"a_10.png", "a_08.png", "a_11.png", "a_09.png"}, {"..", "a_[08-11].png"}},
      {"long extension", {"shot_0002.tiff", "shot_0001.tiff", "shot_0003.tiff"}, {"..", "shot_[0001-0003].tiff"}},
      {"picons and movies", {"shot_0001.picon.jpg", "shot_0002.picon.jpg", "take_0001.mov", "take_0002.mov"},
       {"..", "shot_0001.picon.jpg", "shot_0002.picon.jpg", "take_0001.mov", "take_0002.mov"}},
      {"two runs and a plain file", {"b_2.png", "a_1.png", "a_2.png", "b_1.png", "a.png"},
       {"..", "a.png", "a_[1-2].png", "b_[1-2].png"}},
  };
  for (const Case& c : cases) {
    std::string dir = makeTempDir("seq");
    for (const std::string& f : c.files) writeFile(dir + "/" + f, "");
    EXPECT_EQ(listNames(dir), c.want) << c.label;
  }

  // Only a still type's extension makes frames: the layer opens sequences by it.
  std::string other = makeTempDir("seq");
  // The content starts with the PNG signature, so a check by content would take these for
  // pictures; the .bin extension must keep them apart.
  for (const char* f : {"p_0001.bin", "p_0002.bin"}) writeFile(other + "/" + f, "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(listNames(other), (std::vector<std::string>{"..", "p_0001.bin", "p_0002.bin"}));

  // A sequence entry keeps the frame it came from and resolves to its first frame.
  std::string dir = media + "/seq";
  mkdir(dir.c_str(), 0755);
  for (const std::string& f : hundred) writeFile(dir + "/" + f, "");
  listNames(dir);
  // The parent entry and one entry for the hundred frames.
  ASSERT_EQ(atvxFileLists.entries.size(), 2u);
  EXPECT_EQ(atvxFileLists.entries[1].realPath, dir + "/shot_[0001-0100].dpx");
  char path[4096] = "/Media/seq/shot_[0001-0100].dpx";
  ASSERT_EQ(QELXMLGetRealDirectory(path), 1);
  EXPECT_EQ(std::string(path), dir + "/shot_0001.dpx");
}

TEST(Sequences, NameFormsConvert) {
  // On result 0 the name must stay untouched. A range needs [, - and ] in that order, so a lone
  // [0001] or swapped brackets do not count, and neither does a range in a picon name.
  struct Case {
    const char* in;
    int useLast;
    int result;
    const char* want;
  } cases[] = {
      {"/x/shot_[0001-0100].dpx", 0, 1, "/x/shot_0001.dpx"},
      {"/x/shot_[0001-0100].dpx", 1, 1, "/x/shot_0100.dpx"},
      {"/x/shot_[0001].dpx", 0, 0, "/x/shot_[0001].dpx"},
      {"/x/shot_]0001-[0100.dpx", 0, 0, "/x/shot_]0001-[0100.dpx"},
      {"/x/shot_[0001-0002].picon.jpg", 0, 0, "/x/shot_[0001-0002].picon.jpg"},
      {"/x/plain.mov", 0, 0, "/x/plain.mov"},
  };
  for (const Case& c : cases) {
    char name[4096];
    snprintf(name, sizeof name, "%s", c.in);
    EXPECT_EQ(CheckDiscrete(name, c.useLast), c.result) << c.in;
    EXPECT_STREQ(name, c.want) << c.in;
  }

  char name[4096] = "/x/shot_0012.dpx";
  // Returns the frame number, 12, and turns the name into a range that starts and ends with this
  // frame.
  EXPECT_EQ(MakeDiscreteName(name), 12u);
  EXPECT_STREQ(name, "/x/shot_[0012-0012].dpx");
  // This call moves the end of the range and the next one its start, each taking the new number as
  // text so that the leading zeros are kept.
  IncDiscreteFileCount(name, 0, "0100");
  EXPECT_STREQ(name, "/x/shot_[0012-0100].dpx");
  DecDiscreteFileCount(name, 0, "0001");
  EXPECT_STREQ(name, "/x/shot_[0001-0100].dpx");

  std::string dir = makeTempDir("forms");
  // The files have to exist, because a name alone is not enough: missing_0001.dpx has the right
  // form but does not count as a frame.
  for (const char* f : {"shot_0012.dpx", "take_0003.mov", "shot_0001.picon.jpg", "still.png"}) writeFile(dir + "/" + f, "");
  struct Base {
    const char* file;
    int discrete;
    const char* base;
  } bases[] = {
      {"shot_0012.dpx", 1, "shot_*.dpx"},
      {"take_0003.mov", 0, "take_0003.mov"},
      {"shot_0001.picon.jpg", 0, "shot_0001.picon.jpg"},
      {"still.png", 0, "still.png"},
      {"missing_0001.dpx", 0, "missing_0001.dpx"},
  };
  for (const Base& b : bases) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir.c_str(), b.file);
    EXPECT_EQ(IsDiscrete(path), b.discrete) << b.file;
    // For a frame, the number is replaced by a star, which gives a pattern for the whole run; any
    // other path is left alone.
    MakeDiscreteBase(path);
    EXPECT_EQ(std::string(path), dir + "/" + b.base) << b.file;
  }
  // All ones stand for a file that cannot be found, so a caller must test for this value before
  // looking at single flag bits.
  EXPECT_EQ(mfGetFlags((dir + "/missing.dpx").c_str()), 0xFFFFFFFFu);
}

TEST_F(VirtualDirs, SequenceEntriesDescribeThemselvesAndEscapesStayInside) {
  writeFile(media + "/shot_0001.dpx", "");
  // A sequence's picture is named after the part before the bracket, without any frame number.
  writeFile(media + "/shot_.picon.jpg", "j");
  // No file has this bracketed name, and of the run only frame 1 exists, which is enough for the
  // description.
  Elements e = fill(media + "/shot_[0001-0100].dpx", "/Media/shot_[0001-0100].dpx", false, false, 2);
  EXPECT_EQ(textOf(e, "FileType"), "Unknown");
  EXPECT_EQ(textOf(e, "Icon"), "shot_.picon.jpg");
  TiXmlElement parent("FileDir");
  fillInto(parent, media + "/shot_[0001-0100].dpx", "x", false, false, 1, false);
  int isSequence = -1;
  // Starts at -1 so that a missing attribute cannot pass for a value that was read.
  parent.FirstChildElement("FileType")->QueryIntAttribute("IsSequence", &isSequence);
  EXPECT_EQ(isSequence, 1);

  // A bracketed range must not smuggle a climb past the confinement.
  for (const char* in : {"\\RecordDrive\\[..-x]\\secret", "/Media/[..-x]/../secret", "/Media/a/[..-..]/../../x"}) {
    // Opening [..-x] to its first frame gives "..", so a climb check made before that step alone
    // would let the path through.
    char path[4096];
    snprintf(path, sizeof path, "%s", in);
    EXPECT_EQ(QELXMLGetRealDirectory(path), 0) << in;
  }
  // The same trick has to fail in the file server's check, which is a separate way into the
  // mapping.
  char url[4096] = "/RecordDrive/[..-x]/secret";
  EXPECT_EQ(qelCheckVirtual(url), 0);
}

// A file of the layer's own container holding one 2x2 picture stored as described,
// a stereo sound description, all time-code types 0 and three metadata texts.
void writeContainer(const std::string& path, uint32_t compression) {
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_ALWAYS, 0, MF_TYPE_CONTAINER);
  ASSERT_NE(f, nullptr);
  QELGENERAL g{1, 25, 0, 0, 0};
  QELVIDEO v{};
  v.bmi.biSize = 40;
  v.bmi.biWidth = 2;
  // A negative height marks a picture stored from the top row down; the description is expected to
  // show it as 2.
  v.bmi.biHeight = -2;
  v.bmi.biPlanes = 1;
  v.bmi.biBitCount = 16;
  v.bmi.biCompression = v.fourcc = compression;
  // Two by two pixels of 16 bits are 8 bytes, in rows of 4.
  v.bmi.biSizeImage = 8;
  v.scale = 1;
  v.rate = 25;
  v.rowBytes = 4;
  v.quality = 10000;
  QELTCINFO tc{0, 0, 0, 0, MF_NO_TC, MF_NO_TC};
  mfSetFileInfo(&f, 1, &g, &v, nullptr, &tc);  // an unknown compression is kept as described
  QELAUDIO a{};
  a.wfx.wFormatTag = 1;
  a.wfx.nChannels = 2;
  a.wfx.nSamplesPerSec = 48000;
  a.wfx.wBitsPerSample = 16;
  // Two channels of 16 bits make 4 bytes for each sample step.
  a.wfx.nBlockAlign = 4;
  ASSERT_EQ(mfSetFileInfo(&f, 3, nullptr, nullptr, &a, nullptr), MF_OK);
  // Slot 8 comes back as Title and slot 65 as Reel. Slot 80 is filled to show that a text without
  // an element of its own stays out of the reply.
  for (auto [slot, text] : {std::pair<uint32_t, const char*>{8, "Take one"}, {65, "R12"}, {80, "never shown"}}) {
    MEDIACMD cmd;
    mediaCmdInit(&cmd, ctSetValue, 0, MF_VALUE_METADATA);
    cmd.position = slot;
    mediaCmdPutString(&cmd, MEDIACMD_NAMES_OFFSET, text);
    ASSERT_EQ(mfSetMode(&f, &cmd), MF_OK);
  }
  std::vector<uint8_t> picture(8, 0x80);
  // The frame record takes DFRAME_RECORD_SIZE bytes, so DFRAME is laid over a zeroed byte array of
  // that size, aligned for it.
  alignas(DFRAME) uint8_t storage[DFRAME_RECORD_SIZE] = {};
  DFRAME* d = reinterpret_cast<DFRAME*>(storage);
  d->pData = picture.data();
  d->qwBytes = d->qwCapacity = picture.size();
  ASSERT_EQ(mfWriteFrame(&f, 0xFFFFFFFF, 1, 1, 1, d, nullptr, 0), MF_OK);
  // The file has to be closed before the tests open it again for reading, and a failed close
  // counts as a failed write.
  ASSERT_EQ(mfClose(&f), MF_OK);
}

// Counts from 0 among the children with the same tag and answers null when there are fewer, which
// attr() accepts but a direct GetText does not.
const TiXmlElement* nth(const TiXmlElement& parent, const char* tag, int n) {
  const TiXmlElement* e = parent.FirstChildElement(tag);
  while (e && n--) e = e->NextSiblingElement(tag);
  return e;
}

// A missing element and a missing attribute give the same mark, so an empty text means that the
// attribute is there with nothing in it.
std::string attr(const TiXmlElement* e, const char* name) {
  const char* v = e ? e->Attribute(name) : nullptr;
  return v ? v : "<none>";
}

TEST_F(VirtualDirs, ExtendedFileInfoDescribesMediaFiles) {
  // 0x61766331 is avc1 in letters and 1635148593 in decimal, and its bytes appear in reverse order
  // in the first word of the id. The code 3 has no printable letters, so it is shown as a number,
  // and its id is all zeros.
  struct Case {
    const char* file;
    uint32_t compression;
    const char* text;
    const char* value;
    const char* id;
  } cases[] = {
      {"avc.oxm", 0x61766331u, "avc1", "1635148593", "0x31637661 0x00100000 0xAA000080 0x719B3800"},
      {"bits.oxm", 3u, "3", "3", "0x00000000 0x00000000 0x00000000 0x00000000"},
  };
  for (const Case& c : cases) {
    writeContainer(media + "/" + c.file, c.compression);
    TiXmlElement parent("FileDir");
    fillInto(parent, media + "/" + c.file, std::string("/Media/") + c.file, false, false, 1, true);
    EXPECT_EQ(nth(parent, "Compression", 0)->GetText(), std::string(c.text)) << c.file;
    EXPECT_EQ(attr(nth(parent, "Compression", 0), "Value"), c.value) << c.file;
    // The tag Compression is used twice: first for the code, then for the id.
    EXPECT_EQ(nth(parent, "Compression", 1)->GetText(), std::string(c.id)) << c.file;
  }

  std::vector<std::string> comments;
  Elements e = fill(media + "/avc.oxm", "/Media/avc.oxm", false, false, 1, true, &comments);
  EXPECT_EQ(comments, std::vector<std::string>{" Extended file info for audio video files"});
  std::vector<std::string> tags;
  for (const auto& el : e) tags.push_back(el.first);
  // The comparison covers the order as well as the names, so an element added to the description
  // has to be added here at the same place.
  const std::vector<std::string> expected{
      "Locator", "Path", "PathRoot", "LocatorRoot", "FileName", "FileExt", "TotalFilesInDir", "FileType", "Icon",
      "Size", "ShortFileTypeDesc", "LongFileTypeDesc", "FileTypeFlags",
      // the extended set
      "Width", "Height", "Planes", "BitCount", "Compression", "SizeImage", "Compression", "Scale", "Rate", "Start",
      "Length", "SuggestedBufferSize", "Quality", "SampleSize", "Pitch", "FileType", "AudioType", "AudioChannels",
      "AudioFrequency", "AudioBits", "Title", "Reel", "TimeCode", "UserBits", "VITCTimeCode", "VITCUserBits",
      "PosterFrame", "A-Frame", "TotalLength", "TimeCodeType", "VITCTimeCodeType"};
  EXPECT_EQ(tags, expected);
  EXPECT_EQ(textOf(e, "Height"), "2");
  EXPECT_EQ(textOf(e, "Pitch"), "4");
  EXPECT_EQ(textOf(e, "Length"), "1");
  EXPECT_EQ(textOf(e, "TotalLength"), "1");
  EXPECT_EQ(textOf(e, "AudioChannels"), "2");
  EXPECT_EQ(textOf(e, "AudioFrequency"), "48000");
  EXPECT_EQ(textOf(e, "Title"), "Take one");
  EXPECT_EQ(textOf(e, "Reel"), "R12");
  EXPECT_EQ(textOf(e, "UserBits"), "0xFFFFFFFF");

  // All time-code types 0: the time code counts as non-drop-frame, the VITC one unnamed.
  TiXmlElement parent("FileDir");
  fillInto(parent, media + "/avc.oxm", "/Media/avc.oxm", false, false, 1, true);
  const TiXmlElement* tc = parent.FirstChildElement("TimeCode");
  ASSERT_TRUE(tc);
  EXPECT_EQ(attr(tc, "Value"), "0");
  EXPECT_EQ(attr(tc, "TcType"), "non-drop-frame");
  EXPECT_EQ(std::string(tc->GetText()), "00:00:00:00");
  // The attribute is present but empty, unlike the time code above, where type 0 is given a name.
  EXPECT_EQ(attr(parent.FirstChildElement("VITCTimeCode"), "TcType"), "");
  // The file was written with type 0, but the description shows the type it is counted as, which
  // is 2.
  EXPECT_EQ(attr(parent.FirstChildElement("TimeCodeType"), "Value"), "2");
  EXPECT_EQ(std::string(parent.FirstChildElement("TimeCodeType")->GetText()), "non-drop-frame");
  // The same 32 bits as the 0xFFFFFFFF in the element's text, here read as a signed number.
  EXPECT_EQ(attr(parent.FirstChildElement("UserBits"), "Value"), "-1");

  // No extended set without the word, for a file the layer cannot read, or at the end.
  writeFile(media + "/notmedia.mov", "not a movie");
  for (const auto& [file, extended] : {std::pair<const char*, bool>{"avc.oxm", false}, {"notmedia.mov", true}}) {
    comments.clear();
    e = fill(media + "/" + file, std::string("/Media/") + file, false, false, 1, extended, &comments);
    EXPECT_TRUE(comments.empty()) << file;
    EXPECT_EQ(textOf(e, "Width"), "<none>") << file;
    // The last element has to belong to the basic set, which ends in FileTypeFlags or, for a file
    // without those, in Size; anything from the extended set would come after it.
    EXPECT_EQ(e.back().first, textOf(e, "FileTypeFlags") == "<none>" ? "Size" : "FileTypeFlags") << file;
  }
  // The end form wins over the extended word, even for a readable media file.
  EXPECT_EQ(fill(media + "/avc.oxm", "x", false, true, 1, true).size(), 2u);

  // Over the router only the "&all" word asks for it, plain or escaped.
  EXPECT_EQ(textOf(routeElements("QELXMLFileInfo?/Media/avc.oxm&all"), "Width"), "2");
  EXPECT_EQ(textOf(routeElements("QELXMLFileInfo?/Media/avc.oxm%26all"), "Width"), "2");
  EXPECT_EQ(textOf(routeElements("QELXMLFileInfo?/Media/avc.oxm"), "Width"), "<none>");
  // The flush matters because the files were added during this test. Asking for the entry behind
  // the parent gives avc.oxm, the first name in order, and a listing leaves the extended set out
  // even for a media file.
  Elements listed = routeElements("QELXMLNextDirEntryFlush?/Media/&/Media/..");
  EXPECT_EQ(textOf(listed, "Locator"), "/Media/avc.oxm");
  EXPECT_EQ(textOf(listed, "Width"), "<none>");
}

// A movie written through FFmpeg keeps its start time code and type.
TEST_F(VirtualDirs, ExtendedFileInfoReadsAMoviesTimeCode) {
  const std::string path = media + "/tc.mov";
  // No file type is asked for here, unlike in writeContainer; the check near the end expects the
  // finished file to be known as QuickTime.
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  ASSERT_NE(f, nullptr);
  QELGENERAL g{1, 25, 0, 0, 0};
  QELVIDEO v{};
  v.bmi.biSize = 40;
  v.bmi.biWidth = 16;
  v.bmi.biHeight = 2;
  v.bmi.biCompression = v.fourcc = MF_FOURCC('2', 'v', 'u', 'y');
  v.scale = 1;
  v.rate = 25;
  // Type 8 is the one the description below calls pal.
  QELTCINFO tcInfo{8, 8, 8, 0, MF_NO_TC, MF_NO_TC};
  ASSERT_EQ(mfSetFileInfo(&f, 1, &g, &v, nullptr, &tcInfo), MF_OK);
  // 2vuy takes two bytes for each pixel, so 16 by 2 pixels need 64 bytes.
  std::vector<uint8_t> picture(16 * 2 * 2, 0x80);
  alignas(DFRAME) uint8_t storage[DFRAME_RECORD_SIZE] = {};
  DFRAME* d = reinterpret_cast<DFRAME*>(storage);
  d->pData = picture.data();
  d->qwBytes = d->qwCapacity = picture.size();
  // The time code travels in the frame's own info block, so it must be set before the write: 3600
  // seconds at 25 frames are 90000.
  reinterpret_cast<FRAME_INFO*>(d->info)->ltc = 90000;  // one hour at 25 frames
  ASSERT_EQ(mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 1, 1, d, nullptr, 0xFFFFFFFF), MF_OK);
  // Closing finishes the movie, so the description has to be read after it.
  ASSERT_EQ(mfClose(&f), MF_OK);

  TiXmlElement parent("FileDir");
  fillInto(parent, path, "/Media/tc.mov", false, false, 1, true);
  const TiXmlElement* tc = parent.FirstChildElement("TimeCode");
  ASSERT_TRUE(tc);
  EXPECT_EQ(attr(tc, "Value"), "90000");
  EXPECT_EQ(attr(tc, "TcType"), "pal");
  EXPECT_EQ(std::string(tc->GetText()), "01:00:00.00");  // the PAL form
  EXPECT_EQ(std::string(nth(parent, "Compression", 0)->GetText()), "2vuy");
  // The first FileType belongs to the basic set; the second, from the extended set, holds the
  // layer's type number.
  EXPECT_EQ(std::string(nth(parent, "FileType", 1)->GetText()), std::to_string(MF_TYPE_QUICKTIME));
  EXPECT_EQ(std::string(parent.FirstChildElement("Width")->GetText()), "16");
}

}  // namespace
