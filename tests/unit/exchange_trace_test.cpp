// The trace file of the controller exchange: its line format, where the
// setting sends it, a whole linked session written exactly as it happened,
// rotation at the cap, a file that cannot be written, several host threads,
// and no file at all while the trace is off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "controller/exchange_trace.h"
#include "controller/trace_line.h"
#include "controller/trace_path.h"
#include "host/result_codes.h"
#include "platform/platform.h"
#include "support/fake_gui.h"
#include "support/host_threads.h"
#include "support/mount_rig.h"
#include "support/temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

// The newline that ends a file adds no empty entry here, so `back()` on the result is the last
// written line. An empty text gives an empty vector.
Lines splitLines(const std::string& text)
{
    Lines lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// "<digits>.<3 digits> ms <tag> <printable text>", right aligned; `tag` is set.
bool isTraceLine(const std::string& line, char& tag)
{
    // In "     0.000 ms > :GU#" the stamp takes columns 0 to 9, so `ms` is 10, the point is at `ms
    // - 4` = 6, the tag at 14, a blank at 15 and the text starts at 16. The test on `ms < 5` comes
    // first, so `ms - 4` can't wrap below zero. A line of exactly `ms + 6` characters has an empty
    // text and still passes.
    const std::size_t ms = line.find(" ms ");
    if (ms == std::string::npos || ms < 5 || line.size() < ms + 6 || line[ms + 5] != ' ')
        return false;
    // A stamp needs at least one digit before its point, so "     .000 ms" is refused. Blanks may
    // only stand in front of the first digit, as the loop below takes nothing but digits and the
    // one point.
    const std::size_t first = line.find_first_not_of(' ');
    if (line[ms - 4] != '.' || first >= ms - 4)
        return false;
    for (std::size_t i = first; i < ms; ++i)
        if (i != ms - 4 && (line[i] < '0' || line[i] > '9'))
            return false;
    // Where `char` is signed, bytes from 0x80 up are negative and fail the first comparison; where
    // it is unsigned, they fail the second. Either way a raw byte that should have been escaped
    // makes the line invalid.
    for (std::size_t i = ms + 6; i < line.size(); ++i)
        if (line[i] < 0x20 || line[i] > 0x7e)
            return false;
    tag = line[ms + 4];
    return tag == '>' || tag == '<' || tag == '!' || tag == '=';
}

// ---- The line format

struct LineCase {
    // The time since the link began, in microseconds; the line shows it in milliseconds, so 100250
    // becomes "100.250".
    std::int64_t micros;
    char tag;
    // A `std::string` and not a C string, because the cases include a zero byte and bytes above
    // 0x7e.
    std::string bytes;
    std::string line;
};

TEST(TraceLine, StampTagAndPrintableText)
{
    // The stamp is padded to ten columns but never cut: 1234567890123 µs needs fourteen and gets
    // them. Strings with control bytes pass their length explicitly, otherwise "\0#" would end at
    // its first byte. A backslash in the data is doubled, so a real backslash followed by "r"
    // can't be confused with an escaped carriage return.
    const LineCase cases[] = {
        {0, '>', ":GU#", "     0.000 ms > :GU#\n"},
        {100250, '<', "nNpH#", "   100.250 ms < nNpH#\n"},
        {1234567890123, '!', "x", "1234567890.123 ms ! x\n"},
        {5000, '<', std::string("a\r\n\\\x06\x7f\xff", 7), "     5.000 ms < a\\r\\n\\\\\\x06\\x7F\\xFF\n"},
        {7, '<', std::string("\0#", 2), "     0.007 ms < \\x00#\n"},
        {0, '=', "", "     0.000 ms = \n"},
    };
    for (const LineCase& c : cases) {
        std::string out;
        trace_line::appendLine(out, c.micros, c.tag, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(out, c.line);
        // The expected texts are also run through `isTraceLine`, which ties the checker used by
        // the threaded test to the real format. The final newline is cut off first, because the
        // checker takes a line as `splitLines` returns it.
        char tag = 0;
        EXPECT_TRUE(isTraceLine(out.substr(0, out.size() - 1), tag)) << out;
    }
}

TEST(TraceLine, WallClockIsUtcWithMilliseconds)
{
    // Microseconds are cut, not rounded: 123456 µs past the second gives ".123". The time before
    // 1970 checks that division goes down and not towards zero: -1000 µs must borrow from the
    // previous day and give 23:59:59.999. 2000 is a leap year although it is divisible by 100.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1798140720123456, "2026-12-24T19:32:00.123Z"},
        {1709251199999000, "2024-02-29T23:59:59.999Z"},  // leap day
        {951782400000000, "2000-02-29T00:00:00.000Z"},
        {-1000, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& [micros, text] : cases)
        EXPECT_EQ(trace_line::wallClockText(micros), text) << micros;
}

// ---- Where the setting sends the trace

TEST(TracePath, RelativeAndTildePathsAreTakenFromTheHomeFolder)
{
    const std::string home = platform::homeFolder();
    ASSERT_FALSE(home.empty());
    const char sep = platform::pathSeparator();
    std::string why;
#if defined(_WIN32)
    const std::string absolute = "C:\\logs\\mount.log";
#else
    const std::string absolute = "/var/log/mount.log";
#endif
    // Only "~" alone or "~/" stands for the home folder. The tilde is replaced and the rest kept,
    // so the slash after it stays a slash on each platform, while a plain relative name is joined
    // with the platform's separator. "~other" is not looked up as a user's home but taken as an
    // ordinary relative name.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {absolute, absolute},
        {"mount.log", home + sep + "mount.log"},
        {"logs/mount.log", home + sep + "logs/mount.log"},
        {"~/mount.log", home + "/mount.log"},
        {"~", home},
        {"~other", home + sep + "~other"},
    };
    for (const auto& [setting, path] : cases) {
        EXPECT_EQ(trace_path::resolve(setting, why), path) << setting;
        // `why` is shared by the cases, so a reason left by one of them would show here at once.
        EXPECT_EQ(why, "") << setting;
    }
    EXPECT_EQ(trace_path::defaultSetting(), home + sep + trace_path::DefaultFileName);
}

// ---- A linked session through the driver, written exactly

struct TracedMount : ::testing::Test {
    ScratchFolder folder{"onstep-trace"};
    MountRig rig;
    std::string tracePath;

    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        tracePath = folder.file("exchange.log");
        rig.settingsData->texts[SettingsData::path("OnStepMount", "PortName")] = "/dev/ttyTEST";
    }
    void build(const std::string& traceSetting)
    {
        // The setting has to be in the store before `rig.build()`, so that the driver finds it
        // when it is set up. Writing to `texts` directly also keeps it out of `writeOrder`, which
        // the dialog tests count.
        rig.settingsData->texts[SettingsData::path("OnStepMount", "TraceFile")] = traceSetting;
        rig.build();
        // These three replies cover the status query of the link and both halves of a position
        // read. The right ascension 05:30:00 reads as 5 + 30/60 = 5.5 hours.
        rig.wire->on(":GU#", "nNpHEo020#");
        rig.wire->on(":GRH#", "05:30:00.0000#");
        rig.wire->on(":GDH#", "-16*42:58.000#");
    }
    // The host's position read: :GRH#, then :GDH#.
    int readPosition(double& ra)
    {
        double dec = 0.0;
        return rig.mount->raDec(ra, dec, false);
    }
    std::string trace() const { return ScratchFolder::read(tracePath); }
};

