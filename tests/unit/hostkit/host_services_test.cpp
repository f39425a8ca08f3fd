// Facade, headless GUI service and recursive mutex.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "hostkit/basic_services.h"
#include "hostkit/codes.h"
#include "hostkit/facade.h"
#include "hostkit/headless_gui.h"
#include "tests/support/temp_folder.h"

using namespace hostkit;

namespace {

// Small form that still exercises the parser's awkward spots: a comment holding a tag that must
// not count as a widget, a combo box whose starting index 1 means its second item, escaped
// entities in a label, and a button closed in its own tag. The expected values in the GUI tests
// come from here, so changing a control changes those tests too.
const char* const TestForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Settings</class>
 <widget class="QDialog" name="Settings">
  <!-- a comment with <widget> inside -->
  <layout class="QVBoxLayout" name="verticalLayout">
   <item>
    <widget class="QComboBox" name="comboBox_3">
     <property name="currentIndex"><number>1</number></property>
     <item><property name="text"><string>9600</string></property></item>
     <item><property name="text"><string>19200</string></property></item>
     <item><property name="text"><string>57600</string></property></item>
    </widget>
   </item>
   <item>
    <widget class="QCheckBox" name="checkBox">
     <property name="checked"><bool>true</bool></property>
    </widget>
   </item>
   <item>
    <widget class="QLabel" name="timezone">
     <property name="text"><string>GMT &amp; &lt;zone&gt;</string></property>
    </widget>
   </item>
   <item><widget class="QPushButton" name="pushButton"/></item>
  </layout>
 </widget>
</ui>
)";

// Gives each test its own temporary folder with one good form and one broken one, so a facade
// built on that folder can load either by file name.
class FacadeGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the set-up if no folder could be made, because the two writes below would
        // otherwise go to paths at the file system's root.
        ASSERT_TRUE(makeTempFolder("hostkit-form", folder));
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before a test reads it.
        std::ofstream(folder + "/OnStep.ui") << TestForm;
        std::ofstream(folder + "/Broken.ui") << "<ui>\n<widget name=\"a\">\n</ui>\n";
    }
    void TearDown() override { ASSERT_TRUE(removeTempFolder(folder)); }
    // Asks the facade for a GUI through its general command, which hands the pointer back through
    // the address in the last argument. A failure is recorded without ending the test, so the
    // result can be null and callers that go on to use it should check.
    X2GUIInterface* create(HostFacade& facade)
    {
        X2GUIInterface* gui = nullptr;
        const int command = FacadeCommand::CreateGuiService;
        EXPECT_EQ(facade.generalCommand(command, nullptr, &gui), 0);
        return gui;
    }
    std::string folder;
};

TEST_F(FacadeGuiTest, SiteAndZoneComeBackAsConfigured)
{
    HostFacade facade(SiteConfig {48.8566, -2.3522, 1.0}, folder);
    EXPECT_DOUBLE_EQ(facade.siteLatitude(), 48.8566);
    EXPECT_DOUBLE_EQ(facade.siteLongitude(), -2.3522);
    EXPECT_DOUBLE_EQ(facade.timeZone(), 1.0);
}

// Runs without setWallClock, so the facade reads the real clock. The default SiteConfig is
// expected to give UTC, which is why the comparison uses gmtime_r.
TEST_F(FacadeGuiTest, LocalDateTimeIsTheSystemClockByDefault)
{
    HostFacade facade(SiteConfig {}, folder);
    // The -1 in dst and seconds is outside the accepted results, so the checks fail if the facade
    // leaves either one unwritten.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, dst = -1;
    double seconds = -1;
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(facade.localDateTime(year, month, day, hour, minute, seconds, dst), 0);
    std::tm expected {};
    gmtime_r(&before, &expected);
    // Only year and month are compared with the earlier reading, since finer fields could tick
    // over between the two clock reads.
    EXPECT_EQ(year, expected.tm_year + 1900);
    EXPECT_EQ(month, expected.tm_mon + 1);
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 61.0);
    EXPECT_EQ(dst, 0);
}

