// The INI settings store: round trip, atomic replacement, refused texts, bad files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/codes.h"
#include "hostkit/settings_store.h"

using hostkit::IniSettingsStore;

namespace {

// Gives a test its own temporary folder. The subfolder in path does not exist at first, so a store
// that writes without writeFile having run must create it.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/hostkit-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/onstep-mount/settings.ini";
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string fileText() const
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream whole;
        whole << in.rdbuf();
        return whole.str();
    }
    void writeFile(const std::string& text) const
    {
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "/onstep-mount'").c_str()), 0);
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::vector<std::string> folderEntries() const
    {
        // A missing folder gives an empty list. readdir promises no order, so tests expecting
        // several names sort the result.
        std::vector<std::string> names;
        DIR* dir = ::opendir((folder + "/onstep-mount").c_str());
        if (!dir)
            return names;
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        return names;
    }
    static std::string readText(IniSettingsStore& store, const char* section, const char* key,
                                const char* fallback = "none")
    {
        char buffer[256];
        store.readString(section, key, fallback, buffer, sizeof buffer - 1);
        return buffer;
    }
    std::string folder;
    std::string path;
};

TEST_F(SettingsStoreTest, ValuesSurviveANewStoreOnTheSameFile)
{
    {
        // The inner scope ends this store before the next one is made, so the values below have to
        // come from the file. A file that does not exist yet is no problem and reads as defaults.
        IniSettingsStore store(path);
        EXPECT_EQ(store.problem(), "");
        EXPECT_EQ(store.readInt("OnStepMount", "PortSpeed", 9600), 9600);
        EXPECT_EQ(store.writeInt("OnStepMount", "PortSpeed", 115200), 0);
        EXPECT_EQ(store.writeInt("OnStepMount", "SlewRate", -3), 0);
        EXPECT_EQ(store.writeString("OnStepMount", "PortName",
                                    "/dev/serial/by-id/usb-FTDI_FT232R_A10K:if00-port0"),
                  0);
    }
    IniSettingsStore again(path);
    EXPECT_EQ(again.readInt("OnStepMount", "PortSpeed", 9600), 115200);
    EXPECT_EQ(again.readInt("OnStepMount", "SlewRate", 6), -3);
    EXPECT_EQ(readText(again, "OnStepMount", "PortName"),
              "/dev/serial/by-id/usb-FTDI_FT232R_A10K:if00-port0");
    EXPECT_EQ(readText(again, "OnStepMount", "Missing", "fallback"), "fallback");
    EXPECT_EQ(again.readInt("Other", "PortSpeed", 7), 7);
    // The longest section name the reader keeps whole.
    const std::string longest(IniSettingsStore::MaxSectionName, 'S');
    ASSERT_EQ(again.writeInt(longest.c_str(), "K", 4), 0);
    EXPECT_EQ(IniSettingsStore(path).readInt(longest.c_str(), "K", 0), 4);
}