// The order of the steps is the order of the expected text, and the virtual clock makes the stamps
// exact. A changed delay, an extra command or a new poll interval therefore shifts the lines after
// it.
TEST_F(TracedMount, LinkedSessionWritesEveryCommandReplyAndMissingReplyInOrder)
{
    build(tracePath);
    ASSERT_EQ(rig.mount->establishLink(), Result::Ok);

    // This replaces the reply set in `build`. The carriage return and line feed come after the
    // closing '#', and the trace must show them as part of the same reply, escaped, instead of
    // breaking the line.
    rig.wire->on(":GRH#", "05:30:00.0000#\r\n");
    double ra = 0.0;
    ASSERT_EQ(readPosition(ra), Result::Ok);

    // These two bytes belong to no command. They must be dropped before :GVN# goes out, or they
    // would be taken for the start of its reply; the trace notes their number, not their text.
    rig.wire->inject("xy");       // stale input before the next command
    rig.wire->silent(":GVN#");   // then no reply at all
    HostString firmware;
    rig.mount->deviceInfoFirmwareVersion(firmware);

    // With no '#' at the end the reader waits until the line falls silent. The write goes out at
    // 2475 ms without a pause, since more than 100 ms have passed, and 79 × 25 = 1975 ms later the
    // trace gets both the four bytes and the note that they are incomplete, at 4450 ms.
    rig.wire->on(":GVN#", "OnSt");  // a reply that never ends
    rig.mount->deviceInfoFirmwareVersion(firmware);

    // From here on writes fail, so the status query behind `isParked` finds the device gone. The
    // expected text has no '>' line for this :GU#, only the hang-up note with the result of the
    // write. Unlinking then succeeds without another command and still closes the session with its
    // "unlink" line.
    rig.wire->failAllWrites(Result::NotConnected);  // the device goes away
    EXPECT_FALSE(rig.mount->isParked());
    EXPECT_EQ(rig.mount->terminateLink(), Result::Ok);

    // Pacing: a write starts 100 ms after the previous one ended unless that
    // time has passed already (:R6# waits its 100 ms itself); the silent
    // controller costs 79 polls of 25 ms, the unfinished reply as many after
    // its last byte.
    EXPECT_EQ(trace(),
              "     0.000 ms = 2026-12-24T19:32:00.000Z link /dev/ttyTEST at 9600 bit/s\n"
              "   100.000 ms > :GU#\n"
              "   100.000 ms < nNpHEo020#\n"
              "   200.000 ms > :R6#\n"
              "   300.000 ms > :GRH#\n"
              "   300.000 ms < 05:30:00.0000#\\r\\n\n"
              "   400.000 ms > :GDH#\n"
              "   400.000 ms < -16*42:58.000#\n"
              "   500.000 ms ! 2 unread bytes discarded before the command\n"
              "   500.000 ms > :GVN#\n"
              "  2475.000 ms ! no reply within 2000 ms\n"
              "  2475.000 ms > :GVN#\n"
              "  4450.000 ms < OnSt\n"
              "  4450.000 ms ! reply incomplete: silence for 2000 ms\n"
              "  4450.000 ms ! hang-up: writing :GU# answered 208, the link is down\n"
              "  4450.000 ms = unlink\n");
}

