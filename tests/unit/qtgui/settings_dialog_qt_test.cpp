// The settings dialog on screen: the driver linked to the simulated
// controller opens its dialog through the facade's Qt GUI service, and the
// test works the window as a user would, one timer tick per simulated second.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controller/trace_path.h"
#include "driver/X2Mount.h"
#include "hostkit/basic_services.h"
#include "hostkit/codes.h"
#include "hostkit/facade.h"
#include "hostkit/qt/qt_gui_service.h"
#include "hostkit/settings_store.h"
#include "sim/command_processor.h"
#include "sim/mount_model.h"
#include "sim_line.h"

using hostkit::QtGuiOptions;
using hostkit::QtGuiService;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

// The section the tests preset and read back. The session test also looks for it in brackets in
// the raw file, so that literal must change together with this one.
constexpr const char* Section = "OnStepMount";

// Everything one test needs: a simulated mount and its line on a hand-driven clock, a settings
// file of its own, and the driver on top. The order of use is store() for presets, then `script`,
// then build(), then linking and opening the dialog through `mount`.
struct DialogRig {
    sim::ManualClock simClock;
    sim::MountConfig config;
    std::unique_ptr<sim::MountModel> model;
    std::unique_ptr<sim::CommandProcessor> processor;
    // Handed to the wire when it is built and kept here, so a test can read the bytes written, the
    // line speed and the number of opens.
    SimLineRecord line;
    std::unique_ptr<SimCommandClock> clock;
    std::string settingsPath;
    std::unique_ptr<X2Mount> mount;
    // The factory in build() copies this when the driver asks for a GUI service, not when build()
    // runs. A test can therefore put in another script between two openings of the dialog.
    std::function<void(QtGuiService&)> script;
    std::vector<std::string> messages;
    // Handed to the driver in build(); the rig itself does not delete it. It is kept to make the
    // controller fall silent in the middle of a test, and is null before build().
    SimLine* wire = nullptr;
    hostkit::IniSettingsStore* settings = nullptr;  // the driver's

    // The fixed latitude and sidereal hour do not depend on when the test runs. Latitude 45 is
    // also what build() gives the facade as its site, and what the session test looks for in the
    // latitude read-out.
    explicit DialogRig(const std::string& name)
    {
        config.clockSet = true;
        config.latitude = 45.0;
        config.fixLst = true;
        config.lstHours = 6.0;
        model = std::make_unique<sim::MountModel>(config, simClock);
        processor = std::make_unique<sim::CommandProcessor>(*model);
        clock = std::make_unique<SimCommandClock>(simClock);
        // The process number keeps test processes that run side by side apart: name "session" in
        // process 4711 gives qtgui_session_4711.ini. Within one process the names must differ from
        // test to test.
        settingsPath = QDir::tempPath().toStdString() + "/qtgui_" + name + "_" +
                       std::to_string(QCoreApplication::applicationPid()) + ".ini";
        // A file left over from an earlier run under the same process number would otherwise
        // supply presets.
        std::remove(settingsPath.c_str());
    }
    ~DialogRig()
    {
        // The driver goes first, while the clock, the processor and the file it works with still
        // exist. Anything it wrote after the removal would bring the file back.
        mount.reset();
        std::remove(settingsPath.c_str());
    }

    // Writes through a short-lived store of its own, so it works before build() has made the
    // driver's store. Presets belong before build(), so that the driver finds them in the file.
    void store(const char* key, int value)
    {
        hostkit::IniSettingsStore(settingsPath).writeInt(Section, key, value);
    }

    // Builds the driver with our host's services; the facade hands out the
    // Qt GUI service with the test's script.
    void build()
    {
        hostkit::IniSettingsStore(settingsPath).writeString(Section, "PortName", "/dev/sim");
        wire = new SimLine(*processor, line);
        // The lambda captures the rig itself, so the rig must stay where it is for as long as the
        // driver may open a dialog.
        auto* facade = new hostkit::HostFacade(
            hostkit::SiteConfig {45.0, 0.0, 0.0}, QTGUI_FORM_FOLDER,
            [this](X2GUIEventInterface* receiver) {
                QtGuiOptions options;
                options.onShown = script;
                // Message boxes end up in a list as "title: text", where a test can count and
                // compare them. A box titled "OnStep Homing" is stored with that title, a colon
                // and a space before its text.
                options.messageSink = [this](const std::string& title, const std::string& text) {
                    messages.push_back(title + ": " + text);
                };
                return std::unique_ptr<X2GUIInterface>(
                    new QtGuiService(QTGUI_FORM_FOLDER, receiver, options));
            });
        settings = new hostkit::IniSettingsStore(settingsPath);
        mount = std::make_unique<X2Mount>("OnStep", 0, wire, facade, nullptr, settings, nullptr,
                                          new hostkit::RecursiveMutex, nullptr);
        // The controller object now takes its time from a wrapper around `simClock`, the clock the
        // mount model runs on too. This has to happen before the link is made.
        mount->controller().setClock(clock.get());
    }