TEST_F(SettingsStoreTest, ReadStringNeverOverrunsTheBuffer)
{
    IniSettingsStore store(path);
    ASSERT_EQ(store.writeString("S", "K", "abcdefghij"), 0);
    char buffer[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    // The size counts the terminator: with 4, three characters and the zero fill buffer[0] to
    // buffer[3], and buffer[4] keeps its x.
    store.readString("S", "K", "", buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
}

TEST_F(SettingsStoreTest, ANonNumberReadsAsTheDefault)
{
    // 99999999999 does not fit a 32-bit int and must give the default, neither a clamped nor a
    // wrapped number. The blank before 42 does no harm.
    writeFile("[S]\nwords=twelve\nbig=99999999999\ngood= 42\n");
    IniSettingsStore store(path);
    EXPECT_EQ(store.readInt("S", "words", 5), 5);
    EXPECT_EQ(store.readInt("S", "big", 5), 5);
    EXPECT_EQ(store.readInt("S", "good", 5), 42);
}

TEST_F(SettingsStoreTest, WritingOneKeyKeepsEveryOtherKey)
{
    IniSettingsStore store(path);
    ASSERT_EQ(store.writeInt("OnStepMount", "SyncTime", 1), 0);
    ASSERT_EQ(store.writeString("Site", "Latitude", "48.8566"), 0);
    // Another program adds a key between our writes.
    {
        IniSettingsStore other(path);
        ASSERT_EQ(other.writeInt("OnStepMount", "GuideRate", 3), 0);
    }
    // store last wrote the file before other added GuideRate. Writing back its old view would drop
    // that key, so a write has to start from the file as it is now.
    ASSERT_EQ(store.writeInt("OnStepMount", "SyncTime", 0), 0);
    IniSettingsStore fresh(path);
    EXPECT_EQ(fresh.readInt("OnStepMount", "SyncTime", 9), 0);
    EXPECT_EQ(fresh.readInt("OnStepMount", "GuideRate", 9), 3);
    EXPECT_EQ(readText(fresh, "Site", "Latitude"), "48.8566");
    EXPECT_EQ(fresh.entries().size(), 3u);
}

TEST_F(SettingsStoreTest, HandWrittenCommentsAndLayoutSurviveWrites)
{
    writeFile("; my mount\n[OnStepMount]\n# the adapter on the left\nPortName = /dev/ttyUSB1\n"
              "PortSpeed=9600\n\n[Site]\nLatitude=48.8566 ; Paris\n");
    IniSettingsStore store(path);
    ASSERT_EQ(store.writeInt("OnStepMount", "PortSpeed", 19200), 0);
    ASSERT_EQ(store.writeInt("OnStepMount", "GuideRate", 3), 0);
    ASSERT_EQ(store.writeString("Extra", "Note", "x"), 0);
    // The old PortSpeed line changes where it stands, the new GuideRate follows the last key of
    // its section, ahead of the blank line, and the new section goes at the end after a blank line
    // of its own. The spaces around = and the comment after Latitude stay as they were.
    EXPECT_EQ(fileText(),
              "; my mount\n[OnStepMount]\n# the adapter on the left\nPortName = /dev/ttyUSB1\n"
              "PortSpeed=19200\nGuideRate=3\n\n[Site]\nLatitude=48.8566 ; Paris\n\n[Extra]\n"
              "Note=x\n");
    IniSettingsStore fresh(path);
    EXPECT_EQ(readText(fresh, "Site", "Latitude"), "48.8566");
    EXPECT_EQ(fresh.readInt("OnStepMount", "PortSpeed", 0), 19200);
}

TEST_F(SettingsStoreTest, ReplacedKeyTakesItsContinuationLinesAlong)
{
    // An indented line continues the key above it. Were just the K line replaced, the old second
    // part would stay behind and be read as K's value.
    writeFile("[S]\nK=first\n  second part\nOther=1\n");
    IniSettingsStore store(path);
    ASSERT_EQ(store.writeString("S", "K", "new"), 0);
    EXPECT_EQ(fileText(), "[S]\nK=new\nOther=1\n");
    EXPECT_EQ(readText(store, "S", "K"), "new");
}

struct RefusedCase {
    const char* section;
    const char* key;
    const char* value;
};

class SettingsRefusalTest : public SettingsStoreTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

// Starts from one good setting, so that damage would show: after the refused write the file must
// be the same byte for byte and still hold exactly one entry.
TEST_P(SettingsRefusalTest, TextThatCouldInjectOrGetLostIsRefused)
{
    IniSettingsStore store(path);
    ASSERT_EQ(store.writeString("OnStepMount", "PortName", "/dev/ttyUSB0"), 0);
    const std::string before = fileText();
    const RefusedCase c = GetParam();
    EXPECT_EQ(store.writeString(c.section, c.key, c.value), HostCode::RefusedText);
    EXPECT_EQ(fileText(), before);
    IniSettingsStore fresh(path);
    EXPECT_EQ(fresh.entries().size(), 1u);
}

// These texts would not read back as written. A newline in the value would add a PortSpeed
// setting, " ;" would start a comment and lose the rest, a leading blank would be trimmed, = or :
// would end the key early, and ] with a newline would open another section. The long value pushes
// its line past the 199 characters the reader takes.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsRefusalTest,
    ::testing::Values(RefusedCase {"OnStepMount", "PortName", "/dev/x\nPortSpeed=1200"},
                      RefusedCase {"OnStepMount", "PortName", "/dev/x\r"},
                      RefusedCase {"OnStepMount", "PortName", "a ;comment"},
                      RefusedCase {"OnStepMount", "PortName", " padded"},
                      RefusedCase {"OnStepMount", "Port=Name", "x"},
                      RefusedCase {"OnStepMount", "Port:Name", "x"},
                      RefusedCase {"OnStepMount", "Port\nName", "x"},
                      RefusedCase {"OnStepMount", "", "x"},
                      RefusedCase {"OnStep]\n[Mount", "PortName", "x"},
                      RefusedCase {"", "PortName", "x"},
                      // the reader would cut this section name short
                      RefusedCase {"OnStepMountOnStepMountOnStepMountOnStepMountOnStep",
                                   "PortName", "x"},
                      RefusedCase {"OnStepMount", "PortName",
                                   "/dev/serial/by-id/"
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}));

TEST_F(SettingsStoreTest, ABracketedValueIsAValueNotASection)
{
    IniSettingsStore store(path);
    // In the file this line has a bracket after the = sign. The second write must not take it for
    // a header, or PortName could land in the wrong place.
    ASSERT_EQ(store.writeString("OnStepMount", "NetworkAddress", "[fe80::1]:9999"), 0);
    ASSERT_EQ(store.writeString("OnStepMount", "PortName", "/dev/ttyUSB0"), 0);
    IniSettingsStore fresh(path);
    EXPECT_EQ(readText(fresh, "OnStepMount", "NetworkAddress"), "[fe80::1]:9999");
    EXPECT_EQ(readText(fresh, "OnStepMount", "PortName"), "/dev/ttyUSB0");
    EXPECT_EQ(fresh.entries().size(), 2u);
}

// Files the reader takes in ways a line-by-line edit or a plain rewrite can
// get wrong. After the write a fresh reader must see every other key in its
// old section with its old value, and every comment still in the file.
struct TrickyFile {
    // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* value;
};

class SettingsTrickyFileTest : public SettingsStoreTest,
                               public ::testing::WithParamInterface<TrickyFile> {};

TEST_P(SettingsTrickyFileTest, WriteKeepsEveryOtherKeyInItsSection)
{
    const TrickyFile c = GetParam();
    writeFile(c.text);
    using Setting = std::tuple<std::string, std::string, std::string>;
    // Leaves out the key being written and collects the rest as a set, so a rewrite may reorder
    // settings but not lose one, change it or move it to another section.
    const auto settings = [&c](const IniSettingsStore& store) {
        std::set<Setting> out;
        for (const auto& e : store.entries()) {
            if (e.section != c.section || e.key != c.key)
                out.emplace(e.section, e.key, e.value);
        }
        return out;
    };
    IniSettingsStore store(path);
    ASSERT_EQ(store.problem(), "");
    // Taken before the write and compared twice: with a fresh reader, which shows what the file
    // says, and with the writing store, whose memory must agree with it.
    const std::set<Setting> before = settings(store);
    ASSERT_EQ(store.writeString(c.section, c.key, c.value), 0);
    IniSettingsStore fresh(path);
    ASSERT_EQ(fresh.problem(), "") << fileText();
    EXPECT_EQ(settings(fresh), before) << fileText();
    EXPECT_EQ(readText(fresh, c.section, c.key), c.value) << fileText();
    EXPECT_EQ(settings(store), before) << "the store's own view differs from the file";
    std::istringstream original(c.text);
    const std::string now = fileText();
    for (std::string line; std::getline(original, line);) {
        // Comments starting in the first column are looked for with their line end, so one that
        // was cut short or had text added behind it counts as lost.
        if (!line.empty() && (line[0] == ';' || line[0] == '#')) {
            EXPECT_NE(now.find(line + "\n"), std::string::npos) << "lost: " << line << "\n" << now;
        }
    }
}

// Many rows turn on where a line may go. In NewKeyAfterAContinuedLastKey, putting n=1 right below
// a=1 would hand the indented "more" to n. In IndentedHeaderContinuesAKey, the indented [T]
// follows a key and so is part of a, which leaves b in S. In
// IndentedHeaderRightAfterTheSectionsHeader, a new n=v above [T] would make that line a
// continuation of n and could move k to another section. In DuplicateKeys, a must read 5 although
// the file held both a=1 and a=2.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsTrickyFileTest,
    ::testing::Values(
        TrickyFile {"NamelessSectionAfterAnEmptyOne", "[Other]\nx=1\n[OnStepMount]\n[]\ny=2\n",
                    "OnStepMount", "FuzzKey", ""},
        TrickyFile {"KeysBeforeAnySectionAndUnderANamelessHeader",
                    "top=0\n; note\n[Other]\nx=1\n[]\ny=2\n", "Other", "z", "3"},
        // The reader files the continuation under the key name cut to 49
        // characters, which no edit of the line can keep: a plain rewrite.
        TrickyFile {"PlainRewriteWithANamelessSection",
                    "[Other]\nx=1\n[]\ny=2\n[S]\n"
                    "KeyNameLongerThanTheReaderKeepsForContinuationLines=old\n  cont\n",
                    "S", "KeyNameLongerThanTheReaderKeepsForContinuationLines", "new"},
        TrickyFile {"EmptySectionBefore", "# top\n[Empty]\n[S]\na=1\n", "Empty", "k", "v"},
        TrickyFile {"DuplicateSectionsNewKey", "[S]\na=1\n[T]\nb=2\n; c\n[S]\nc=3\n", "S", "d",
                    "4"},
        TrickyFile {"DuplicateSectionsKnownKey", "[S]\na=1\n[T]\nb=2\n[S]\nc=3\n", "S", "a", "9"},
        TrickyFile {"DuplicateKeys", "[S]\na=1\n; c\na=2\nb=3\n", "S", "a", "5"},
        TrickyFile {"OtherKeyDuplicated", "[S]\na=1\na=2\nb=3\n", "S", "b", "4"},
        TrickyFile {"KeyBeforeAnySectionNewSection", "top=1\n; note\n[S]\na=1\n", "New", "k", "v"},
        TrickyFile {"ContinuationAfterBlankAndComment", "[S]\nK=old\n\n; c\n  cont\nL=1\n", "S",
                    "K", "new"},
        TrickyFile {"IndentedHeaderContinuesAKey", "[S]\na=1\n  [T]\n; c\nb=2\n", "S", "c", "3"},
        TrickyFile {"IndentedHeaderRightAfterTheSectionsHeader", "[S]\n; c\n  [T]\nk=1\n", "S",
                    "n", "v"},
        TrickyFile {"NewKeyAfterAContinuedLastKey", "[S]\na=1\n; c\n  more\n[T]\nb=2\n", "S",
                    "n", "1"}),
    [](const ::testing::TestParamInfo<TrickyFile>& row) { return std::string(row.param.name); });