// Stamps count from the start of their own link, so both sessions begin at 0.000 and only the
// wall-clock time tells them apart. The second link must append: if it emptied the file, one start
// line would be left.
TEST_F(TracedMount, EachLinkStartsWithItsWallClockTimeAndAppends)
{
    build(tracePath);
    ASSERT_EQ(rig.mount->establishLink(), Result::Ok);
    ASSERT_EQ(rig.mount->terminateLink(), Result::Ok);
    rig.clock.advanceMs(60000);
    ASSERT_EQ(rig.mount->establishLink(), Result::Ok);
    ASSERT_EQ(rig.mount->terminateLink(), Result::Ok);

    // " ms = 20" matches the year of a link line and so leaves out the "= unlink" lines, which
    // carry the same tag. The sum for the second start is 300 + 1975 + 60000 = 62275 ms, which
    // turns 19:32:00.000 into 19:33:02.275.
    Lines starts;
    for (const std::string& line : splitLines(trace()))
        if (line.find(" ms = 20") != std::string::npos)
            starts.push_back(line);
    // The second link: after the first link's 300 ms, the tracking-off
    // command of its unlink (unanswered here: 1975 ms) and the minute between.
    EXPECT_EQ(starts, Lines({"     0.000 ms = 2026-12-24T19:32:00.000Z link /dev/ttyTEST at 9600 bit/s",
                             "     0.000 ms = 2026-12-24T19:33:02.275Z link /dev/ttyTEST at 9600 bit/s"}));
}