    // Reads through a fresh store, so the answer comes from the file and not from the driver's own
    // store object. A missing key gives -12345, which no test expects, so it cannot pass for a
    // stored 0.
    int stored(const char* key)
    {
        return hostkit::IniSettingsStore(settingsPath).readInt(Section, key, -12345);
    }
};

// What a user sees and does in the running dialog.
struct Window {
    QtGuiService& gui;
    DialogRig& rig;

    // Finds a control by both its type and its object name. A wrong name or kind throws with the
    // name in the text, where a null pointer would otherwise be dereferenced.
    template <class W>
    W& get(const char* name)
    {
        W* widget = gui.dialog()->findChild<W*>(name);
        if (!widget)
            throw std::runtime_error(std::string("no control ") + name);
        return *widget;
    }
    // Tries a label first and falls back to the caption of a push button, so "pushButton_2" can be
    // asked for its "Abort". A name that is neither throws from get().
    std::string text(const char* name)
    {
        if (auto* label = gui.dialog()->findChild<QLabel*>(name))
            return label->text().toStdString();
        return get<QPushButton>(name).text().toStdString();
    }
    int index(const char* name) { return get<QComboBox>(name).currentIndex(); }
    // Looked up as a plain QWidget, so it serves buttons, lists and check boxes alike. Qt also
    // reports a control as disabled when a parent of it is.
    bool enabled(const char* name) { return get<QWidget>(name).isEnabled(); }
    // Qt ignores click() on a disabled button, so a click has an effect only while the dialog has
    // the button enabled.
    void click(const char* name) { get<QPushButton>(name).click(); }
    // One second passes on the controller, then the dialog's timer fires.
    void second()
    {
        // The clock moves first, so that the tick polls a mount that has already moved on by this
        // second.
        rig.simClock.advance(1.0);
        gui.tick();
    }
    // Seconds until `name` shows `wanted`, at most `limit`; every text shown
    // on the way is collected.
    int secondsUntil(const char* name, const std::string& wanted, int limit,
                     std::vector<std::string>& seen, const std::function<void()>& each = {})
    {
        // The first look comes after one second has passed, so the smallest result is 1 even if
        // the text was there before. Reaching the limit gives -1, which the callers' greater-than
        // checks reject.
        for (int s = 1; s <= limit; ++s) {
            second();
            // Stored before the callback runs, because the session test's callback reads the
            // newest text from the back of this same list.
            seen.push_back(text(name));
            // The default argument is an empty std::function, and calling one throws.
            if (each)
                each();
            if (seen.back() == wanted)
                return s;
        }
        return -1;
    }
    void picture(const std::string& name)
    {
        const QPixmap shot = gui.grab();
        EXPECT_FALSE(shot.isNull());
        const std::string path = std::string(QTGUI_PICTURE_DIR) + "/" + name;
        EXPECT_TRUE(shot.save(QString::fromStdString(path), "PNG")) << path;
        // The picture in the documentation is refreshed on request only.
        const char* docs = std::getenv("ONSTEP_UPDATE_DOCS_PICTURE");
        // Just the picture of the freshly opened dialog can replace the one in the documentation,
        // and only if the variable is exactly "1"; "true" or "yes" changes nothing.
        if (name == "settings-dialog-opened.png" && docs && std::string(docs) == "1") {
            EXPECT_TRUE(shot.save(QString(QTGUI_DOCS_DIR) + "/settings-dialog.png", "PNG"));
        }
    }
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The script runs inside execModalSettingsDialog(), while the dialog is open. What has to be
// checked after it closes is carried out through the captured locals, and the final part of the
// test compares the file and the line with what the script chose.
TEST(SettingsDialogOnScreen, HomingParkPositionAndSettingsThroughTheWindow)
{
    DialogRig rig("session");
    rig.store("PortSpeed", 19200);
    rig.store("ParkPos", 0);
    rig.store("GuideRate", 2);
    rig.store("SyncTime", 0);
    rig.store("StopTrackingOnDisconnect", 1);

    // Without this flag a script that is never called would let all the checks inside it go
    // unnoticed.
    bool scriptRan = false;
    int parkSeconds = -1, homeSeconds = -1;
    std::vector<std::string> parkTexts, homeTexts;
    rig.script = [&](QtGuiService& gui) {
        Window w {gui, rig};
        scriptRan = true;

        // Opened: presets from the settings, read-outs from the controller.
        EXPECT_EQ("OnStep Mount Settings", gui.dialog()->windowTitle().toStdString());
        EXPECT_EQ(1, w.index("comboBox_3"));  // 19200
        EXPECT_EQ(0, w.index("comboBox"));
        EXPECT_EQ(2, w.index("comboBox_4"));
        // No "SlewRate" was stored, so the expected position is whatever rate the controller
        // object holds.
        EXPECT_EQ(rig.mount->controller().getGoToSlewRate(), w.index("comboBox_2"));
        EXPECT_FALSE(w.get<QCheckBox>("checkBox").isChecked());
        EXPECT_TRUE(w.get<QCheckBox>("checkBox_2").isChecked());
        EXPECT_FALSE(w.enabled("checkBox_3"));
        for (const char* name : {"pushButton", "pushButton_2", "pushButton_3", "pushButton_4",
                                 "comboBox", "comboBox_2", "comboBox_4", "pushButtonOK"})
            EXPECT_TRUE(w.enabled(name)) << name;
        EXPECT_THAT(w.text("time_date"),
                    MatchesRegex("[0-9]{2}/[0-9]{2}/[0-9]{2} - [0-9]{2}:[0-9]{2}:[0-9]{2}"));
        EXPECT_THAT(w.text("latitude"), HasSubstr("45"));
        EXPECT_FALSE(w.text("longitude").empty());
        EXPECT_EQ("GMT ", w.text("timezone").substr(0, 4));
        EXPECT_EQ("", w.text("homingProgress"));
        EXPECT_EQ("", w.text("parkingProgress"));
        w.picture("settings-dialog-opened.png");

        // The timer keeps the date and time current.
        const std::string before = w.text("time_date");
        for (int s = 0; s < 2; ++s)
            w.second();
        EXPECT_NE(before, w.text("time_date"));

        // Park preset 1 (south horizon), then the slew until the position is stored.
        w.get<QComboBox>("comboBox").setCurrentIndex(1);
        // Taken just before the click, so the part of the record cut out below holds only what the
        // click and the slew sent.
        const std::size_t sentBefore = rig.line.written.size();
        w.click("pushButton_2");
        EXPECT_EQ("Abort", w.text("pushButton_2"));
        for (const char* name : {"pushButtonOK", "pushButtonCancel", "pushButton", "pushButton_3",
                                 "pushButton_4", "comboBox"})
            EXPECT_FALSE(w.enabled(name)) << name;
        EXPECT_THAT(w.text("parkingProgress"), HasSubstr("Slewing to new park position "));
        parkSeconds = w.secondsUntil("parkingProgress", "New parking position set", 120, parkTexts);
        const std::string parkWire = rig.line.written.substr(sentBefore);
        // Azimuth 180 belongs to preset 1, :MA# starts the slew and :hQ# stores the park position.
        // Each is looked for on its own, so these checks do not fix the order.
        EXPECT_THAT(parkWire, HasSubstr(":Sz180"));
        EXPECT_THAT(parkWire, HasSubstr(":MA#"));
        EXPECT_THAT(parkWire, HasSubstr(":hQ#"));
        EXPECT_NEAR(0.0, rig.model->altitude(), 0.5);
        EXPECT_EQ("Goto park position and set in mount", w.text("pushButton_2"));
        EXPECT_TRUE(w.enabled("pushButtonOK"));

        // Homing from there, until the controller reports the mount at home.
        w.click("pushButton_3");
        EXPECT_EQ("Abort", w.text("pushButton_3"));
        EXPECT_FALSE(w.enabled("pushButtonOK"));
        bool pictured = false;
        homeSeconds = w.secondsUntil("homingProgress", "Homing done", 120, homeTexts, [&] {
            // "Homing done" also begins with "Homing ", so it is ruled out separately. The flag
            // keeps it to one picture, of the first progress line seen.
            if (!pictured && homeTexts.back().rfind("Homing ", 0) == 0 &&
                homeTexts.back() != "Homing done") {
                w.picture("settings-dialog-homing.png");
                pictured = true;
            }
        });
        EXPECT_TRUE(pictured);
        EXPECT_TRUE(rig.model->isAtHome());
        EXPECT_EQ("Home mount", w.text("pushButton_3"));
        EXPECT_TRUE(w.enabled("pushButtonOK"));
        w.picture("settings-dialog-done.png");

        // New guide rate and port speed, then OK.
        w.get<QComboBox>("comboBox_4").setCurrentIndex(4);
        w.get<QComboBox>("comboBox_3").setCurrentIndex(3);  // 115200
        w.get<QCheckBox>("checkBox").setChecked(true);
        w.click("pushButtonOK");
    };
    rig.build();
    ASSERT_EQ(0, rig.mount->establishLink());
    ASSERT_EQ(19200u, rig.line.speed);

    EXPECT_EQ(0, rig.mount->execModalSettingsDialog());
    ASSERT_TRUE(scriptRan);
    // gtest evaluates the streamed part only when the check fails, and then the list has a first
    // element to show.
    EXPECT_TRUE(rig.messages.empty()) << rig.messages.front();

    // Progress lines: a spinner character each second, then the result.
    ASSERT_GT(parkSeconds, 1);
    // The last entry is the result text and is left out: with 8 texts collected, entries 0 to 6
    // must be progress lines. Writing i + 1 on the left avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < parkTexts.size(); ++i)
        EXPECT_THAT(parkTexts[i], MatchesRegex(R"(Slewing to new park position [|/\-])"));
    ASSERT_GT(homeSeconds, 1);
    for (std::size_t i = 0; i + 1 < homeTexts.size(); ++i)
        EXPECT_THAT(homeTexts[i], MatchesRegex(R"(Homing [|/\-])"));

    // Stored on OK, and the line reopened at the new speed.
    EXPECT_EQ(115200, rig.stored("PortSpeed"));
    EXPECT_EQ(4, rig.stored("GuideRate"));
    EXPECT_EQ(1, rig.stored("ParkPos"));
    EXPECT_EQ(1, rig.stored("SyncTime"));
    EXPECT_EQ(1, rig.stored("StopTrackingOnDisconnect"));
    EXPECT_EQ(rig.mount->controller().getGoToSlewRate(), rig.stored("SlewRate"));
    EXPECT_THAT(fileText(rig.settingsPath), HasSubstr("[OnStepMount]"));
    EXPECT_EQ(115200u, rig.line.speed);
    // One opening for the link at 19200 and one more when OK applied 115200.
    EXPECT_EQ(2, rig.line.opens);
}

// Separates the two kinds of controls: a list choice waits for OK and is dropped here, while the
// button sends its command to the controller straight away and Cancel does not take it back.
TEST(SettingsDialogOnScreen, CancelStoresNothingButTheActionsStillTookEffect)
{
    DialogRig rig("cancel");
    rig.store("GuideRate", 2);
    rig.script = [&](QtGuiService& gui) {
        Window w {gui, rig};
        w.get<QComboBox>("comboBox_4").setCurrentIndex(5);
        w.click("pushButton_4");  // stores the current position as the park position at once
        EXPECT_EQ("New parking position set", w.text("parkingProgress"));
        w.click("pushButtonCancel");
    };
    rig.build();
    ASSERT_EQ(0, rig.mount->establishLink());
    // Taken after linking, so that only changes made during the dialog run could make the two
    // texts differ.
    const std::string before = fileText(rig.settingsPath);
    const std::size_t sentBefore = rig.line.written.size();

    EXPECT_EQ(0, rig.mount->execModalSettingsDialog());
    EXPECT_EQ(before, fileText(rig.settingsPath));
    EXPECT_EQ(2, rig.stored("GuideRate"));
    EXPECT_THAT(rig.line.written.substr(sentBefore), HasSubstr(":hQ#"));
}

TEST(SettingsDialogOnScreen, AHomingErrorIsShownInAMessageBoxAndGivesTheControlsBack)
{
    DialogRig rig("error");
    // A copy made while the script is still running, which shows that the message arrived with the
    // dialog open and not after it had closed.
    std::vector<std::string> shownWhileOpen;
    rig.script = [&](QtGuiService& gui) {
        Window w {gui, rig};
        w.get<QComboBox>("comboBox").setCurrentIndex(2);
        w.click("pushButton_2");
        std::vector<std::string> seen;
        // Homing then starts from the new park position. A failed ASSERT inside the lambda leaves
        // only the script, and the test function carries on.
        ASSERT_GT(w.secondsUntil("parkingProgress", "New parking position set", 120, seen), 0);
        w.click("pushButton_3");
        // The controller stops answering: the next status poll times out.
        rig.wire->silent = true;
        w.second();
        shownWhileOpen = rig.messages;
        EXPECT_EQ("Home mount", w.text("pushButton_3"));
        EXPECT_TRUE(w.enabled("pushButtonOK"));
        w.click("pushButtonCancel");
    };
    rig.build();
    ASSERT_EQ(0, rig.mount->establishLink());
    EXPECT_EQ(0, rig.mount->execModalSettingsDialog());
    ASSERT_EQ(1u, shownWhileOpen.size());
    // The pattern wants an error number without a leading zero, so a message with code 0 would not
    // match.
    EXPECT_THAT(shownWhileOpen[0], MatchesRegex("OnStep Homing: Error while homing : [1-9][0-9]*"));
}

TEST(SettingsDialogOnScreen, TheFormIsReadFromTheFacadesFolderOrNotAtAll)
{
    // A facade whose folder holds no form: the driver gets the service's code.
    auto* facade = new hostkit::HostFacade(
        hostkit::SiteConfig {}, "/nonexistent-folder", [](X2GUIEventInterface* receiver) {
            return std::unique_ptr<X2GUIInterface>(
                new QtGuiService("/nonexistent-folder", receiver));
        });
    X2Mount mount("OnStep", 0, nullptr, facade, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Capturing must begin before the dialog is tried, because the path of the form that could not
    // be read is expected on the error stream during that call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(HostCode::FormNotLoaded, mount.execModalSettingsDialog());
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("/nonexistent-folder/OnStep.ui"));
    // The service was created even though its form was not found, so it has to be back with the
    // facade by now.
    EXPECT_EQ(0u, facade->guisOut());
}

// The trace box: a stored file that cannot be opened is shown ticked with the
// reason; unticking and OK turn it off, and the next opening offers the
// default file.
TEST(SettingsDialogOnScreen, TheTraceBoxShowsTheFileAndWhyItFailedAndUntickingTurnsItOff)
{
    DialogRig rig("trace");
    const std::string unwritable = "/nonexistent-folder/trace.log";
    hostkit::IniSettingsStore(rig.settingsPath)
        .writeString(Section, "TraceFile", unwritable.c_str());
    std::string shown, problem;
    bool ticked = false;
    rig.script = [&](QtGuiService& gui) {
        Window w {gui, rig};
        ticked = w.get<QCheckBox>("checkBoxTrace").isChecked();
        shown = w.text("traceFile");
        problem = w.text("traceProblem");
        w.get<QCheckBox>("checkBoxTrace").setChecked(false);
        w.click("pushButtonOK");
    };
    rig.build();
    ASSERT_EQ(0, rig.mount->establishLink());
    ASSERT_EQ(0, rig.mount->execModalSettingsDialog());
    EXPECT_TRUE(ticked);
    EXPECT_EQ(unwritable, shown);
    EXPECT_THAT(problem, HasSubstr(unwritable + " cannot be opened ("));
    char stored[256] = {};
    // The default "-" tells a missing key from an empty one: the empty text expected below means
    // that the key is there and holds nothing.
    hostkit::IniSettingsStore(rig.settingsPath).readString(Section, "TraceFile", "-", stored, 255);
    EXPECT_EQ("", std::string(stored));
    EXPECT_EQ("", rig.mount->controller().getTraceFile());

    // The driver stays the same; the second opening gets a new GUI service, and with it this
    // script.
    rig.script = [&](QtGuiService& gui) {
        Window w {gui, rig};
        ticked = w.get<QCheckBox>("checkBoxTrace").isChecked();
        shown = w.text("traceFile");
        w.click("pushButtonCancel");
    };
    ASSERT_EQ(0, rig.mount->execModalSettingsDialog());
    EXPECT_FALSE(ticked);
    EXPECT_EQ(trace_path::defaultSetting(), shown);
}

// The network list: a stored address it does not hold is shown beside "The
// stored address"; "Test" clicked while the mount is linked tries nothing
// and says why; unticking and OK store the serial road.
TEST(SettingsDialogOnScreen, TheNetworkListShowsAStoredAddressAndTestWaitsForTheUnlink)
{
    DialogRig rig("network");
    std::vector<std::string> items;
    // Neither a list position nor Qt's -1 for "nothing selected", so the starting value cannot be
    // mistaken for an answer.
    int chosen = -2;
    std::string storedShown, status;
    rig.script = [&](QtGuiService& gui) {
        Window w {gui, rig};
        auto& list = w.get<QComboBox>("networkAddress");
        for (int i = 0; i < list.count(); ++i)
            items.push_back(list.itemText(i).toStdString());
        chosen = list.currentIndex();
        storedShown = w.text("networkStored");
        EXPECT_TRUE(w.get<QCheckBox>("checkBoxNetwork").isChecked());
        w.click("pushButtonTest");
        status = w.text("networkStatus");
        w.get<QCheckBox>("checkBoxNetwork").setChecked(false);
        w.click("pushButtonOK");
    };
    rig.build();
    ASSERT_EQ(0, rig.mount->establishLink());  // over the simulated serial line
    // Stored after the link, so that only the dialog sees it.
    rig.settings->writeString(Section, "NetworkAddress", "10.0.0.7:9998");
    ASSERT_EQ(0, rig.mount->execModalSettingsDialog());
    EXPECT_EQ((std::vector<std::string> {"OnStep.local:9999", "192.168.0.1:9999",
                                         "192.168.0.2:9999", "The stored address"}),
              items);
    EXPECT_EQ(3, chosen);
    EXPECT_EQ("10.0.0.7:9998", storedShown);
    EXPECT_THAT(status, HasSubstr("the mount is linked"));
    char stored[256] = {};
    hostkit::IniSettingsStore(rig.settingsPath)
        .readString(Section, "NetworkAddress", "-", stored, 255);
    EXPECT_EQ("", std::string(stored));
}

}  // namespace

