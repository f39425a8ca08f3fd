// The settings file under a writer killed at random moments: after every
// kill the file is whole, either the one before the interrupted write or the
// one after it, with every other key intact, and a new writer can still write.
// A killed writer leaves at most its own temporary file, which the next
// writer removes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "hostkit/codes.h"
#include "hostkit/settings_store.h"

namespace {

using hostkit::IniSettingsStore;

// The value of write number n: its number, then a run of one letter that
// tells a torn or mixed value from a whole one.
std::string generationText(long n)
{
    return std::to_string(n) + "-" + std::string(120, static_cast<char>('a' + n % 26));
}

// The number of a whole value, -1 for anything else.
long generationOf(const std::string& text)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos || dash == 0)
        return -1;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + dash || n < 1)
        return -1;
    return text == generationText(n) ? n : -1;
}

// Files in the folder other than the settings file itself.
int leftoverFiles(const std::string& folder, std::string& example)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != "settings.ini") {
            ++count;
            example = entry.path().filename().string();
        }
    }
    return count;
}

std::string readKey(IniSettingsStore& store, const char* section, const char* key)
{
    char buffer[256] = {};
    store.readString(section, key, "<missing>", buffer, sizeof buffer);
    return buffer;
}

TEST(SettingsCrashSafety, WriterKilledAtRandomMomentsLeavesTheOldOrTheNewFileWhole)
{
    char pattern[] = "/tmp/onstep-settings-crash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/settings.ini";
    {
        IniSettingsStore store(path);
        ASSERT_EQ(store.writeString("OnStepMount", "PortName", "/dev/ttyUSB0"), HostCode::Ok);
        ASSERT_EQ(store.writeInt("OnStepMount", "PortSpeed", 19200), HostCode::Ok);
        ASSERT_EQ(store.writeInt("OnStepMount", "GuideRate", 2), HostCode::Ok);
        ASSERT_EQ(store.writeString("Other", "Kept", "as it was"), HostCode::Ok);
    }

    std::mt19937 random(7);
    constexpr int Kills = 150;
    long last = 0;
    long newer = 0;  // kills after which the file had moved on
    int mostLeft = 0;
    std::string example;
    // On a loaded machine a writer may get little time before its kill: go on,
    // with longer windows, until enough kills came after a write.
    int k = 0;
    for (; k < Kills || (newer <= Kills / 10 && k < 10 * Kills); ++k) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            IniSettingsStore store(path);
            for (long n = last + 1;; ++n)
                store.writeString("OnStepMount", "Generation", generationText(n).c_str());
        }
        // Anywhere from before the first write to a few writes in.
        const unsigned window = k < Kills ? 5000 : 20000;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const int left = leftoverFiles(folder, example);
        EXPECT_LE(left, 1) << "after kill " << k << ", e.g. " << example;
        mostLeft = std::max(mostLeft, left);

        IniSettingsStore after(path);
        ASSERT_EQ(after.problem(), "") << "after kill " << k;
        EXPECT_EQ(readKey(after, "OnStepMount", "PortName"), "/dev/ttyUSB0") << "kill " << k;
        EXPECT_EQ(after.readInt("OnStepMount", "PortSpeed", 0), 19200) << "kill " << k;
        EXPECT_EQ(after.readInt("OnStepMount", "GuideRate", 0), 2) << "kill " << k;
        EXPECT_EQ(readKey(after, "Other", "Kept"), "as it was") << "kill " << k;
        const std::string value = readKey(after, "OnStepMount", "Generation");
        long now = last;
        if (value != "<missing>") {
            now = generationOf(value);
            ASSERT_GE(now, 1) << "torn value after kill " << k << ": " << value;
        }
        ASSERT_GE(now, last) << "the file went back after kill " << k;
        if (now > last)
            ++newer;
        last = now;
    }

    // A killed writer holds nothing: the next one writes at once.
    IniSettingsStore store(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(store.writeString("OnStepMount", "Generation", generationText(last + 1).c_str()),
              HostCode::Ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(IniSettingsStore(path).readInt("OnStepMount", "PortSpeed", 0), 19200);

    const int leftovers = leftoverFiles(folder, example);
    EXPECT_EQ(leftovers, 0) << "after the last write, e.g. " << example;
    std::printf("settings crash: %d kills, the file moved on after %ld of them, %ld writes in "
                "all, at most %d file(s) left beside it after a kill, %d after the last write\n",
                k, newer, last, mostLeft, leftovers);
    EXPECT_GT(newer, Kills / 10) << "too few kills came after a write to show anything";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