// ---- Rotation at the cap

TEST(TraceRotation, AtTheCapOneOlderFileIsKeptAndNoLineIsLost)
{
    ScratchFolder folder("onstep-rotate");
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.file("t.log");
    VirtualClock clock;
    ExchangeTrace trace;
    trace.setClock(&clock);
    // The 60 commands take 10 lines of 21 bytes and 50 of 22, newline included: 1310 bytes before
    // any header. Two files of 600 bytes can't hold that, so the first ".1" has to be replaced at
    // least once.
    trace.setCapBytes(600);
    trace.setSetting(path);
    ASSERT_TRUE(trace.linkStarts());

    Lines written;
    for (int i = 0; i < 60; ++i) {
        const std::string command = ":C" + std::to_string(i) + "#";
        clock.advanceMs(1);
        trace.written(command.data(), command.size());
        written.push_back(command);
    }
    trace.linkEnds("unlink");
    EXPECT_EQ(trace.problem(), "");

    ASSERT_TRUE(ScratchFolder::exists(path + ".1"));
    // A further rotation overwrites ".1" and does not push it on to ".2".
    EXPECT_FALSE(ScratchFolder::exists(path + ".2"));
    const Lines older = splitLines(ScratchFolder::read(path + ".1"));
    const Lines newer = splitLines(ScratchFolder::read(path));
    EXPECT_LE(ScratchFolder::read(path + ".1").size(), 600u);
    EXPECT_LE(ScratchFolder::read(path).size(), 600u);

    // The newer file starts by saying where its predecessor went.
    ASSERT_GE(newer.size(), 2u);
    // The clock moves 60 ms in the whole test, so the second in this time is still 00 whichever
    // command caused the rotation; only the milliseconds are left open.
    EXPECT_NE(newer.front().find(" ms = 2026-12-24T19:32:00."), std::string::npos) << newer.front();
    std::string olderName;  // as the trace writes it: a backslash doubled
    // The added 2 is the length of ".1". The temporary string lives until the end of the full
    // expression, so its data is valid during the call.
    trace_line::appendPrintable(olderName, (path + ".1").data(), path.size() + 2);
    EXPECT_NE(newer.front().find("continued; the lines before are in " + olderName),
              std::string::npos)
        << newer.front();
    // The ten columns of the stamp are skipped because its value is not what is checked here.
    EXPECT_EQ(newer.back().substr(10), " ms = unlink");

    // The commands of both files, in order, are an unbroken run that ends with
    // the last one written.
    Lines commands;
    // The older file has to come first, as the run is compared in the order of writing. Header and
    // closing lines carry the tag '=' and drop out at the search for " ms > ".
    for (const Lines* file : {&older, &newer})
        for (const std::string& line : *file)
            if (line.find(" ms > ") == 10)
                commands.push_back(line.substr(16));
    // Without a lower bound an empty list would equal an empty tail and the comparison below would
    // prove nothing.
    ASSERT_GT(commands.size(), 10u);
    const Lines tail(written.end() - static_cast<std::ptrdiff_t>(commands.size()), written.end());
    EXPECT_EQ(commands, tail);
}

// ---- A file that cannot be written

struct UnwritableCase {
    const char* name;
    // A function and not a text, because the scratch folder only exists once the fixture has been
    // made, long after the parameters were registered. Lambdas without captures convert to this
    // pointer.
    std::string (*setting)(const ScratchFolder& folder);
};

struct UnwritableTraceTest : TracedMount, ::testing::WithParamInterface<UnwritableCase> {};