TEST_F(SettingsStoreTest, FileNoRewriteCouldReproduceIsReportedAndLeftAlone)
{
    // " ;" in K's value is only possible on a continuation line, and the
    // continuation of the long key goes to its name cut short, which the
    // edit of that key drops: neither an edit nor a plain rewrite keeps both.
    const std::string text = "[S]\nK=a\n  b ;c\n"
                             "KeyNameLongerThanTheReaderKeepsForContinuationLines=old\n  cont\n";
    writeFile(text);
    IniSettingsStore store(path);
    ASSERT_EQ(store.problem(), "");
    // The refusal comes from the write: the file loaded without a problem, and problem() is filled
    // in by the failed attempt. Reads keep working afterwards.
    EXPECT_EQ(store.writeString("S", "KeyNameLongerThanTheReaderKeepsForContinuationLines", "new"),
              HostCode::SettingsUnreadable);
    EXPECT_EQ(store.problem(), path + ": cannot be rewritten without changing its settings");
    EXPECT_EQ(fileText(), text);
    // K=a and its continuation line both give K a value, and the later one is what readString
    // returns.
    EXPECT_EQ(readText(store, "S", "K"), "b ;c");
    EXPECT_EQ(folderEntries(), std::vector<std::string> {"settings.ini"});
}