// One script serves two runs on the same driver, first unlinked and then linked. The locals are
// overwritten each time, so they must be checked between the runs.
TEST(SettingsDialogOnScreen, TheControllerGroupIsDisabledUnlinkedAndStoresAChangeLinked)
{
    DialogRig rig("controller");
    bool linkedRun = false;
    std::string note;
    std::vector<bool> enabledControls;
    rig.script = [&](QtGuiService& gui) {
        Window w {gui, rig};
        note = w.text("controllerNote");
        // Without this the second run would append to the first one's ten entries and the
        // comparison by position would fail.
        enabledControls.clear();
        for (const char* name : {"horizonLimit", "overheadLimit", "meridianEast", "meridianWest",
                                 "autoFlip", "flipHome", "compensation", "compensationAxes",
                                 "backlashRa", "backlashDec"})
            enabledControls.push_back(w.enabled(name));
        if (linkedRun) {
            // One entry is one degree here: five positions up, from 20 to 25, is five degrees up,
            // from -10 to -5. The :Sh-5# expected below is the result.
            EXPECT_EQ(20, w.index("horizonLimit"));  // -10 degrees at power-up
            w.get<QComboBox>("horizonLimit").setCurrentIndex(25);  // -5 degrees
        }
        w.click("pushButtonOK");
    };
    rig.build();
    EXPECT_EQ(0, rig.mount->execModalSettingsDialog());
    EXPECT_EQ("Link the mount to read and change the controller's settings.", note);
    EXPECT_EQ(std::vector<bool>(10, false), enabledControls);

    ASSERT_EQ(0, rig.mount->establishLink());
    linkedRun = true;
    const std::size_t sentBefore = rig.line.written.size();
    EXPECT_EQ(0, rig.mount->execModalSettingsDialog());
    EXPECT_THAT(note, HasSubstr("Firmware"));
    // All but "Compensate both axes": compensation is off at power-up.
    std::vector<bool> linkedEnabled(10, true);
    // Position 7 is "compensationAxes" in the script's list of names, so the two orders must be
    // kept in step.
    linkedEnabled[7] = false;
    EXPECT_EQ(linkedEnabled, enabledControls);
    EXPECT_THAT(rig.line.written.substr(sentBefore), HasSubstr(":Sh-5#"));
    EXPECT_TRUE(rig.messages.empty()) << rig.messages.front();
}
