/*
 * Exercises the file-based NDI layer through its public calls and its test interface, with real
 * announcement files and forked processes. The fixture gives each test an empty registry, cleared
 * records and an initialised library; the tests then create senders, list them through a fresh
 * finder and look at the folder itself. They cover naming, stale and malformed announcements, exit
 * clean-up, the choice of folder, forced failures, scripted sources and recording. XDG_RUNTIME_DIR
 * must be set to a folder that holds nothing but the registry, as one test checks its contents.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ndi_testing.h"
#include "ndilib.h"
#include "ymos.h"
#include "testsupport.h"

namespace fs = std::filesystem;
using orlivex::test::readFile;
using orlivex::test::writeFile;

namespace {

class NdiLayerTest : public ::testing::Test {
 protected:
  // The order matters: the announcements are withdrawn while their paths are still known, then the
  // folder goes, and the reset comes before initialising because it clears that flag.
  void SetUp() override {
    ndiTestWithdrawAll();
    // Fixtures written by hand are not withdrawn.
    std::error_code ec;
    fs::remove_all(ndiTestRegistryDir(), ec);
    ndiTestReset();
    ASSERT_TRUE(NDIlib_is_supported_CPU());
    ASSERT_TRUE(NDIlib_initialize());
  }
  void TearDown() override { ndiTestWithdrawAll(); }

  // Answers null when creation fails, which several tests expect. The sender is never released
  // here, because the layer keeps it to the end of the process.
  static NDIlib_send_instance_t makeSender(const char* name) {
    NDIlib_send_create_t settings{name, nullptr, true, true};
    return NDIlib_send_create(&settings);
  }

  // name -> URL of every source a fresh finder lists.
  static std::multimap<std::string, std::string> listed() {
    NDIlib_find_create_t settings{true, nullptr, nullptr};
    NDIlib_find_instance_t finder = NDIlib_find_create2(&settings);
    EXPECT_NE(finder, nullptr);
    std::multimap<std::string, std::string> out;
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_sources(finder, &count, 100);
    // Copies the strings, since the finder owns them and is destroyed before the result is used. A
    // multimap keeps sources that share a name.
    for (uint32_t i = 0; i < count; ++i) out.emplace(sources[i].p_ndi_name, sources[i].p_url_address);
    NDIlib_find_destroy(finder);
    return out;
  }

  // Lists every entry, hidden ones too, so a temporary file left behind would be noticed. Asking
  // for the folder also creates it, so the iterator has something to open.
  static std::vector<std::string> registryFiles() {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(ndiTestRegistryDir())) files.push_back(e.path().string());
    return files;
  }
};

TEST_F(NdiLayerTest, SenderIsListedUnderItsNameWithAnAddressOfThisProcessUntilWithdrawn) {
  ASSERT_NE(makeSender("Scopes A"), nullptr);
  const std::string dir = ndiTestRegistryDir();
  EXPECT_EQ(dir, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/orlivex-ndi/");
  // Owner rights alone are expected, matching the mode 0700 used to create the folder.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

  auto sources = listed();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources.begin()->first, "Scopes A");
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  const std::string url = sources.begin()->second;
  // rfind with position 0 can match just at the start, so this is a prefix test.
  EXPECT_EQ(url.rfind("orlivex-ndi://", 0), 0u) << url;
  EXPECT_NE(url.find("/" + std::to_string(getpid()) + "/"), std::string::npos) << url;

  ndiTestWithdrawAll();
  // Both views are checked: a file could remain in the folder and yet not be listed.
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(registryFiles().empty());
}

TEST_F(NdiLayerTest, NamesThatLookLikePathsStayInsideTheRegistry) {
  // The names try path steps, a hidden file, a line end and non-ASCII bytes. "%41" would come back
  // as "A" if '%' were not escaped itself; it is stored as "%2541". The 600 slashes exceed what
  // fits in a file name.
  const std::vector<std::string> names = {"../../escape", "a/b", "..", ".hidden", "line\nbreak", "%41", "Ünïcode ☺",
                                          std::string(600, '/')};
  for (const std::string& name : names) ASSERT_NE(makeSender(name.c_str()), nullptr) << name;

  // The registry path ends in a slash, so parent_path removes just that and gives the folder
  // itself, comparable with the parent of each file.
  const fs::path dir = fs::path(ndiTestRegistryDir()).parent_path();
  const auto files = registryFiles();
  EXPECT_EQ(files.size(), names.size());
  for (const std::string& file : files) {
    EXPECT_EQ(fs::path(file).parent_path(), dir) << file;
    // The 600 slashes are cut to 159 encoded bytes, which leaves room for the pid, the sequence
    // and the suffix below the usual limit of 255.
    EXPECT_LE(fs::path(file).filename().string().size(), 255u);
  }
  // Nothing written beside the registry folder or above it.
  for (const auto& e : fs::directory_iterator(dir.parent_path())) EXPECT_EQ(e.path(), dir);

  // The full names must come back, including the long one: its "name" line takes 1800 encoded
  // bytes, still below the 4096 allowed for an announcement.
  std::multiset<std::string> expected(names.begin(), names.end()), got;
  for (const auto& [name, url] : listed()) got.insert(name);
  EXPECT_EQ(got, expected);
}

TEST_F(NdiLayerTest, AnnouncementsOfFinishedProcessesAndMalformedOnesAreNotListed) {
  ASSERT_NE(makeSender("alive"), nullptr);
  const auto files = registryFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string good = readFile(files[0]);
  const std::string self = "pid " + std::to_string(getpid()) + "\n";
  ASSERT_NE(good.find(self), std::string::npos) << good;

  pid_t child = fork();
  // _exit skips the exit handlers, so this child ends without running the layer's clean-up.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Reaping matters: until then the child is a zombie, and kill would still find its pid.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);

  // Changes the first match in a valid announcement, so each fixture is wrong in one respect. The
  // text looked for must occur, or replace throws.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string dir = ndiTestRegistryDir();
  // "reused pid" puts a 1 before the start time, so 5000 would become 15000 and no longer match
  // this living process. "no address" renames the key, which the reader ignores and then misses
  // the URL. "too long" passes the 4096 byte limit.
  const std::map<std::string, std::string> fixtures = {
      {"finished", edited(self, "pid " + std::to_string(child) + "\n")},
      {"reused pid", edited("start ", "start 1")},
      {"no header", edited("orlivex-ndi 1\n", "")},
      {"bad name", edited("name alive", "name al/ive")},
      {"broken escape", edited("name alive", "name alive%4")},
      {"no address", edited("url ", "uri ")},
      {"too long", good + std::string(5000, 'x')},
      {"empty", ""},
  };
  int n = 0;
  for (const auto& [what, text] : fixtures) ASSERT_TRUE(writeFile(dir + "f" + std::to_string(n++) + ".ann", text)) << what;
  // The target is a valid announcement, so following the link would list "alive" twice.
  fs::create_symlink(files[0], dir + "link.ann");
  // A folder can be opened for reading, so it is the regular-file check that has to refuse it.
  fs::create_directory(dir + "folder.ann");

  auto sources = listed();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources.begin()->first, "alive");
}

TEST_F(NdiLayerTest, AProcessThatExitsTakesItsAnnouncementsAlong) {
  pid_t child = fork();
  if (child == 0) {
    NDIlib_send_create_t settings{"child", nullptr, true, true};
    // std::exit runs the handlers registered with atexit, unlike _exit, and that is what removes
    // the child's file. The exit code tells the parent whether the sender was made, so an empty
    // folder cannot pass for success.
    std::exit(NDIlib_send_create(&settings) ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(registryFiles().empty());
}

TEST_F(NdiLayerTest, WithoutARuntimeFolderTheRegistryLivesInTheConfigurationFolder) {
  // registryDir turns to the configuration folder when this variable does not hold an absolute
  // path.
  orlivex::test::ScopedEnv unset("XDG_RUNTIME_DIR", "");
  char config[4096];
  ASSERT_GE(ymOSGetConfigDir(config, 0, sizeof(config)), 0);
  EXPECT_EQ(fs::path(ndiTestRegistryDir()), fs::path(config) / "ndi/");
  // TearDown can remove this file whichever folder is current by then, because withdrawing uses
  // the path stored at creation.
  ASSERT_NE(makeSender("in config"), nullptr);
  EXPECT_EQ(listed().count("in config"), 1u);
}

TEST_F(NdiLayerTest, FailuresAndAnUninitialisedLibraryMakeNothing) {
  // The four flags in the last row are the expected answers, not inputs. A processor failure
  // blocks all four steps, while a finder failure leaves senders working and the other way round.
  struct Case {
    const char* what;
    int failures;
    bool initialise;
    bool supported, initialised, finder, sender;
  } cases[] = {
      {"processor", NDI_TEST_FAIL_CPU, true, false, false, false, false},
      {"initialise", NDI_TEST_FAIL_INIT, true, true, false, false, false},
      {"finder", NDI_TEST_FAIL_FINDER, true, true, true, false, true},
      {"sender", NDI_TEST_FAIL_SENDER, true, true, true, true, false},
      {"not initialised", 0, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    // Must come before the mask is set, as the reset clears it; it also undoes the initialisation
    // of the previous case.
    ndiTestReset();
    ndiTestSetFailures(c.failures);
    EXPECT_EQ(NDIlib_is_supported_CPU(), c.supported) << c.what;
    if (c.initialise) {
      EXPECT_EQ(NDIlib_initialize(), c.initialised) << c.what;
    }
    NDIlib_find_create_t find{true, nullptr, nullptr};
    NDIlib_find_instance_t finder = NDIlib_find_create2(&find);
    EXPECT_EQ(finder != nullptr, c.finder) << c.what;
    // The finder is null in the cases that expect none, and destroying null does nothing.
    NDIlib_find_destroy(finder);
    EXPECT_EQ(makeSender("x") != nullptr, c.sender) << c.what;
  }
  // Starts from a working library, so the null results below can come from the arguments alone.
  ndiTestReset();
  NDIlib_initialize();
  EXPECT_EQ(makeSender(""), nullptr);
  EXPECT_EQ(NDIlib_send_create(nullptr), nullptr);
  EXPECT_EQ(NDIlib_find_create2(nullptr), nullptr);
}

TEST_F(NdiLayerTest, ScriptedSourcesReplaceTheRegistryAndLocalSourcesCanBeLeftOut) {
  ASSERT_NE(makeSender("real"), nullptr);
  // Given out of alphabetical order on purpose: the checks below expect "b" first, since scripts
  // are not sorted as registry scans are.
  ndiTestScriptSources({{"b", "u2"}, {"a", "u1"}});
  NDIlib_find_create_t settings{true, nullptr, nullptr};
  NDIlib_find_instance_t finder = NDIlib_find_create2(&settings);
  uint32_t count = 0;
  const NDIlib_source_t* sources = NDIlib_find_get_sources(finder, &count, 100);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(sources[0].p_ndi_name, "b");
  EXPECT_STREQ(sources[1].p_url_address, "u1");
  NDIlib_find_destroy(finder);

  // The script has to go first, because it would be listed even by a finder without local sources.
  ndiTestScriptOff();
  settings.show_local_sources = false;
  finder = NDIlib_find_create2(&settings);
  EXPECT_EQ(NDIlib_find_get_sources(finder, &count, 100), nullptr);
  EXPECT_EQ(count, 0u);
  NDIlib_find_destroy(finder);
}

TEST_F(NdiLayerTest, FramesAndMetadataAreRecordedAndNotReadAfterTheCall) {
  NDIlib_send_instance_t sender = makeSender("rec");
  ASSERT_NE(sender, nullptr);
  // Length 0 makes the layer measure the text itself, so the record holds its four characters.
  NDIlib_metadata_frame_t meta{0, NDIlib_send_timecode_synthesize, "<m/>"};
  NDIlib_send_add_connection_metadata(sender, &meta);

  // Four bytes for each of 2 by 3 pixels, 24 in all, matching the stride of 8 times 3 lines that
  // gets hashed.
  auto* pixels = new uint8_t[4 * 2 * 3]();
  NDIlib_video_frame_v2_t frame{};
  frame.xres = 2;
  frame.yres = 3;
  frame.FourCC = NDIlib_FourCC_video_type_BGRX;
  frame.line_stride_in_bytes = 8;
  frame.p_data = pixels;
  NDIlib_send_send_video_v2(sender, &frame);
  delete[] pixels;  // the layer must not touch it again

  ASSERT_EQ(ndiTestMetadata().size(), 1u);
  EXPECT_EQ(ndiTestMetadata()[0].text, "<m/>");
  ASSERT_EQ(ndiTestFrames().size(), 1u);
  EXPECT_EQ(ndiTestFrames()[0].xres, 2);
  // The letters B, G, R, X are 0x42, 0x47, 0x52, 0x58, with the first in the lowest byte.
  EXPECT_EQ(ndiTestFrames()[0].fourcc, 0x58524742u);
  EXPECT_NE(ndiTestFrames()[0].hash, 0u);
  ASSERT_EQ(ndiTestSenders().size(), 1u);
  EXPECT_TRUE(ndiTestSenders()[0].clockVideo);
}

}  // namespace