// A file named as our temporary files are, made by hand.
void touch(const std::string& file)
{
    std::ofstream out(file, std::ios::binary);
    out << "[Half]\nwritten";
}

TEST_F(SettingsStoreTest, DeadWritersTemporaryFilesAreRemovedOthersKept)
{
    writeFile("[S]\na=1\n");
    const std::string dir = folder + "/onstep-mount/";
    // The first two names are settings.ini. followed by exactly six letters or digits, and just
    // these must go. abc12 has five, abc1234 seven, bak three, ab-123 has a dash, and the last two
    // begin with another file name.
    for (const char* name : {"settings.ini.a1B2c3", "settings.ini.ZZ9999", "settings.ini.bak",
                             "settings.ini.abc12", "settings.ini.abc1234", "settings.ini.ab-123",
                             "other.ini.a1B2c3", "xsettings.ini.a1B2c3"})
        touch(dir + name);
    // The name has the right shape but belongs to a folder, so it must stay.
    ASSERT_EQ(::mkdir((dir + "settings.ini.Dir123").c_str(), 0700), 0);
    IniSettingsStore store(path);
    ASSERT_EQ(store.writeInt("S", "b", 2), 0);
    std::vector<std::string> left = folderEntries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> {"other.ini.a1B2c3", "settings.ini",
                                               "settings.ini.Dir123", "settings.ini.ab-123",
                                               "settings.ini.abc12", "settings.ini.abc1234",
                                               "settings.ini.bak", "xsettings.ini.a1B2c3"}));
    EXPECT_EQ(IniSettingsStore(path).readInt("S", "a", 0), 1);
}