// The computer's zone (TZ of the test process) and the zone chosen for the
// run, at instants near midnight UTC: the local date and time the facade
// gives, less its time zone and one hour while it flags daylight saving, is
// always the instant itself, across the change of date in either direction.
namespace {

// One instant seen from one zone set-up. POSIX zone strings count hours west of Greenwich, so
// their sign is the reverse of zoneHours: "EST5EDT" goes with -5.0 and "CET-1CEST" with 1.0. When
// followSystem is true, chosenHours is left at 0.0 and the expected zone comes from systemZone.
struct ZoneCase {
    const char* name;
    const char* systemZone;  // TZ of the process
    bool followSystem;       // no zone chosen: the computer's own
    double chosenHours;
    const char* utc;         // "YYYY-MM-DD HH:MM:SS"
    const char* local;       // what the facade gives, same form
    double zoneHours;        // what timeZone() answers
    int daylightSaving;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ZoneCase. Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const ZoneCase& c, std::ostream* out) { *out << c.name; }

// Reads the text as UTC whatever TZ is set to, because timegm ignores the local zone where mktime
// would apply it. The test also passes it the facade's local time, so the difference from the true
// instant is exactly the offset in seconds.
std::time_t utcSeconds(const std::string& text)
{
    std::tm t {};
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                &t.tm_min, &t.tm_sec);
    // A tm counts years from 1900 and months from 0, so 2026-07 is stored as 126 and 6.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return timegm(&t);
}

// Sets the process's TZ for one case and puts it back afterwards. TZ belongs to the whole process,
// so a value left behind would change later tests that read local time.
class FacadeZone : public ::testing::TestWithParam<ZoneCase> {
protected:
    void SetUp() override
    {
        // The value is copied into a string at once, since the pointer from getenv may no longer
        // be valid after setenv. The flag is kept apart from the text because an unset TZ and an
        // empty one mean different things to the C library.
        const char* saved = std::getenv("TZ");
        hadZone = saved != nullptr;
        previous = saved ? saved : "";
        ::setenv("TZ", GetParam().systemZone, 1);
        ::tzset();
    }
    // Restores the earlier state, removing TZ if it was not set before, then calls tzset so the C
    // library drops the case's zone.
    void TearDown() override
    {
        if (hadZone)
            ::setenv("TZ", previous.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    bool hadZone = false;
    std::string previous;
};

}  // namespace

// Fixes the facade's clock at a known instant, compares the local fields, zone and flag with the
// table, then works back from the facade's own answers to the instant. The last step catches a
// zone and a flag that look plausible apart but do not add up.
TEST_P(FacadeZone, DateTimeAndZoneTogetherGiveTheTrueUtc)
{
    const ZoneCase& c = GetParam();
    SiteConfig site;
    site.timeZone = c.chosenHours;
    site.systemZone = c.followSystem;
    HostFacade facade(site, "");
    const std::time_t instant = utcSeconds(c.utc);
    // The quarter second shows that the fraction survives the conversion to local time. The
    // instant is captured by value, so the clock does not depend on this local variable.
    facade.setWallClock([instant] {
        return std::chrono::system_clock::from_time_t(instant) + std::chrono::milliseconds(250);
    });
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, dst = -1;
    double seconds = -1;
    ASSERT_EQ(facade.localDateTime(year, month, day, hour, minute, seconds, dst), 0);
    char local[32];
    // Seconds are truncated, not rounded, so 10.25 prints as 10 and matches the table; the
    // fraction is checked separately below.
    std::snprintf(local, sizeof local, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, static_cast<int>(seconds));
    EXPECT_EQ(std::string(local), c.local);
    EXPECT_NEAR(seconds - static_cast<int>(seconds), 0.25, 1e-6);
    EXPECT_DOUBLE_EQ(facade.timeZone(), c.zoneHours);
    EXPECT_EQ(dst, c.daylightSaving);
    // What the controller works out: local time less the zone and summer hour.
    const double offsetHours = facade.timeZone() + dst;
    // For New York in summer the offset is -5 + 1 = -4 hours, or -14400 s: 22:00 on the 14th less
    // that is 02:00 UTC on the 15th. Half-hour zones work as well, 5.5 hours being 19800 s.
    EXPECT_EQ(utcSeconds(local) - std::llround(offsetHours * 3600.0), instant);
}

INSTANTIATE_TEST_SUITE_P(
    ThreeZonesBothWays, FacadeZone,
    ::testing::Values(
        // A zone chosen east of a computer set to UTC: the new year comes first.
        ZoneCase {"ParisChosenOnUtcComputer", "UTC0", false, 1.0, "2026-12-31 23:30:10",
                  "2027-01-01 00:30:10", 1.0, 0},
        // West of it: the date is still the day before.
        ZoneCase {"NewYorkChosenOnUtcComputer", "UTC0", false, -5.0, "2026-03-01 02:15:00",
                  "2026-02-28 21:15:00", -5.0, 0},
        ZoneCase {"IndiaChosenOnNewYorkComputer", "EST5EDT,M3.2.0,M11.1.0", false, 5.5,
                  "2026-07-14 20:00:00", "2026-07-15 01:30:00", 5.5, 0},
        // A summer offset chosen as it is in force, on a computer in another zone.
        ZoneCase {"ParisSummerChosenOnNewYorkComputer", "EST5EDT,M3.2.0,M11.1.0", false, 2.0,
                  "2026-07-14 22:45:00", "2026-07-15 00:45:00", 2.0, 0},
        ZoneCase {"UtcChosenOnParisComputer", "CET-1CEST,M3.5.0,M10.5.0/3", false, 0.0,
                  "2026-07-14 23:59:59", "2026-07-14 23:59:59", 0.0, 0},
        // The computer's own zone: standard offset plus the summer-time flag.
        ZoneCase {"ParisComputerInSummer", "CET-1CEST,M3.5.0,M10.5.0/3", true, 0.0,
                  "2026-07-14 22:30:00", "2026-07-15 00:30:00", 1.0, 1},
        ZoneCase {"ParisComputerInWinter", "CET-1CEST,M3.5.0,M10.5.0/3", true, 0.0,
                  "2026-01-31 23:30:00", "2026-02-01 00:30:00", 1.0, 0},
        ZoneCase {"NewYorkComputerInSummer", "EST5EDT,M3.2.0,M11.1.0", true, 0.0,
                  "2026-07-15 02:00:00", "2026-07-14 22:00:00", -5.0, 1}),
    [](const ::testing::TestParamInfo<ZoneCase>& p) { return std::string(p.param.name); });

// Checks the standard offset without fixing a date, so the result must hold whether or not
// daylight saving is in force when the test runs. It uses no fixture and therefore saves and
// restores TZ itself.
TEST(SystemTimeZone, IsTheStandardOffsetWhateverTheSeason)
{
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    const struct {
        const char* zone;
        double hours;
    } cases[] = {{"UTC0", 0.0},
                 {"CET-1CEST,M3.5.0,M10.5.0/3", 1.0},
                 {"EST5EDT,M3.2.0,M11.1.0", -5.0},
                 {"IST-5:30", 5.5},
                 // daylight saving the whole year round: still the standard offset
                 {"XST-2XDT,J1/0,J365/25", 2.0}};
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        // A non-fatal check, so a wrong offset does not skip the remaining zones or the restoring
        // of TZ below.
        EXPECT_DOUBLE_EQ(HostFacade::systemTimeZone(), c.hours) << c.zone;
    }
    if (saved)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Follows a GUI through its whole life: created by the facade, loaded with a form, read and
// changed through the exchange interface, then given back.
TEST_F(FacadeGuiTest, GuiServiceLoadsTheFormAndAnswersFromItsControls)
{
    HostFacade facade(SiteConfig {}, folder);
    X2GUIInterface* gui = create(facade);
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->exchange(), nullptr);  // nothing to exchange before a form is loaded
    const int deviceType = 1;
    const int instance = 0;
    ASSERT_EQ(gui->loadUserInterface("OnStep.ui", deviceType, instance), 0);
    X2GUIExchangeInterface* ui = gui->exchange();
    ASSERT_NE(ui, nullptr);

