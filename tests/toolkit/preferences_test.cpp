/*
 * Runs the preferences store against real files in temporary folders: the text it reads and
 * writes, when a change reaches the disk, how edits by other programs are merged, and what happens
 * to files it cannot read or must not replace. The store works in the background, so tests wait
 * for a visible effect instead of a fixed time. Where an outside edit follows a write by the
 * store, a folder watch is armed first and the store's own write is seen to be taken in before the
 * edit is made. Tests of timing and of dated file names hand the store a clock they control, and
 * faults that would affect the whole process run in a child.
 */
#include "toolkit/preferences.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "capture_stderr.h"
#include "temp_dir.h"
#include "toolkit/details/folder_changes.h"
#include "toolkit/details/preferences_file.h"
#include "toolkit/process_setup.h"

namespace sunmere::toolkit {
namespace {

using namespace std::chrono_literals;

// Asks every 5 ms and returns as soon as the condition holds, so the limit costs time only on
// failure. The last look after the limit catches a condition that came true during the final
// sleep.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// Watches a folder for "preferences.json" being opened for reading and closed again: how the
// store's watcher shows that it took a change in. Armed before the change it should see.
class ReadWatch {
 public:
  // The event chosen is the closing of a file that was not open for writing, so closing a file
  // after writing it does not count as a read. The descriptor does not block, as the waiting is
  // done in poll.
  explicit ReadWatch(const std::filesystem::path& folder) : inotify_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    inotify_add_watch(inotify_, folder.c_str(), IN_CLOSE_NOWRITE);
  }
  ~ReadWatch() { ::close(inotify_); }
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;

  // Events for other names are taken out of the queue and the wait goes on with what is left of
  // the limit. False means that the time ran out or that poll failed.
  bool waitForRead(std::chrono::milliseconds limit = 3000ms) const {
    for (auto end = std::chrono::steady_clock::now() + limit;;) {
      // Rounded up, because a remainder under one millisecond would otherwise become 0 and end the
      // wait early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      pollfd ready{inotify_, POLLIN, 0};
      if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) != 1) return false;
      if (drainFolderChanges(inotify_, [](std::string_view name) { return name == Preferences::kFileName; }))
        return true;
    }
  }

 private:
  int inotify_;
};

// A clock that moves only when the test moves it.
struct ManualClock {
  // Atomic, like the other two fields, because the store's threads read the clock while the test
  // moves it.
  std::atomic<std::chrono::steady_clock::time_point> steady{std::chrono::steady_clock::time_point{} + 1h};
  std::atomic<std::time_t> calendar{1765800000};  // 2025-12-15 12:00:00 UTC

  // The number of writes done when the store's writer last went to sleep with nothing to do.
  std::atomic<int64_t> writerIdleAfter{-1};

  // The functions hold a pointer to this clock, so it has to outlive the store. Tests declare it
  // first for that reason.
  PreferencesClock handOut() {
    return {[this] { return steady.load(); }, [this] { return calendar.load(); },
            [this](uint64_t writes) { writerIdleAfter = static_cast<int64_t>(writes); }};
  }
  // Reading and storing are two separate steps, so a single thread has to do all the moving.
  void advance(std::chrono::milliseconds by) { steady = steady.load() + by; }
};