TEST_F(SettingsStoreTest, ALiveWritersTemporaryFileIsLeftAlone)
{
    writeFile("[S]\na=1\n");
    const std::string dir = folder + "/onstep-mount";
    touch(dir + "/settings.ini.a1B2c3");
    // Another writer holds the folder lock while its temporary file exists.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // flock locks belong to the open file description, so this one keeps the store out even though
    // both are in the same process. The write must then fail and leave the temporary file and
    // settings.ini in place.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    IniSettingsStore store(path);
    EXPECT_EQ(store.writeInt("S", "b", 2), HostCode::SettingsWriteFailed);
    ::close(fd);
    std::vector<std::string> left = folderEntries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> {"settings.ini", "settings.ini.a1B2c3"}));
}

TEST_F(SettingsStoreTest, FailedRenameLeavesTheOldFileWholeAndNoTemporaryFile)
{
    IniSettingsStore store(path);
    ASSERT_EQ(store.writeInt("OnStepMount", "PortSpeed", 19200), 0);
    const std::string before = fileText();
    // Replaces the rename step of a write. Its failure shows that new text goes to a temporary
    // file first, and that this file is removed when it cannot take the old one's place.
    store.setRenameFunction([](const char*, const char*) {
        errno = ENOSPC;
        return -1;
    });
    EXPECT_EQ(store.writeInt("OnStepMount", "PortSpeed", 57600), HostCode::SettingsWriteFailed);
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(folderEntries(), std::vector<std::string> {"settings.ini"});
    EXPECT_EQ(IniSettingsStore(path).readInt("OnStepMount", "PortSpeed", 0), 19200);
}