    EXPECT_EQ(ui->currentIndex("comboBox_3"), 1);
    EXPECT_EQ(ui->setCurrentIndex("comboBox_3", 2), 0);
    EXPECT_EQ(ui->currentIndex("comboBox_3"), 2);
    // Setting an index past the end still returns 0, so success here does not mean that an item is
    // selected.
    EXPECT_EQ(ui->setCurrentIndex("comboBox_3", 6), 0);  // past the items: nothing selected
    EXPECT_EQ(ui->currentIndex("comboBox_3"), -1);
    EXPECT_EQ(ui->isChecked("checkBox"), 1);
    EXPECT_EQ(ui->setChecked("checkBox", 0), 0);
    EXPECT_EQ(ui->isChecked("checkBox"), 0);
    const bool off = false;
    EXPECT_EQ(ui->setEnabled("pushButton", off), 0);
    EXPECT_EQ(ui->setText("timezone", "GMT +05"), 0);
    EXPECT_EQ(ui->setText("noSuchControl", "x"), HostCode::UnknownControl);
    // The answer -1 covers both a missing control and an empty selection; a setter tells them
    // apart by returning UnknownControl.
    EXPECT_EQ(ui->currentIndex("noSuchControl"), -1);
    EXPECT_EQ(ui->messageBox("Homing", "failed"), 0);