// Local time is UTC while it lives, so calendar names can be compared whole.
class UtcTimeZone {
 public:
  // The old value is copied before it is overwritten, as the pointer from getenv need not survive
  // setenv. The C library takes up the new zone at tzset.
  UtcTimeZone() {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcTimeZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all. The destructor then removes the variable, since an empty TZ
  // is not the same as none.
  std::optional<std::string> saved_;
};

// Keys sort by their bytes: capitals before small letters, and the two-byte é last. The number
// 9007199254740993 is 2^53 + 1, which no double holds, so its exact digits show that integers do
// not pass through one.
TEST(PreferencesFile, FormatsOneSortedLine) {
  std::map<std::string, PreferenceValue> values = {
      {"resp.After", std::string("t3_<&>")}, {"ApplicationLuckyNumber", 7.9},
      {"Z", int64_t{9007199254740993}},      {"b", true},
      {"a", RawJson{R"({"x":[1,null]})"}},   {"\xc3\xa9", std::string("")},
  };
  EXPECT_EQ(formatPreferences(values),
            "{\"ApplicationLuckyNumber\":7.9,\"Z\":9007199254740993,\"a\":{\"x\":[1,null]},\"b\":true,"
            "\"resp.After\":\"t3_\\u003c\\u0026\\u003e\",\"\xc3\xa9\":\"\"}\n");
  EXPECT_EQ(formatPreferences({}), "{}\n");
}

// Whatever follows the first object is ignored. A whole number such as 21 comes back as a double,
// and lists, objects and null are held as compact JSON text.
TEST(PreferencesFile, ReadsTheFirstObjectWithNumbersAsFloats) {
  auto values = parsePreferences(R"({"n": 21, "f": 7.9, "s": "x", "o": {"k": [1, 2]}, "z": null} {"later": 1})");
  ASSERT_TRUE(values.has_value()) << values.error();
  EXPECT_EQ(values->at("n"), PreferenceValue(21.0));
  EXPECT_EQ(values->at("f"), PreferenceValue(7.9));
  EXPECT_EQ(values->at("s"), PreferenceValue(std::string("x")));
  EXPECT_EQ(values->at("o"), PreferenceValue(RawJson{R"({"k":[1,2]})"}));
  EXPECT_EQ(values->at("z"), PreferenceValue(RawJson{"null"}));
  EXPECT_FALSE(values->contains("later"));
  // Nothing at all, valid JSON that is no object, and text that breaks off are errors, not empty
  // results.
  for (std::string bad : {"", "[1]", "\"text\"", "{\"a\":", "nul"})
    EXPECT_FALSE(parsePreferences(bad).has_value()) << bad;

  // What the writer makes of large integral values reads back.
  std::map<std::string, PreferenceValue> large = {
      {"n", 1e20}, {"m", -1.8446744073709552e19}, {"s", std::string("12345678901234567890")}, {"z", -0.0}};
  auto reread = parsePreferences(formatPreferences(large));
  ASSERT_TRUE(reread.has_value()) << formatPreferences(large) << ": " << reread.error();
  EXPECT_EQ(formatPreferences(*reread), formatPreferences(large));
  // Negative zero equals zero in a comparison, so the sign bit is what shows that it survived.
  EXPECT_TRUE(std::signbit(std::get<double>(reread->at("z"))));
}

TEST(PreferencesFile, HandEditedValuesComeBackInTheWritersOneForm) {
  struct Case {
    std::string file, written;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  // The long numbers come back as 12345678901234567000: the shortest digits that give the same
  // double, filled up with zeros. Keys are sorted at the top level only, so the nested object
  // keeps its order z, big, e, f.
  std::vector<Case> cases = {
      {R"({"n":[2.50,-0],"t":"a<b"})", R"({"n":[2.5,-0],"t":"a\u003cb"})"},
      {R"({"o":{"z":"<&>","big":12345678901234567890,"e":1E3,"f":0.1e-6}})",
       R"({"o":{"z":"\u003c\u0026\u003e","big":12345678901234567000,"e":1000,"f":1e-7}})"},
      {R"({"big":12345678901234567890,"neg":-12345678901234567890})",
       R"({"big":12345678901234567000,"neg":-12345678901234567000})"},
      {R"({"l":[null,true,"x\/y\u00e9\u2028"],"z":null})", "{\"l\":[null,true,\"x/y\xc3\xa9\\u2028\"],\"z\":null}"},
      // One bad byte costs no key, nested or not.
      {"{\"a\":\"ok\",\"b\":\"bad \xff\" , \"c\":[\"\xc3\"],\"k\xfe\":1}",
       "{\"a\":\"ok\",\"b\":\"bad " + replacement + "\",\"c\":[\"" + replacement + "\"],\"k" + replacement + "\":1}"},
      // An encoded surrogate and an overlong form are no UTF-8 either: each byte reads as U+FFFD.
      {"{\"s\":\"\xed\xa0\x80\",\"o\":\"\xe0\x80\x80\"}", "{\"o\":\"" + replacement + replacement + replacement +
                                                              "\",\"s\":\"" + replacement + replacement + replacement +
                                                              "\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto values = parsePreferences(c.file);
    if (!values) {
      // Reports the row and goes on. An ASSERT here would leave the rows after it untested.
      ADD_FAILURE() << values.error();
      continue;
    }
    EXPECT_EQ(formatPreferences(*values), c.written + "\n");
  }
}

TEST(Preferences, ReadsIntegersAndTextWithTheirFallbacks) {
  TempDir dir;
  std::string root = dir / "cfg/deskkit/app";
  std::filesystem::create_directories(root);
  writeText(root + "/preferences.json",
            R"({"lucky":7.9,"negative":-7.9,"whole":21,"huge":1e300,"text":"a.b","flag":true,"list":[1]})");
  Preferences preferences(root);
  struct Case {
    std::string key;
    int64_t expected;
  };
  // The fallback 42 stands for an absent key only. A present value that is no number gives 0,
  // fractions are cut towards zero (-7.9 gives -7, not -8), and 1e300 stops at the largest 64-bit
  // integer.
  for (const auto& c : std::vector<Case>{{"lucky", 7},
                                         {"negative", -7},
                                         {"whole", 21},
                                         {"huge", INT64_MAX},
                                         {"text", 0},
                                         {"flag", 0},
                                         {"list", 0},
                                         {"absent", 42}})
    EXPECT_EQ(preferences.intWithFallback(c.key, 42), c.expected) << c.key;
  EXPECT_EQ(preferences.string("text"), "a.b");
  EXPECT_EQ(preferences.string("absent"), "");
  EXPECT_EQ(preferences.string("lucky"), "");
  // Reading stores nothing.
  preferences.close();
  // The text has unsorted keys and no line end, so any rewrite by the store would show in this
  // comparison.
  EXPECT_EQ(readText(root + "/preferences.json"),
            R"({"lucky":7.9,"negative":-7.9,"whole":21,"huge":1e300,"text":"a.b","flag":true,"list":[1]})");
}

TEST(Preferences, StartCreatesTheFolderButNoFile) {
  TempDir dir;
  std::string root = dir / "a/b/deskkit/app";
  // Fixes what the modes below depend on: with 022 a new file gets 0666 less 022, which is 0644,
  // while the folder is 0700. The umask belongs to the whole process, so it is put back once the
  // store in the inner block is gone.
  mode_t old = umask(022);
  {
    Preferences preferences(root);
    struct stat status {};
    ASSERT_EQ(stat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(root + "/preferences.json"));
    // The first change has no earlier write to keep away from, so the file is there when the call
    // returns.
    preferences.setString("resp.After", " ");
    ASSERT_EQ(stat((root + "/preferences.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(readText(root + "/preferences.json"), "{\"resp.After\":\" \"}\n");
  }
  umask(old);
}

TEST(Preferences, SettingTheHeldValueAgainWritesNothing) {
  TempDir dir;
  // With no quiet span a second write would happen at once, so an unchanged file cannot be put
  // down to waiting.
  Preferences preferences(dir.path().string(), 0ms);
  preferences.setString("k", "v");
  struct stat before {};
  struct stat after {};
  stat((dir / "preferences.json").c_str(), &before);
  preferences.setString("k", "v");
  stat((dir / "preferences.json").c_str(), &after);
  // A write puts a new file at the name and so changes the inode. The same inode means that
  // nothing was written.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(Preferences, ChangesInTheQuietSpanAreWrittenOnceItEnds) {
  TempDir dir;
  ManualClock clock;
  Preferences preferences(dir.path().string(), 100ms, clock.handOut());
  std::string file = dir / "preferences.json";
  preferences.setString("a", "1");
  EXPECT_EQ(readText(file), "{\"a\":\"1\"}\n");
  // Asleep since that write ended: only the change itself can wake the writer now.
  ASSERT_TRUE(eventually([&] { return clock.writerIdleAfter == 1; }));
  // One millisecond short of the span of 100: both changes below have to stay in memory.
  clock.advance(99ms);
  preferences.setString("b", "2");
  preferences.setString("c", "3");
  EXPECT_EQ(readText(file), "{\"a\":\"1\"}\n") << "written inside the quiet span";
  clock.advance(1ms);
  // The clock now stands at the full 100 ms. Both changes go out in a single write, which is why
  // the count waited for next is 2 and not 3.
  EXPECT_TRUE(eventually([&] { return readText(file) == "{\"a\":\"1\",\"b\":\"2\",\"c\":\"3\"}\n"; }));
  // That write opened a span of its own, dated when the writer is done with it; once it has
  // passed, a change is on disk at once.
  ASSERT_TRUE(eventually([&] { return clock.writerIdleAfter == 2; }));
  clock.advance(100ms);
  // Checked without waiting, because the span opened by the second write has passed and the call
  // itself does the write.
  preferences.setString("d", "4");
  EXPECT_EQ(readText(file), "{\"a\":\"1\",\"b\":\"2\",\"c\":\"3\",\"d\":\"4\"}\n");
}

TEST(Preferences, AChangeStillWaitingIsWrittenOnClose) {
  TempDir dir;
  // The first value goes to disk at once and opens a span of 10 s. The second falls inside it, so
  // closing has to write it and not wait for the span to end.
  Preferences preferences(dir.path().string(), 10s);
  preferences.setString("resp.After", "t3_one");
  preferences.setString("resp.After", "t3_two");
  preferences.close();
  EXPECT_EQ(readText(dir / "preferences.json"), "{\"resp.After\":\"t3_two\"}\n");
}

TEST(Preferences, OutsideEditsAreMergedWhetherWrittenInPlaceOrRenamedOver) {
  TempDir dir;
  std::string file = dir / "preferences.json";
  Preferences preferences(dir.path().string(), 0ms);
  // The store's own writes raise events too: the outside edit comes once they were taken in.
  ReadWatch watch(dir.path());
  preferences.setString("mine", "kept");
  preferences.setString("resp.After", "old");
  ASSERT_TRUE(watch.waitForRead());

  writeText(file, R"({"resp.After":"edited","other":"x"})");
  EXPECT_TRUE(eventually([&] { return preferences.string("resp.After") == "edited"; }));
  EXPECT_EQ(preferences.string("other"), "x");
  // A merge takes over the keys found in the file and leaves the rest alone, so a key missing from
  // an outside edit is not dropped.
  EXPECT_EQ(preferences.string("mine"), "kept");

  // Each rename puts a different inode at the name, so a watcher tied to the first file would stop
  // seeing edits after one round.
  for (int i = 0; i < 20; ++i) {
    std::string value = "renamed" + std::to_string(i);
    writeText(dir / "elsewhere.tmp", R"({"resp.After":")" + value + "\"}");
    std::filesystem::rename(dir / "elsewhere.tmp", file);
    EXPECT_TRUE(eventually([&] { return preferences.string("resp.After") == value; })) << value;
  }
  // A merge never writes: the file keeps the outside text.
  EXPECT_EQ(readText(file), R"({"resp.After":"renamed19"})");
}

TEST(Preferences, EveryOutsideChangeButADeletionIsReadBack) {
  namespace fs = std::filesystem;
  // As long as the text the store writes for "old", asserted below. Comparing sizes alone would
  // miss the edit, and writing over the old text leaves no tail behind.
  const std::string edited = "{\"resp.After\":\"new\"}\n";
  struct Case {
    std::string change;
    std::function<void(TempDir&, const std::string& file, Preferences&)> make;
  };
  std::vector<Case> cases = {
      {"a symbolic link made under its name",
       [&](TempDir& dir, const std::string& file, Preferences&) {
         fs::create_directories(dir / "other");
         writeText(dir / "other/x.json", edited);
         fs::remove(file);
         fs::create_symlink(dir / "other/x.json", file);
       }},
      {"a hard link made under its name",
       [&](TempDir& dir, const std::string& file, Preferences&) {
         fs::create_directories(dir / "other");
         writeText(dir / "other/x.json", edited);
         fs::remove(file);
         fs::create_hard_link(dir / "other/x.json", file);
       }},
      {"a write through a descriptor that stays open",
       [&](TempDir&, const std::string& file, Preferences& preferences) {
         // Opened without truncating, so the file is not empty at any moment and the edit arrives
         // in a single write.
         int fd = ::open(file.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(::pwrite(fd, edited.data(), edited.size(), 0), static_cast<ssize_t>(edited.size()));
         // The descriptor is still open here, so the store has to react to the write itself and
         // not just to the closing that follows.
         EXPECT_TRUE(eventually([&] { return preferences.string("resp.After") == "new"; })) << "while still open";
         ::close(fd);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    TempDir dir;
    std::string file = dir / "preferences.json";
    Preferences preferences(dir.path().string(), 0ms);
    ReadWatch watch(dir.path());
    preferences.setString("resp.After", "old");
    // Without this wait, a late read of the store's own write could be mixed up with the outside
    // change.
    ASSERT_TRUE(watch.waitForRead()) << "the store's own write taken in";
    ASSERT_EQ(readText(file).size(), edited.size());
    c.make(dir, file, preferences);
    EXPECT_TRUE(eventually([&] { return preferences.string("resp.After") == "new"; })) << c.change;
  }

  // Emptied in place: reported, and the held value stays.
  TempDir dir;
  std::string file = dir / "preferences.json";
  std::string out = captureStderr([&] {
    Preferences preferences(dir.path().string(), 0ms);
    ReadWatch watch(dir.path());
    preferences.setString("resp.After", "old");
    ASSERT_TRUE(watch.waitForRead()) << "the store's own write taken in";
    ASSERT_EQ(::truncate(file.c_str(), 0), 0);
    ASSERT_TRUE(watch.waitForRead()) << "the emptied file read";
    preferences.close();  // waits for the watcher, so whatever it makes of the read is done
    EXPECT_EQ(preferences.string("resp.After"), "old");
  });
  auto messages = logMessages(out);
  // One report makes three messages: the heading, the cause and the place. A count of 3 therefore
  // means that the fault was told once.
  ASSERT_EQ(messages.size(), 3u) << out;
  EXPECT_EQ(messages[0], "Deskkit error:  Preferences load error:");
  EXPECT_EQ(messages[1], "  Cause: unexpected end of JSON input");
}

TEST(Preferences, AWriteThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directories(dir / "root");
  fs::create_directories(dir / "real");
  writeText(dir / "real/prefs.json", R"({"a":"1"})");
  // The target is relative, so it is resolved from the folder of the link and not from the working
  // directory of the process.
  fs::create_symlink("../real/prefs.json", dir / "root/preferences.json");
  struct stat before {};
  ASSERT_EQ(::stat((dir / "real/prefs.json").c_str(), &before), 0);
  Preferences preferences(dir / "root", 0ms);
  EXPECT_EQ(preferences.string("a"), "1");
  preferences.setString("resp.After", "x");
  preferences.close();
  EXPECT_TRUE(fs::is_symlink(dir / "root/preferences.json"));
  EXPECT_EQ(fs::read_symlink(dir / "root/preferences.json"), "../real/prefs.json");
  EXPECT_EQ(readText(dir / "real/prefs.json"), "{\"a\":\"1\",\"resp.After\":\"x\"}\n");
  struct stat after {};
  ASSERT_EQ(::stat((dir / "real/prefs.json").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename, not rewritten in place";
  // One entry means that just the target is left in its folder. The check after it says the same
  // of the link's folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1)
      << "no temporary file left";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "root"), fs::directory_iterator()), 1);
}

TEST(Preferences, AReplacedFileKeepsItsPermissionBitsWhateverTheUmask) {
  struct Case {
    mode_t mode;  // of the file before the write; 0: no file yet
    mode_t umask;
    mode_t expected;
  };
  // An existing file keeps its own bits, so 0644 stays 0644 even under umask 0077. A new file
  // follows the umask: 0666 less 0077 is 0600, and less 0022 is 0644.
  std::vector<Case> cases = {
      {0600, 0000, 0600}, {0600, 0077, 0600}, {0640, 0000, 0640}, {0640, 0027, 0640},
      {0644, 0077, 0644}, {0, 0022, 0644},    {0, 0077, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "mode " << c.mode << ", umask " << c.umask);
    TempDir dir;
    std::string file = dir / "preferences.json";
    if (c.mode) {
      writeText(file, "{}\n");
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    // Set after the starting file is made and put back after the store's block, so that it covers
    // the store's work and does not leak into later rows.
    mode_t saved = ::umask(c.umask);
    {
      Preferences preferences(dir.path().string(), 0ms);
      preferences.setString("resp.After", "t3_next");
    }
    ::umask(saved);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask takes in the set-id and sticky bits too, so a stray one of those would fail the
    // row.
    EXPECT_EQ(status.st_mode & 07777, c.expected) << std::oct << (status.st_mode & 07777);
    EXPECT_EQ(readText(file), "{\"resp.After\":\"t3_next\"}\n");
  }
}

TEST(Preferences, ADeletedFileIsRecreatedWithEveryHeldKeyOnTheNextChange) {
  TempDir dir;
  std::string file = dir / "preferences.json";
  Preferences preferences(dir.path().string(), 0ms);
  preferences.setString("resp.After", "t3_abc");
  preferences.setString("other", "x");
  std::filesystem::remove(file);
  // A deletion must change nothing: only waiting can show that nothing happened.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(preferences.string("resp.After"), "t3_abc");
  preferences.setString("resp.After", " ");
  // The key "other" was not touched after the deletion. It is here because a write puts out the
  // held values and not just the one that changed.
  EXPECT_EQ(readText(file), "{\"other\":\"x\",\"resp.After\":\" \"}\n");
}

TEST(Preferences, ReportsRealFaultsInThreeLines) {
  TempDir dir;
  writeText(dir / "blocker", "not a folder");
  std::string out = captureStderr([&] {
    // The folder cannot be made because its parent is a plain file. Loading, watching and saving
    // each run into that.
    Preferences preferences(dir / "blocker/app");
    preferences.setString("k", "v");
    EXPECT_EQ(preferences.string("k"), "v") << "the held value survives";
    preferences.close();
  });
  auto messages = logMessages(out);
  // Three reports of three lines each, which is why the headings are looked for at 0, 3 and 6.
  ASSERT_EQ(messages.size(), 9u) << out;
  EXPECT_EQ(messages[0], "Deskkit error:  Preferences load error:");
  EXPECT_TRUE(messages[1].starts_with("  Cause: mkdir ")) << messages[1];
  EXPECT_TRUE(messages[2].starts_with("  At: preferences.cpp:")) << messages[2];
  EXPECT_EQ(messages[3], "Deskkit error:  Unable to create settings storage:");
  EXPECT_EQ(messages[6], "Deskkit error:  Failed on saving preferences");
  EXPECT_NE(messages[7].find("Not a directory"), std::string::npos) << messages[7];

  std::filesystem::create_directories(dir / "broken");
  writeText(dir / "broken/preferences.json", "{\"resp.After\": ");
  out = captureStderr([&] { Preferences preferences(dir / "broken"); });
  messages = logMessages(out);
  ASSERT_EQ(messages.size(), 3u) << out;
  EXPECT_EQ(messages[0], "Deskkit error:  Preferences load error:");
  EXPECT_EQ(messages[1], "  Cause: unexpected end of JSON input");

  // An empty file is a load error as well, unlike a file that does not exist.
  writeText(dir / "broken/preferences.json", "");
  out = captureStderr([&] {
    Preferences preferences(dir / "broken");
    EXPECT_EQ(preferences.string("resp.After"), "");
  });
  EXPECT_EQ(logMessages(out).at(0), "Deskkit error:  Preferences load error:");
}

TEST(Preferences, WatchSetUpFailureIsReportedAndCloseStillCompletes) {
  TempDir dir;
  std::string root = dir / "root";
  std::string out = captureStderr([&] {
    // The folder vanishes between loading and watching when it is removed by another
    // program; the same happens here by making it a file before the store starts.
    writeText(root, "");
    Preferences preferences(root);
    // That this call returns is part of the test: closing must not wait for a watcher that could
    // not be set up.
    preferences.close();
  });
  EXPECT_NE(out.find("Unable to create settings storage:"), std::string::npos) << out;
}

TEST(PreferencesFaults, AWriteOverTheFileSizeLimitKeepsTheOldFileAndIsReported) {
  TempDir dir;
  writeText(dir / "preferences.json", "{\"resp.After\":\"t3_old\"}\n");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // The limit set below holds for a whole process, so the store runs in a child and the test
  // process keeps its own. The child's messages come back through the pipe.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeFds[1], STDERR_FILENO);
    prepareProcess();
    // 64 bytes, far less than the value of 1000 characters. Writing past the limit also raises
    // SIGXFSZ, which ends a process by default, so the child has to get past that signal to report
    // the error.
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    Preferences preferences(dir.path().string(), 0ms);
    preferences.setString("resp.After", std::string(1000, 'x'));
    bool held = preferences.string("resp.After") == std::string(1000, 'x');
    preferences.close();
    // Leaves without the exit handlers copied from the test process. The code tells the parent
    // whether the value was still held: 0 for yes, 3 for no.
    _exit(held ? 0 : 3);
  }
  // As long as this process keeps the writing end open, the reading loop below would not see the
  // end of the pipe.
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  // Read to the end before waiting for the child, which could otherwise hang on a full pipe while
  // the parent waits for it to exit.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the held value survives";
  auto messages = logMessages(out);
  ASSERT_GE(messages.size(), 3u) << out;
  EXPECT_EQ(messages[0], "Deskkit error:  Failed on saving preferences");
  EXPECT_NE(messages[1].find("File too large"), std::string::npos) << messages[1];
  EXPECT_EQ(readText(dir / "preferences.json"), "{\"resp.After\":\"t3_old\"}\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "preferences.json") << "no temporary file is left behind";
}

TEST(PreferencesFaults, AReadOnlyStorageRootKeepsValuesInMemoryAndReports) {
  TempDir dir;
  std::string root = dir / "readonly";
  std::filesystem::create_directories(root);
  // A mount that is read-only stops root as well, which taking away write permission would not.
  if (mount("tmpfs", root.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) GTEST_SKIP() << "mounting needs root";
  std::string out = captureStderr([&] {
    Preferences preferences(root, 0ms);
    preferences.setString("resp.After", "t3_abc");
    EXPECT_EQ(preferences.string("resp.After"), "t3_abc");
    preferences.close();
  });
  umount(root.c_str());
  auto messages = logMessages(out);
  // A single report: the folder exists and holds no file, so loading has nothing to complain about
  // and just the write fails.
  ASSERT_EQ(messages.size(), 3u) << out;
  EXPECT_EQ(messages[0], "Deskkit error:  Failed on saving preferences");
  EXPECT_NE(messages[1].find("Read-only file system"), std::string::npos) << messages[1];
}

TEST(PreferencesFaults, BurstsOfOutsideEditsEndInTheFilesLastValue) {
  TempDir dir;
  std::string file = dir / "preferences.json";
  Preferences preferences(dir.path().string(), 0ms);
  ReadWatch watch(dir.path());
  preferences.setString("mine", "kept");
  ASSERT_TRUE(watch.waitForRead()) << "the store's own write taken in";
  std::string last;
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 100; ++i) {
      last = "edit" + std::to_string(round) + "_" + std::to_string(i);
      std::string text = R"({"resp.After":")" + last + "\"}";
      // Takes turns between removing and recreating, renaming over, and writing in place. Number
      // 99 is divisible by 3, so every round ends with a file that was removed and made again.
      if (i % 3 == 0) {
        std::filesystem::remove(file);
        writeText(file, text);
      } else if (i % 3 == 1) {
        writeText(dir / "elsewhere.tmp", text);
        std::filesystem::rename(dir / "elsewhere.tmp", file);
      } else {
        writeText(file, text);
      }
    }
    // Values in between may be skipped, as the watcher can read late or find a file half written.
    // What counts is that the last one wins.
    EXPECT_TRUE(eventually([&] { return preferences.string("resp.After") == last; })) << last;
    EXPECT_EQ(preferences.string("mine"), "kept");
  }
}

// Links file to a device node made beside it; makes nothing without the right to make nodes.
void linkToPrivateDevice(const std::string& file, dev_t device) {
  std::string node = file + ".device";
  // When the node cannot be made, no link is made either. The missing name is how the test knows
  // that it has to skip the row.
  if (::mknod(node.c_str(), S_IFCHR | 0600, device) == 0) std::filesystem::create_symlink(node, file);
}

TEST(PreferencesFaults, FilesThatNeverEndOrNeverOpenAreLoadErrorsAtOnce) {
  struct Case {
    std::string name;
    std::function<void(const std::string& file)> make;
    std::string cause;  // after "  Cause: " and the path
  };
  // Opening or reading some of these would block or go on without end if done like a plain file.
  // The expected causes show that the kind and the size are looked at instead.
  std::vector<Case> cases = {
      // Nodes of the test's own with the numbers of the system's zero and urandom devices: one
      // that never ends and one that never ends with new bytes.
      {"symbolic link to a zero device", [](const std::string& file) { linkToPrivateDevice(file, makedev(1, 5)); },
       "read PATH: not a regular file"},
      {"symbolic link to a urandom device", [](const std::string& file) { linkToPrivateDevice(file, makedev(1, 9)); },
       "read PATH: not a regular file"},
      {"FIFO without a writer", [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       "read PATH: not a regular file"},
      {"file over the size limit",
       [](const std::string& file) {
         writeText(file, "{}");
         // Grows the file without writing data: 104857600 bytes in size, against the limit of
         // 16777216, yet almost nothing on disk.
         std::filesystem::resize_file(file, uintmax_t{100} * 1024 * 1024);
       },
       "read PATH: larger than 16777216 bytes"},
      {"directory", [](const std::string& file) { std::filesystem::create_directory(file); },
       "open PATH: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir / "preferences.json");
    // Looks at the name itself without following a link, so a link counts as present whatever it
    // points to.
    if (!std::filesystem::exists(std::filesystem::symlink_status(dir / "preferences.json"))) {
      std::cout << "[ SKIPPED  ] " << c.name << ": making a device node needs root\n";
      continue;
    }
    std::string out = captureStderr([&] {
      Preferences preferences(dir.path().string());
      EXPECT_EQ(preferences.string("resp.After"), "");
      preferences.close();
    });
    auto messages = logMessages(out);
    // A load error and nothing more: no value was set, so there is no write that could fail as
    // well.
    ASSERT_EQ(messages.size(), 3u) << out;
    EXPECT_EQ(messages[0], "Deskkit error:  Preferences load error:");
    std::string cause = c.cause;
    cause.replace(cause.find("PATH"), 4, dir / "preferences.json");
    EXPECT_EQ(messages[1], "  Cause: " + cause);
  }
}

TEST(PreferencesFaults, AFifoRenamedOverTheFileDoesNotHoldUpClosing) {
  TempDir dir;
  std::string out = captureStderr([&] {
    Preferences preferences(dir.path().string(), 0ms);
    // Made under another name first. The rename below then brings it to the watched name in one
    // step, after the watch is armed.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ReadWatch watch(dir.path());
    std::filesystem::rename(dir / "fifo", dir / "preferences.json");
    auto closed = std::async(std::launch::async, [&] {
      // A watcher that blocks opening the FIFO never reads it, and closing would wait for it.
      EXPECT_TRUE(watch.waitForRead()) << "the FIFO was opened and closed again";
      preferences.close();
    });
    // Longer than the 3 s for which the read is awaited inside, so a read that does not come is
    // reported by that check first.
    if (closed.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "closing hangs on the FIFO";
      // Ends the process at once, because the destructor of the future would wait for the closing
      // that hangs.
      std::_Exit(1);
    }
  });
  EXPECT_NE(out.find("not a regular file"), std::string::npos) << out;
}

TEST(PreferencesFaults, AnUnreadableFileIsKeptAsideBeforeTheNextWrite) {
  TempDir dir;
  std::string file = dir / "preferences.json";
  // The comma before the closing brace makes this invalid JSON, though a person would still want
  // the text back.
  const std::string handWritten = "{\"resp.After\":\"t3_mine\",\"theme\":\"light\",}\n";
  writeText(file, handWritten);
  ManualClock clock;
  UtcTimeZone utc;
  std::string out = captureStderr([&] {
    // The clock stands at 1765800000 and local time is UTC, so the name of the copy is known in
    // full: 20251215-120000.
    Preferences preferences(dir.path().string(), 0ms, clock.handOut());
    preferences.setString("resp.After", "t3_next");
    preferences.close();
  });
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with("preferences.json.unreadable-")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u) << out;
  EXPECT_EQ(kept[0].filename(), "preferences.json.unreadable-20251215-120000") << "named by the store's clock";
  EXPECT_EQ(readText(kept[0].string()), handWritten);
  EXPECT_EQ(readText(file), "{\"resp.After\":\"t3_next\"}\n");
  EXPECT_NE(out.find("Preferences: the unreadable file was kept as " + kept[0].string() + "\n"), std::string::npos)
      << out;

  // A readable file is rewritten in place, with no further copy.
  out = captureStderr([&] {
    Preferences preferences(dir.path().string(), 0ms);
    preferences.setString("resp.After", "t3_later");
  });
  EXPECT_EQ(out, "");
  // The preferences and the one copy from before: the second store added none.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(PreferencesFaults, KeepingAsideNeverOverwritesAnEarlierCopy) {
  TempDir dir;
  std::string file = dir / "preferences.json";
  std::time_t now = 1765800000;
  std::vector<std::string> kept;
  // All three rounds use the same second, so the plain name is free just once and the later copies
  // get -2 and -3. The file is written anew each time because keeping it aside moves it away.
  for (std::string text : {"first", "second", "third"}) {
    writeText(file, text);
    auto aside = keepAside(file, "unreadable", now);
    ASSERT_TRUE(aside.has_value()) << aside.error();
    kept.push_back(*aside);
  }
  EXPECT_EQ(kept[1], kept[0] + "-2");
  EXPECT_EQ(kept[2], kept[0] + "-3");
  EXPECT_EQ(readText(kept[0]), "first");
  EXPECT_EQ(readText(kept[2]), "third");
  // A missing file is not an error: the result holds a value, and that value is an empty path.
  EXPECT_EQ(keepAside(file, "unreadable", now), std::string()) << "nothing left to keep";
}

TEST(PreferencesFaults, TemporaryFilesOfEndedProcessesAreRemovedAtStart) {
  TempDir dir;
  // Gives a process id that belongs to nobody. The wait below is needed, since a child that has
  // exited but was not waited for still holds its id.
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  // The file is a link, as some people keep their settings elsewhere.
  std::filesystem::create_directories(dir / "elsewhere");
  writeText(dir / "elsewhere/prefs.json", "{}");
  std::filesystem::create_symlink(dir / "elsewhere/prefs.json", dir / "preferences.json");
  std::string stale = dir / ("preferences.json.tmp-" + std::to_string(ended) + "-0");
  std::string staleBesideTarget = dir / ("elsewhere/prefs.json.tmp-" + std::to_string(ended) + "-2");
  // This process's own id, with a number it never gave out: an earlier process in a container.
  std::string ownIdNeverGiven = dir / ("preferences.json.tmp-" + std::to_string(getpid()) + "-4000000000");
  // The parent of the test process is still running, so a file that carries its id may be in use
  // and has to stay.
  std::string running = dir / ("preferences.json.tmp-" + std::to_string(getppid()) + "-3");
  std::string unrelated = dir / "notes.tmp-1-1";
  for (const auto& path : {stale, staleBesideTarget, ownIdNeverGiven, running, unrelated}) writeText(path, "{}");
  // The clean-up is done when the constructor returns. It covers the folder of the link and the
  // folder of its target.
  Preferences preferences(dir.path().string(), 0ms);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_FALSE(std::filesystem::exists(staleBesideTarget));
  EXPECT_FALSE(std::filesystem::exists(ownIdNeverGiven));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(unrelated));
}

TEST(PreferencesFaults, AWriteFindsAFreeTemporaryNameWhenLeftOversTakeTheNext) {
  TempDir dir;
  // Started before the files below are made, otherwise the clean-up at start would take them away
  // and no name would be in use.
  Preferences preferences(dir.path().string(), 0ms);
  // Left by a process that had this id before, with the very numbers this one gives out next.
  for (int number = 0; number < 50; ++number)
    writeText(dir / ("preferences.json.tmp-" + std::to_string(getpid()) + "-" + std::to_string(number)), "x");
  std::string out = captureStderr([&] { preferences.setString("resp.After", "t3_next"); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(readText(dir / "preferences.json"), "{\"resp.After\":\"t3_next\"}\n");
}

// Run again in a fresh process, where the store has given out no number yet: the next is 0.
// Left-overs of that process's id from that number on were never given out there, so they are
// stale at start; those put there after the start are names taken, which a write gives way to.
TEST(PreferencesFaults, AFreshProcessRemovesItsIdsLeftOversAtStartAndTakesOverNoneLater) {
  auto leftOver = [](const std::string& folder, pid_t pid, int number) {
    return folder + "/preferences.json.tmp-" + std::to_string(pid) + "-" + std::to_string(number);
  };
  // Set only for the process started further down. That process runs this same test, takes this
  // branch and returns before the parent's part.
  if (const char* fresh = std::getenv("SUNMERE_TEST_FRESH_STORE")) {
    std::string atStart = std::string(fresh) + "/at-start";
    std::string later = std::string(fresh) + "/later";
    // The next number, the one after it and one far ahead: with no number given out yet, all three
    // are left-overs.
    for (int number : {0, 1, 99}) writeText(leftOver(atStart, getpid(), number), "x");
    Preferences first(atStart, 0ms);
    // Both stores are open before the files in "later" appear, so neither clean-up can remove
    // those.
    Preferences second(later, 0ms);
    for (int number = 0; number < 50; ++number)
      writeText(leftOver(later, getpid(), number), "x" + std::to_string(number));
    second.setString("resp.After", "t3_next");
    // Proof that this branch ran. A filter that matched no test would let the process end with
    // success as well.
    writeText(std::string(fresh) + "/pid", std::to_string(getpid()));
    return;
  }
  TempDir dir;
  std::filesystem::create_directories(dir / "at-start");
  std::filesystem::create_directories(dir / "later");
  // Made before the fork: the child of a threaded process may only exec.
  std::vector<std::string> variables = {"SUNMERE_TEST_FRESH_STORE=" + dir.path().string()};
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  std::vector<char*> environment;
  environment.reserve(variables.size() + 1);
  for (auto& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  // Built from the names of the running test, so it still fits after the test is renamed.
  std::string filter = "--gtest_filter=" + std::string(testing::UnitTest::GetInstance()->current_test_suite()->name()) +
                       "." + testing::UnitTest::GetInstance()->current_test_info()->name();
  char name[] = "toolkit_test";
  char* arguments[] = {name, filter.data(), nullptr};
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execve("/proc/self/exe", arguments, environment.data());
    // Reached only if the exec failed. The code is not zero, so the parent reports it.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process failed: " << status;
  // The exec keeps the process id, so the id written by the fresh process is the one fork
  // returned.
  ASSERT_EQ(readText(dir / "pid"), std::to_string(child));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "at-start"));
  EXPECT_EQ(readText(dir / "later/preferences.json"), "{\"resp.After\":\"t3_next\"}\n");
  for (int number = 0; number < 50; ++number)
    EXPECT_EQ(readText(leftOver(dir / "later", child, number)), "x" + std::to_string(number));
}

TEST(PreferencesFaults, AnUnreadableFileBehindALinkIsKeptAsideBesideItsTarget) {
  TempDir dir;
  std::filesystem::create_directories(dir / "elsewhere");
  const std::string handWritten = "{\"resp.After\":\"t3_mine\",}";
  writeText(dir / "elsewhere/prefs.json", handWritten);
  std::filesystem::create_symlink(dir / "elsewhere/prefs.json", dir / "preferences.json");
  captureStderr([&] {
    Preferences preferences(dir.path().string(), 0ms);
    preferences.setString("resp.After", "t3_next");
  });
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "preferences.json")) << "the link stays";
  EXPECT_EQ(readText(dir / "elsewhere/prefs.json"), "{\"resp.After\":\"t3_next\"}\n");
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "elsewhere"))
    if (entry.path().filename().string().starts_with("prefs.json.unreadable-")) kept.push_back(entry.path());
  // Found beside the target and named after it, not after the link. The copy thus stays where the
  // person keeps the real file.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(readText(kept[0]), handWritten);
}

// What a name leads to before and after a store writes through it: a changed inode, type or
// content, or anything new beside it, shows a file that was not the store's being touched.
struct Snapshot {
  bool exists = false;
  ino_t inode = 0;
  mode_t type = 0;
  std::string content;              // of a regular file
  std::vector<std::string> folder;  // every name in the folder that holds it
  bool operator==(const Snapshot&) const = default;
};

// Looks at the name without following a link. The names are sorted, as a folder may be listed in
// any order.
Snapshot snapshotOf(const std::filesystem::path& path) {
  Snapshot snapshot;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    snapshot = {true, status.st_ino, static_cast<mode_t>(status.st_mode & S_IFMT), {}, {}};
    // Only a regular file is read: a FIFO would block the read and a zero device would not end it.
    if (S_ISREG(status.st_mode)) snapshot.content = readText(path);
  }
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    snapshot.folder.push_back(entry.path().filename());
  std::sort(snapshot.folder.begin(), snapshot.folder.end());
  return snapshot;
}

// A UNIX socket bound to path, kept while it lives.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // Closing does not remove the name from the file system. It goes when the temporary folder is
  // cleared.
  ~BoundSocket() { ::close(fd_); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(PreferencesFaults, OnlyARegularFileOrNothingIsEverReplacedOrKeptAside) {
  enum class Outcome { leftAlone, replaced, keptAsideAndReplaced };
  struct Case {
    std::string name;
    std::function<bool(const std::string& target)> make;  // false: cannot be made here
    Outcome outcome;
  };
  // Lives outside the function that makes the socket, so that it stays open while the store runs.
  // It is reset before each row.
  std::optional<BoundSocket> socket;
  std::vector<Case> cases = {
      {"character device",
       [](const std::string& target) {
         // The same numbers as the system's zero device, but a node of the test's own.
         return ::mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
       },
       Outcome::leftAlone},
      {"FIFO", [](const std::string& target) { return mkfifo(target.c_str(), 0600) == 0; }, Outcome::leftAlone},
      {"UNIX socket",
       [&](const std::string& target) {
         socket.emplace(target);
         return socket->bound();
       },
       Outcome::leftAlone},
      {"directory", [](const std::string& target) { return std::filesystem::create_directory(target); },
       Outcome::leftAlone},
      {"empty file",
       [](const std::string& target) {
         // There is nothing in it to lose, so it is replaced without a copy, although loading it
         // is still reported as an error.
         writeText(target, "");
         return true;
       },
       Outcome::replaced},
      {"file that does not parse",
       [](const std::string& target) {
         writeText(target, "{\"resp.After\":\"t3_mine\",}");
         return true;
       },
       Outcome::keptAsideAndReplaced},
      {"file with valid content",
       [](const std::string& target) {
         writeText(target, "{\"theme\":\"light\"}\n");
         return true;
       },
       Outcome::replaced},
  };
  UtcTimeZone utc;
  // One row's failed assertion ends that row only.
  auto checkRow = [&](const Case& c, bool throughLink) {
    TempDir dir;
    std::filesystem::create_directories(dir / "root");
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::path target = throughLink ? dir / "elsewhere/target" : dir / "root/preferences.json";
    socket.reset();
    if (!c.make(target)) {
      if (c.name == "character device" && ::geteuid() != 0) {
        std::cout << "[ SKIPPED  ] " << c.name << ": making a device node needs root\n";
        return;
      }
      FAIL() << "cannot make the " << c.name << ": " << std::strerror(errno);
    }
    if (throughLink) std::filesystem::create_symlink(target, dir / "root/preferences.json");
    Snapshot before = snapshotOf(target);
    ManualClock clock;
    std::string out = captureStderr([&] {
      Preferences preferences(dir / "root", 0ms, clock.handOut());
      // Two changes with no quiet span, so that a target the store leaves alone makes two failed
      // writes, each with a report of its own.
      preferences.setString("resp.After", "t3_next");
      preferences.setString("resp.After", "t3_later");
      EXPECT_EQ(preferences.string("resp.After"), "t3_later") << "the held value stays";
      preferences.close();
    });
    auto messages = logMessages(out);
    Snapshot after = snapshotOf(target);
    if (throughLink) {
      EXPECT_TRUE(std::filesystem::is_symlink(dir / "root/preferences.json")) << "the link stays";
      EXPECT_EQ(snapshotOf(dir / "root/preferences.json").folder, std::vector<std::string>{"preferences.json"})
          << "nothing beside the link in the storage root";
    }
    bool loadFails = c.name != "file with valid content";
    size_t loadLines = loadFails ? 3 : 0;
    if (loadFails) {
      EXPECT_EQ(messages.at(0), "Deskkit error:  Preferences load error:") << out;
    }
    switch (c.outcome) {
      case Outcome::leftAlone: {
        EXPECT_EQ(after, before) << "inode, type, content and the folder beside it unchanged";
        // The load error takes 3 messages and the failed writes 6, so 9 in all. The write reports
        // begin at 3 and 6.
        ASSERT_EQ(messages.size(), loadLines + 6) << "each failed write reported once\n" << out;
        for (size_t report : {loadLines, loadLines + 3}) {
          EXPECT_EQ(messages[report], "Deskkit error:  Failed on saving preferences");
          EXPECT_EQ(messages[report + 1], "  Cause: " + target.string() + ": not a regular file");
        }
        break;
      }
      case Outcome::replaced:
      case Outcome::keptAsideAndReplaced: {
        EXPECT_EQ(after.type, S_IFREG);
        std::string kept = target.filename().string() + ".unreadable-20251215-120000";
        std::vector<std::string> expectedFolder = before.folder;
        if (c.outcome == Outcome::keptAsideAndReplaced) {
          expectedFolder.push_back(kept);
          std::sort(expectedFolder.begin(), expectedFolder.end());
          EXPECT_EQ(readText(target.parent_path() / kept), before.content) << "what was there is kept whole";
          // Three lines for the load error and one that says where the copy went. The second write
          // adds nothing, as the file it meets is the store's own.
          ASSERT_EQ(messages.size(), loadLines + 1) << out;
          EXPECT_EQ(messages.back(),
                    "Preferences: the unreadable file was kept as " + (target.parent_path() / kept).string());
        } else {
          ASSERT_EQ(messages.size(), loadLines) << "nothing but the load error\n" << out;
        }
        EXPECT_EQ(after.folder, expectedFolder) << "nothing else beside it";
        // The valid file was loaded before the write, so its key is written back next to the new
        // one. In the other rows there was nothing to take over.
        std::string merged = c.name == "file with valid content" ? ",\"theme\":\"light\"" : "";
        EXPECT_EQ(after.content, "{\"resp.After\":\"t3_later\"" + merged + "}\n");
        break;
      }
    }
  };
  for (const auto& c : cases) {
    for (bool throughLink : {false, true}) {
      SCOPED_TRACE(c.name + (throughLink ? " behind a symbolic link" : ""));
      checkRow(c, throughLink);
    }
  }
}

// A link put at the name after the write's checks and before the file goes in: the name is
// looked at once more, without following the link, and the write refused.
TEST(PreferencesFaults, ALinkPutAtTheNameJustBeforeTheFileGoesInIsRefused) {
  TempDir dir;
  std::string target = dir / "preferences.json";
  writeText(target, "{\"resp.After\":\"t3_old\"}\n");
  writeText(dir / "elsewhere.json", "theirs");
  std::filesystem::create_symlink(dir / "elsewhere.json", dir / "link");
  // Runs inside replaceFile at the moment the test is after, with no need for luck in timing.
  setBeforePlacing([&] { std::filesystem::rename(dir / "link", target); });
  auto replaced = replaceFile(target, "{\"resp.After\":\"t3_new\"}\n");
  // Cleared before the first assertion can leave the test, because the function refers to local
  // variables that are gone afterwards.
  setBeforePlacing({});
  ASSERT_FALSE(replaced.has_value());
  EXPECT_EQ(replaced.error(), target + ": not a regular file");
  EXPECT_TRUE(std::filesystem::is_symlink(target)) << "the link stays at the name";
  EXPECT_EQ(readText(dir / "elsewhere.json"), "theirs");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere.json", "preferences.json"})) << "nothing left beside it";
}

// A FIFO moved in and out of the name every 0.1 ms while the store writes: whatever moment a
// write meets, the FIFO is never removed (it was, 3 times in 119 writes, in the gap between the
// last look and a plain rename).
TEST(PreferencesFaults, AFifoSwappedInAndOutOfTheNameIsNeverRemoved) {
  TempDir dir;
  std::string target = dir / "preferences.json";
  std::string aside = dir / "fifo";
  ASSERT_EQ(mkfifo(aside.c_str(), 0600), 0);
  // Remembers the inode, since by the end the FIFO may sit under either of its two names.
  struct stat fifo {};
  ASSERT_EQ(::stat(aside.c_str(), &fifo), 0);
  std::atomic<bool> done{false};
  // It moves without ever removing anything: exchanged with the file at the name, or renamed
  // where the other name is free.
  std::thread swapper([&] {
    while (!done) {
      // The exchange works while both names exist. If there is no file at the target yet, the FIFO
      // moves in, and if it is already there alone, it moves back out. None of the three calls can
      // overwrite anything.
      if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0 &&
          ::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
      std::this_thread::sleep_for(100us);
    }
  });
  constexpr int kWrites = 1000;
  int written = 0;
  int refused = 0;
  for (int i = 0; i < kWrites; ++i) {
    auto replaced = replaceFile(target, "{\"resp.After\":\"t3_" + std::to_string(i) + "\"}\n");
    // Both outcomes are fine, as it depends on what stood at the name at that moment. Any other
    // error fails the test but does not leave it, so the thread is still joined.
    if (replaced) ++written;
    else if (replaced.error() == target + ": not a regular file") ++refused;
    else ADD_FAILURE() << replaced.error();
  }
  done = true;
  swapper.join();
  std::cout << "[          ] " << written << " writes done, " << refused << " refused\n";
  bool fifoThere = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    struct stat status {};
    // Looked up by inode and kind and not by name, so a new file that happens to get the same
    // number is not taken for the FIFO.
    if (::lstat(entry.path().c_str(), &status) == 0 && status.st_ino == fifo.st_ino && S_ISFIFO(status.st_mode))
      fifoThere = true;
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos)
        << "left behind: " << entry.path() << (S_ISFIFO(status.st_mode) ? " (the FIFO)" : "");
  }
  EXPECT_TRUE(fifoThere) << "the FIFO was removed";
}

// A child sets the cursor over and over; SIGKILL at random moments must never leave a
// file that does not parse or that holds a value nobody set.
TEST(PreferencesCrash, KilledMidWriteLeavesTheOldOrTheNewFile) {
  TempDir dir;
  // A fixed seed gives the same delays in every run, though where the child stands at each moment
  // still varies.
  std::mt19937 random(12345);
  // SUNMERE_KILLS raises the count for a long run.
  const int kKills = std::getenv("SUNMERE_KILLS") ? std::atoi(std::getenv("SUNMERE_KILLS")) : 60;
  for (int kill = 0; kill < kKills; ++kill) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Preferences preferences(dir.path().string(), 0ms);
      // Does not end by itself, so the child cannot reach the parent's code below. The long tail
      // makes a value that was cut short easy to tell from a whole one.
      for (long i = 0;; ++i) preferences.setString("resp.After", "t3_" + std::to_string(i) + std::string(2000, 'x'));
    }
    // Between 2 and 22 ms, so some kills may come while the store starts and others between or
    // during writes.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::string text = readText(dir / "preferences.json");
    // The child may be killed before its first write. The folder is kept from round to round, so
    // this can happen only until some child has written once.
    if (text.empty() && !std::filesystem::exists(dir / "preferences.json")) continue;
    auto values = parsePreferences(text);
    ASSERT_TRUE(values.has_value()) << "kill " << kill << ": " << text.substr(0, 60);
    auto* cursor = std::get_if<std::string>(&values->at("resp.After"));
    ASSERT_NE(cursor, nullptr);
    // Any number from the loop is accepted, since nobody knows how far the child got. The start
    // and the full tail of 2000 characters show that the value is one it set.
    EXPECT_TRUE(cursor->starts_with("t3_") && cursor->ends_with(std::string(2000, 'x'))) << cursor->substr(0, 40);
  }
}

}  // namespace
}  // namespace sunmere::toolkit
