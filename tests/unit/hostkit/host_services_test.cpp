// Facade, headless GUI service and recursive mutex.
#include <unistd.h>

#include <atomic>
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

class FacadeGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeTempFolder("hostkit-form", folder));
        std::ofstream(folder + "/OnStep.ui") << TestForm;
        std::ofstream(folder + "/Broken.ui") << "<ui>\n<widget name=\"a\">\n</ui>\n";
    }
    void TearDown() override { ASSERT_TRUE(removeTempFolder(folder)); }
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

TEST_F(FacadeGuiTest, LocalDateTimeIsTheSystemClock)
{
    HostFacade facade(SiteConfig {}, folder);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, dst = -1;
    double seconds = -1;
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(facade.localDateTime(year, month, day, hour, minute, seconds, dst), 0);
    std::tm expected {};
    localtime_r(&before, &expected);
    EXPECT_EQ(year, expected.tm_year + 1900);
    EXPECT_EQ(month, expected.tm_mon + 1);
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 61.0);
    EXPECT_EQ(dst, expected.tm_isdst > 0 ? 1 : 0);
}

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
        EXPECT_DOUBLE_EQ(HostFacade::systemTimeZone(), c.hours) << c.zone;
    }
    if (saved)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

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
    EXPECT_EQ(ui->setCurrentIndex("comboBox_3", 6), 0);  // past the items: nothing selected
    EXPECT_EQ(ui->currentIndex("comboBox_3"), -1);
    EXPECT_EQ(ui->isChecked("checkBox"), 1);
    EXPECT_EQ(ui->setChecked("checkBox", 0), 0);
    EXPECT_EQ(ui->isChecked("checkBox"), 0);
    const bool off = false;
    EXPECT_EQ(ui->setEnabled("pushButton", off), 0);
    EXPECT_EQ(ui->setText("timezone", "GMT +05"), 0);
    EXPECT_EQ(ui->setText("noSuchControl", "x"), HostCode::UnknownControl);
    EXPECT_EQ(ui->currentIndex("noSuchControl"), -1);
    EXPECT_EQ(ui->messageBox("Homing", "failed"), 0);

    auto& model = static_cast<HeadlessGui*>(gui)->model();
    EXPECT_FALSE(model.control("pushButton")->enabled);
    EXPECT_EQ(model.control("timezone")->text, "GMT +05");
    EXPECT_EQ(model.control("comboBox_3")->items.size(), 3u);
    ASSERT_EQ(model.messages().size(), 1u);
    EXPECT_EQ(model.messages()[0].second, "failed");

    bool pressedOk = true;
    EXPECT_EQ(gui->exec(pressedOk), 0);
    EXPECT_FALSE(pressedOk);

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
    EXPECT_EQ(model.control("Settings")->className, "QDialog");
}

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
    EXPECT_EQ(model.controls().size(), static_cast<std::size_t>(depth) + 1);
    EXPECT_EQ(model.setChecked("leaf", 1), HostCode::Ok);
}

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
    fullyReleased = true;
    EXPECT_EQ(mutex.unlock(), 0);
    other.join();
    EXPECT_TRUE(sawRelease);
    EXPECT_NE(mutex.unlock(), 0);  // nothing held any more
}

TEST(HostTextTest, SmallServicesAnswer)
{
    HostText text;
    text.setText("OnStep");
    EXPECT_EQ(text.text, "OnStep");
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