    // The downcast relies on the facade making HeadlessGui objects. It reaches the form model
    // behind the interface, which shows the enabled state, texts and items that the exchange calls
    // above do not read back.
    auto& model = static_cast<HeadlessGui*>(gui)->model();
    EXPECT_FALSE(model.control("pushButton")->enabled);
    EXPECT_EQ(model.control("timezone")->text, "GMT +05");
    EXPECT_EQ(model.control("comboBox_3")->items.size(), 3u);
    // The message box returned at once and left a title and text pair in the model, so a test can
    // see what a user would have been told.
    ASSERT_EQ(model.messages().size(), 1u);
    EXPECT_EQ(model.messages()[0].second, "failed");

    // Starts as true so that the false expected below has to be written by exec: with nobody to
    // press a button, the dialog counts as not accepted.
    bool pressedOk = true;
    EXPECT_EQ(gui->exec(pressedOk), 0);
    EXPECT_FALSE(pressedOk);

    // Release takes the address of the pointer, as creation does, and clears it, so the caller is
    // not left holding a stale GUI. The count of GUIs handed out returns to zero.
    const int release = FacadeCommand::ReleaseGuiService;
    EXPECT_EQ(facade.generalCommand(release, nullptr, &gui), 0);
    EXPECT_EQ(gui, nullptr);
    EXPECT_EQ(facade.guisOut(), 0u);
}

TEST_F(FacadeGuiTest, FormTextAndEntitiesAreRead)
{
    FormModel model;
    std::string problem;
    ASSERT_TRUE(model.loadText(TestForm, problem)) << problem;
    EXPECT_EQ(model.control("timezone")->text, "GMT & <zone>");
    // The outermost widget is listed as a control too, under its own name, next to the ones nested
    // in it.
    EXPECT_EQ(model.control("Settings")->className, "QDialog");
}

// Both loads use the same GUI, so a failed load must leave it able to answer another request,
// still with nothing to exchange.
TEST_F(FacadeGuiTest, MalformedOrMissingFormIsNotLoaded)
{
    HostFacade facade(SiteConfig {}, folder);
    X2GUIInterface* gui = create(facade);
    const int deviceType = 1;
    const int instance = 0;
    EXPECT_EQ(gui->loadUserInterface("Broken.ui", deviceType, instance), HostCode::FormNotLoaded);
    EXPECT_NE(static_cast<HeadlessGui*>(gui)->loadProblem().find("Broken.ui: line 3"),
              std::string::npos)
        << static_cast<HeadlessGui*>(gui)->loadProblem();
    EXPECT_EQ(gui->exchange(), nullptr);
    EXPECT_EQ(gui->loadUserInterface("Absent.ui", deviceType, instance), HostCode::FormNotLoaded);
    bool pressedOk = true;
    // Running the dialog without a form is an error, and the flag is cleared even then, so a
    // caller that ignores the result does not act on an OK.
    EXPECT_NE(gui->exec(pressedOk), 0);
    EXPECT_FALSE(pressedOk);
}

// What the service says about each kind of file it cannot use: the folder's
// path, then why (a malformed file with the line of the fault).
TEST_F(FacadeGuiTest, AFormThatCannotBeUsedIsNamedWithTheReason)
{
    const std::string notForm = ": not a form description (no <ui> element)";
    const struct {
        const char* file;
        const char* content;  // nullptr: no such file
        std::string said;
    } cases[] = {
        {"Absent.ui", nullptr, ": cannot be read"},
        {"Empty.ui", "", notForm},
        {"Blank.ui", " \n\t\n", notForm},
        {"Comment.ui", "<?xml version=\"1.0\"?>\n<!-- <ui> -->\n", notForm},
        {"Page.ui", "<?xml version=\"1.0\"?><html><body/></html>", notForm},
        {"Garbage.ui", "this is not a form <<<", ": line 1: "},
        {"Unclosed.ui", "<ui>\n<widget name=\"a\">\n", ": line 2: "},  // its last line
        {"BadAttribute.ui", "<ui>\n\n<widget name=a/></ui>", ": line 3: "},
    };
    // A fresh GUI for each file keeps one case's reason from passing as the next one's. Only the
    // start of the message is compared, which leaves the parser's wording after the line number
    // free to change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.content)
            std::ofstream(folder + "/" + c.file) << c.content;
        HeadlessGui gui(folder, nullptr);
        EXPECT_EQ(gui.loadUserInterface(c.file, 1, 0), HostCode::FormNotLoaded);
        const std::string expected = folder + "/" + c.file + c.said;
        EXPECT_EQ(gui.loadProblem().substr(0, expected.size()), expected) << gui.loadProblem();
        EXPECT_EQ(gui.exchange(), nullptr);
    }
}