// An unusable trace file must not cost the user the mount: linking and reading the position still
// succeed, and the reason appears only in the dialog.
TEST_P(UnwritableTraceTest, DriverWorksWithoutTraceAndTheDialogSaysWhy)
{
    const std::string setting = GetParam().setting(folder);
    build(setting);
    ASSERT_EQ(rig.mount->establishLink(), Result::Ok);
    double ra = 0.0;
    EXPECT_EQ(readPosition(ra), Result::Ok);
    // 5.5 has an exact binary form, so the value parsed from 05:30:00.0000 can be compared without
    // a tolerance.
    EXPECT_EQ(ra, 5.5);

    FakeGui gui;
    gui.serveThrough(*rig.facade);
    gui.cancel();
    EXPECT_EQ(rig.mount->execModalSettingsDialog(), Result::Ok);
    const Lines shown = gui.form.textsOf("traceProblem");
    ASSERT_EQ(shown.size(), 1u);
    // The check stops at the opening bracket and leaves the reason inside it free, since its
    // wording isn't fixed by this test.
    EXPECT_NE(shown[0].find(setting + " cannot be opened ("), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("the driver runs without a trace"), std::string::npos) << shown[0];
    // The box shows the stored setting, not whether the file could be opened, so a failed trace
    // stays ticked.
    EXPECT_EQ(gui.form.ticked["checkBoxTrace"], 1);
}

// Two ways for opening to fail: the parent folder of the file does not exist, or the path names an
// existing folder.
INSTANTIATE_TEST_SUITE_P(
    Trace, UnwritableTraceTest,
    ::testing::Values(
        UnwritableCase{"MissingFolder",
                       [](const ScratchFolder& f) { return f.file("no-such-folder") + "/t.log"; }},
        UnwritableCase{"AFolder", [](const ScratchFolder& f) { return f.path(); }}));

// ---- The dialog's trace controls

struct TraceDialog : TracedMount {
    FakeGui gui;
    // Runs the dialog once. The step that sets the box is queued before the closing button, so OK
    // sees the user's choice and not the initial state. A failed `ASSERT_EQ` in here leaves only
    // this helper; the calling test goes on.
    void open(bool accept, bool tick)
    {
        gui.serveThrough(*rig.facade);
        gui.then([tick](FakeForm& form) { form.ticked["checkBoxTrace"] = tick ? 1 : 0; });
        if (accept)
            gui.accept();
        else
            gui.cancel();
        ASSERT_EQ(rig.mount->execModalSettingsDialog(), Result::Ok);
    }
    std::string stored() const
    {
        return rig.settingsData->texts[SettingsData::path("OnStepMount", "TraceFile")];
    }
    long traceWrites() const
    {
        // Counts writes made through the settings interface. Comparing the stored text alone would
        // not show that the same value had been written again.
        const Lines& order = rig.settingsData->writeOrder;
        return std::count(order.begin(), order.end(), "TraceFile");
    }
};

TEST_F(TraceDialog, TickingStoresTheDefaultFileShownBeside)
{
    build("");
    open(true, true);
    EXPECT_EQ(gui.form.textsOf("traceFile"), Lines({trace_path::defaultSetting()}));
    EXPECT_EQ(stored(), trace_path::defaultSetting());
    // The choice has to reach the running driver as well as the store, or it would take effect
    // only after a restart.
    EXPECT_EQ(rig.onStep().getTraceFile(), trace_path::defaultSetting());
}

TEST_F(TraceDialog, AStoredFileIsShownTickedAndUntickingTurnsTheTraceOffAtOnce)
{
    build(tracePath);
    ASSERT_EQ(rig.mount->establishLink(), Result::Ok);
    // The calls recorded so far are dropped, so that the search below can only find what this
    // dialog run did.
    gui.form.forgetCalls();
    open(true, false);
    EXPECT_EQ(gui.form.textsOf("traceFile"), Lines({tracePath}));
    // At the end the box is unticked, so its first state can only be seen in the recorded calls.
    EXPECT_NE(std::find(gui.form.calls.begin(), gui.form.calls.end(), "setChecked checkBoxTrace=1"),
              gui.form.calls.end());
    EXPECT_EQ(stored(), "");
    // The link is still up, so the position read does send commands. An unchanged file size shows
    // that the trace stopped at once and did not wait for the next link.
    const std::size_t before = trace().size();
    double ra = 0.0;
    readPosition(ra);
    EXPECT_EQ(trace().size(), before);
}