TEST_F(SettingsStoreTest, ProcessKilledBeforeTheRenameLeavesTheOldFileWhole)
{
    {
        IniSettingsStore store(path);
        ASSERT_EQ(store.writeInt("OnStepMount", "PortSpeed", 19200), 0);
        ASSERT_EQ(store.writeInt("OnStepMount", "GuideRate", 2), 0);
    }
    const std::string before = fileText();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return from the test: that would run TearDown in the child too and delete
    // the folder the parent is about to check.
    if (child == 0) {
        IniSettingsStore store(path);
        // SIGKILL cannot be caught, so the child gets no chance to clean up. It dies at the point
        // where the new text would replace the old file.
        store.setRenameFunction([](const char*, const char*) {
            ::raise(SIGKILL);
            return -1;
        });
        store.writeInt("OnStepMount", "PortSpeed", 57600);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves that the rename function was reached. Had the write ended earlier, the child would
    // have left with status 0 and the checks below would show nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(fileText(), before);
    IniSettingsStore after(path);
    EXPECT_EQ(after.problem(), "");
    EXPECT_EQ(after.readInt("OnStepMount", "PortSpeed", 0), 19200);
    EXPECT_EQ(after.readInt("OnStepMount", "GuideRate", 0), 2);
}

TEST_F(SettingsStoreTest, TwoProgramsWritingAtOnceLoseNoKey)
{
    const auto writeKeys = [this](const char* prefix) {
        IniSettingsStore store(path);
        int failures = 0;
        // The two processes write 40 keys each under different prefixes. If both could start from
        // the same old text, the later rename would drop the other's key, and fewer than 80
        // entries would remain.
        for (int i = 0; i < 40; ++i)
            failures += store.writeInt("S", (prefix + std::to_string(i)).c_str(), i) != 0;
        return failures;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // A failed expectation in the child would not reach the parent, so the child reports by its
    // exit status.
    if (child == 0)
        ::_exit(writeKeys("child") == 0 ? 0 : 1);
    EXPECT_EQ(writeKeys("parent"), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(IniSettingsStore(path).entries().size(), 80u);
}

TEST_F(SettingsStoreTest, CorruptFileIsReportedReadAsDefaultsAndNeverOverwritten)
{
    const std::string corrupt = "[OnStepMount]\nPortSpeed=19200\nthis line is not a setting\n";
    writeFile(corrupt);
    IniSettingsStore store(path);
    EXPECT_EQ(store.problem(), path + ":3: cannot be parsed");
    EXPECT_EQ(store.readInt("OnStepMount", "PortSpeed", 9600), 9600);
    EXPECT_EQ(store.writeInt("OnStepMount", "SlewRate", 5), HostCode::SettingsUnreadable);
    EXPECT_EQ(fileText(), corrupt);
    // Once the user mends the file, writing works again and keeps the user's keys.
    writeFile("[OnStepMount]\nPortSpeed=19200\n");
    // The same store recovers: its write reads the file again, clears the problem and picks up
    // PortSpeed 19200.
    EXPECT_EQ(store.writeInt("OnStepMount", "SlewRate", 5), 0);
    EXPECT_EQ(store.problem(), "");
    EXPECT_EQ(store.readInt("OnStepMount", "PortSpeed", 9600), 19200);
}

TEST_F(SettingsStoreTest, LineTooLongForTheReaderIsReportedNotCut)
{
    // The second line is 14 + 300 = 314 characters, over the limit of 199. Reading gives the
    // default, since a shortened device path would name another device.
    writeFile("[OnStepMount]\nPortName=/dev/" + std::string(300, 'a') + "\n");
    IniSettingsStore store(path);
    EXPECT_EQ(store.problem(), path + ":2: line longer than 199 characters");
    EXPECT_EQ(readText(store, "OnStepMount", "PortName", "default"), "default");
}

TEST_F(SettingsStoreTest, OverrideIsReadButNotWritten)
{
    IniSettingsStore store(path);
    ASSERT_EQ(store.writeInt("OnStepMount", "PortSpeed", 9600), 0);
    store.setOverride("OnStepMount", "PortSpeed", "115200");
    EXPECT_EQ(store.readInt("OnStepMount", "PortSpeed", 0), 115200);
    // Saving another key changes the file, and the override must not slip in with it: PortSpeed
    // stays 9600 there.
    ASSERT_EQ(store.writeInt("OnStepMount", "GuideRate", 1), 0);
    EXPECT_EQ(IniSettingsStore(path).readInt("OnStepMount", "PortSpeed", 0), 9600);
}

// A dialog writes back every value it shows: the run-only one unchanged must
// not reach the file, one the user changed must, and then holds for reads.
TEST_F(SettingsStoreTest, OverrideWrittenBackUnchangedStaysOutOfTheFile)
{
    IniSettingsStore store(path);
    ASSERT_EQ(store.writeInt("OnStepMount", "SyncTime", 0), 0);
    store.setOverride("OnStepMount", "SyncTime", "1");
    store.setOverride("OnStepMount", "PortName", "/dev/pts/7");
    // Equal to the override, so the call succeeds without saving: the file keeps SyncTime 0.
    // PortName was not in the file and must stay absent after the same kind of write.
    ASSERT_EQ(store.writeInt("OnStepMount", "SyncTime", 1), 0);
    ASSERT_EQ(store.writeString("OnStepMount", "PortName", "/dev/pts/7"), 0);
    EXPECT_EQ(store.readInt("OnStepMount", "SyncTime", -1), 1);
    IniSettingsStore file(path);
    EXPECT_EQ(file.readInt("OnStepMount", "SyncTime", -1), 0);
    EXPECT_EQ(readText(file, "OnStepMount", "PortName", "none"), "none");

    // Differs from the override /dev/pts/7, so it is saved and from then on also replaces the
    // override for reads from this store.
    ASSERT_EQ(store.writeString("OnStepMount", "PortName", "/dev/ttyUSB0"), 0);
    EXPECT_EQ(readText(store, "OnStepMount", "PortName", "none"), "/dev/ttyUSB0");
    IniSettingsStore again(path);
    EXPECT_EQ(readText(again, "OnStepMount", "PortName", "none"), "/dev/ttyUSB0");
}

TEST(SettingsDefaultPath, FollowsXdgConfigHomeThenHome)
{
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied because the pointer from getenv may no longer be valid after setenv or unsetenv
    // changes the variable.
    const std::string xdg = savedXdg ? savedXdg : "";
    ::setenv("XDG_CONFIG_HOME", "/srv/cfg", 1);
    EXPECT_EQ(IniSettingsStore::defaultPath(), "/srv/cfg/onstep-mount/settings.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : ".";
    EXPECT_EQ(IniSettingsStore::defaultPath(), home + "/.config/onstep-mount/settings.ini");
    if (savedXdg)
        ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
}

}  // namespace