// A form nested far deeper than any designer writes still loads, and every
// widget in it is found.
TEST_F(FacadeGuiTest, ADeeplyNestedFormLoads)
{
    // Deep enough that a parser calling itself once per nested element could run out of stack.
    const int depth = 100000;
    std::string xml = "<ui>";
    for (int i = 0; i < depth; ++i)
        xml += "<widget class=\"QWidget\" name=\"w" + std::to_string(i) + "\">";
    xml += "<widget class=\"QCheckBox\" name=\"leaf\"/>";
    for (int i = 0; i < depth; ++i)
        xml += "</widget>";
    xml += "</ui>";
    FormModel model;
    std::string problem;
    ASSERT_TRUE(model.loadText(xml, problem)) << problem;
    // The count is the nested widgets plus the leaf; the ui element itself is not a control.
    EXPECT_EQ(model.controls().size(), static_cast<std::size_t>(depth) + 1);
    EXPECT_EQ(model.setChecked("leaf", 1), HostCode::Ok);
}

// The facade must recognise its own GUIs. The foreign one lives on the stack, so deleting it would
// be undefined behaviour; the refusal leaves the caller's pointer as it was and the count at the
// one still out.
TEST_F(FacadeGuiTest, ReleaseRefusesAGuiItDidNotHandOut)
{
    HostFacade facade(SiteConfig {}, folder);
    X2GUIInterface* ours = create(facade);
    HeadlessGui foreign(folder, nullptr);
    X2GUIInterface* stranger = &foreign;
    const int release = FacadeCommand::ReleaseGuiService;
    EXPECT_NE(facade.generalCommand(release, nullptr, &stranger), 0);
    EXPECT_EQ(stranger, &foreign);
    EXPECT_EQ(facade.guisOut(), 1u);
    const int unknown = 7;
    EXPECT_EQ(facade.generalCommand(unknown, nullptr, &ours), HostCode::UnknownCommand);
}

TEST_F(FacadeGuiTest, TheBuiltFormFileParses)
{
    FormModel model;
    std::string problem;
    EXPECT_TRUE(model.loadFile(HOSTKIT_FORM_PATH, problem)) << problem;
}

// The other thread must get the mutex only after both of the owner's locks are undone. Its first
// unlock is refused whether it runs while the mutex is held or after it is free, so the test does
// not depend on timing.
TEST(RecursiveMutexTest, OwnerRelocksAndOthersWaitForTheLastUnlock)
{
    RecursiveMutex mutex;
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.depth(), 2);
    std::atomic<bool> fullyReleased {false};
    std::atomic<bool> sawRelease {false};
    std::thread other([&] {
        EXPECT_NE(mutex.unlock(), 0);  // not the owner: refused
        mutex.lock();
        sawRelease = fullyReleased.load();
        mutex.unlock();
    });
    EXPECT_EQ(mutex.unlock(), 0);
    EXPECT_EQ(mutex.depth(), 1);
    // Set before the last unlock. A waiter let in at depth 1 could read false here, while one let
    // in at depth 0 must read true.
    fullyReleased = true;
    EXPECT_EQ(mutex.unlock(), 0);
    // Joining first makes the waiter's result final and guarantees that it has released the mutex,
    // which the last check needs.
    other.join();
    EXPECT_TRUE(sawRelease);
    EXPECT_NE(mutex.unlock(), 0);  // nothing held any more
}

TEST(HostTextTest, SmallServicesAnswer)
{
    HostText text;
    text.setText("OnStep");
    EXPECT_EQ(text.text, "OnStep");
    // A null text is taken as an empty one, not kept as it was or dereferenced.
    text.setText(nullptr);
    EXPECT_EQ(text.text, "");
    std::string logged;
    LineLogger logger([&](const std::string& line) { logged += line; });
    logger.out("hello");
    EXPECT_EQ(logged, "hello");
    SteadyTickCount ticks;
    EXPECT_GE(ticks.elapsed(), 0);
}

}  // namespace