TEST_F(TraceDialog, CancelChangesNothing)
{
    build(tracePath);
    ASSERT_EQ(rig.mount->establishLink(), Result::Ok);
    // The box is unticked and the dialog then cancelled. The stored text, the driver's setting and
    // the growing file together show that the choice was thrown away.
    open(false, false);
    EXPECT_EQ(stored(), tracePath);
    EXPECT_EQ(rig.onStep().getTraceFile(), tracePath);
    EXPECT_EQ(traceWrites(), 0);
    const std::size_t before = trace().size();
    double ra = 0.0;
    readPosition(ra);
    EXPECT_GT(trace().size(), before);
}

// What OK stores from the box: "TraceFile" is written once when it changes,
// and not at all when it does not.
struct TraceChoice {
    const char* name;
    const char* stored;  // TraceFile before the dialog ("" = none)
    bool ticked;         // "checkBoxTrace" after the user
    const char* after;   // stored afterwards; null: the default file
    long writes;         // of "TraceFile"
};

struct TraceChoiceTest : TraceDialog, ::testing::WithParamInterface<TraceChoice> {};

TEST_P(TraceChoiceTest, OkStoresTheStoredOrTheDefaultFileOnlyWhenChanged)
{
    const TraceChoice& c = GetParam();
    build(c.stored);
    open(true, c.ticked);
    // The default path depends on the home folder, so the table marks it with null and it is
    // worked out only when the test runs.
    const std::string expected = c.after ? c.after : trace_path::defaultSetting();
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(rig.onStep().getTraceFile(), expected);
    EXPECT_EQ(traceWrites(), c.writes);
    if (c.writes) {  // after the six integers
        // Index 6 is the seventh write. `at` throws when there are fewer, where `[]` would read
        // past the end.
        EXPECT_EQ(rig.settingsData->writeOrder.at(6), "TraceFile");
    }
    EXPECT_TRUE(gui.form.messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Trace, TraceChoiceTest,
    ::testing::Values(TraceChoice {"TickedWithNoneStoredTakesTheDefault", "", true, nullptr, 1},
                      TraceChoice {"TickedKeepsTheStoredFile", "/var/tmp/old.log", true,
                                   "/var/tmp/old.log", 0},
                      TraceChoice {"UntickedTurnsItOff", "/var/tmp/old.log", false, "", 1},
                      TraceChoice {"UntickedWithNoneStoredWritesNothing", "", false, "", 0}),
    [](const ::testing::TestParamInfo<TraceChoice>& p) { return std::string(p.param.name); });

// ---- Several host threads

TEST_F(TracedMount, FourHostThreadsWriteWholeLinesOnly)
{
    build(tracePath);
    ASSERT_EQ(rig.mount->establishLink(), Result::Ok);
    rig.wire->on(":GVN#", "OnStep 4.24#");
    X2Mount& m = *rig.mount;
    HostThreads threads({
        [&m](int) {
            double ra = 0.0, dec = 0.0;
            return m.raDec(ra, dec, false) == Result::Ok;
        },
        [&m](int) {
            bool complete = false;
            return m.isCompleteSlewTo(complete) == Result::Ok;
        },
        [&m](int) {
            // The version call counts as a success whatever it returns; its use here is to add
            // traffic of its own.
            HostString text;
            m.deviceInfoFirmwareVersion(text);
            return true;
        },
        [&m](int) { return m.isParked() == false; },
    });
    threads.run({std::chrono::milliseconds(0), std::chrono::milliseconds(5000), 300,
                 std::chrono::microseconds(0), 300});
    ASSERT_EQ(m.terminateLink(), Result::Ok);

    const Lines lines = splitLines(trace());
    std::size_t commands = 0;
    for (const std::string& line : lines) {
        char tag = 0;
        ASSERT_TRUE(isTraceLine(line, tag)) << line;
        if (tag == '>')
            ++commands;
    }
    // Each write that reached the wire must have one '>' line. A lost line makes the count too
    // small, a doubled one too large.
    EXPECT_EQ(commands, rig.journal->writes.size());
    // Only the end of the last line is compared, since its stamp depends on how the threads took
    // turns.
    const std::string last = " ms = unlink";
    EXPECT_EQ(lines.back().substr(lines.back().size() - last.size()), last);
}

// Without the host's lock, straight into the trace: whole lines still (and
// the ThreadSanitizer stage sees any unguarded state).
TEST(TraceThreads, UnlockedWritersNeverMixTheirLines)
{
    ScratchFolder folder("onstep-threads");
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.file("t.log");
    ExchangeTrace trace;
    trace.setSetting(path);
    ASSERT_TRUE(trace.linkStarts());
    std::vector<HostThreads::Body> bodies;
    for (int t = 0; t < 4; ++t) {
        // Each thread writes 200 copies of its own letter, 'a' to 'd', so a line with two
        // different letters is proof of mixing. The payload is captured by value because the loop
        // variable is gone before the threads run.
        const std::string payload(200, static_cast<char>('a' + t));
        bodies.push_back([&trace, payload](int) {
            trace.read(payload.data(), payload.size());
            return true;
        });
    }
    HostThreads threads(bodies);
    // 2000 lines of 216 bytes stay below the cap: every line is kept.
    threads.run({std::chrono::milliseconds(0), std::chrono::milliseconds(5000), 500,
                 std::chrono::microseconds(0), 500});
    trace.linkEnds("unlink");

    std::size_t expected = 0;
    for (std::size_t t = 0; t < threads.size(); ++t)
        expected += static_cast<std::size_t>(threads.calls(t));
    std::size_t whole = 0;
    for (const std::string& line : splitLines(ScratchFolder::read(path))) {
        // Skips the link and unlink lines. The stamp keeps its ten columns up to 999999.999 ms,
        // more than sixteen minutes, so reply lines have the tag at a fixed place. A line broken
        // in its stamp would be skipped too, but then the count at the end comes out too small.
        if (line.find(" ms < ") != 10)
            continue;
        const std::string text = line.substr(16);
        ASSERT_EQ(text.size(), 200u) << line;
        EXPECT_EQ(text, std::string(200, text[0]));
        ++whole;
    }
    EXPECT_EQ(whole, expected);
}

// ---- Trace off

TEST(TraceOff, ASessionWithoutTheSettingCreatesNoFile)
{
    ScratchFolder home("onstep-home");
    ASSERT_TRUE(home.ok());
    // The home folder is where a default or relative trace would go.
#if defined(_WIN32)
    const char* variable = "USERPROFILE";
#else
    const char* variable = "HOME";
#endif
    const char* previous = std::getenv(variable);
    // The value is copied before the variable is changed, since that may invalidate what `getenv`
    // returned. Afterwards `previous` is only tested for null and not read through.
    const std::string saved = previous ? previous : "";
#if defined(_WIN32)
    _putenv_s(variable, home.path().c_str());
#else
    ::setenv(variable, home.path().c_str(), 1);
#endif
    // An empty setting and one that was never stored must both mean off.
    for (const char* setting : std::initializer_list<const char*>{"", nullptr}) {
        MountRig rig;
        if (setting)
            rig.settingsData->texts[SettingsData::path("OnStepMount", "TraceFile")] = setting;
        rig.build();
        rig.wire->on(":GU#", "nNpHEo020#");
        EXPECT_EQ(rig.mount->establishLink(), Result::Ok);
        double ra = 0.0, dec = 0.0;
        rig.mount->raDec(ra, dec, false);
        rig.mount->terminateLink();
        EXPECT_EQ(rig.onStep().traceProblem(), "");
    }
    // A trace that is on writes only while linked.
    {
        // The relative name would put the file in the scratch home. Building the driver and
        // destroying it at the end of the block, without a link, must not create it.
        MountRig rig;
        rig.settingsData->texts[SettingsData::path("OnStepMount", "TraceFile")] = "t.log";
        rig.build();
    }
    EXPECT_TRUE(home.empty());
#if defined(_WIN32)
    _putenv_s(variable, saved.c_str());
#else
    // An unset variable and an empty one are different things here, so the pointer decides between
    // setting and removing it.
    if (previous)
        ::setenv(variable, saved.c_str(), 1);
    else
        ::unsetenv(variable);
#endif
}

}  // namespace
