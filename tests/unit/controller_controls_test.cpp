#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/controller_controls.h"
#include "host/result_codes.h"
#include "support/fake_gui.h"
#include "support/mount_rig.h"
#include "support/settings_controller.h"

namespace {

using Texts = std::vector<std::string>;

// Builds and links a whole mount for every test. The link is asserted in SetUp, so a rig that
// fails to link skips the test body instead of failing later inside the dialog.
struct ControllerGroup : ::testing::Test {
    MountRig rig;
    FakeGui gui;
    std::int64_t openedAt = 0;  // virtual time when the modal run began

    void SetUp() override
    {
        rig.clock.advanceMs(1000);
        rig.build();
        gui.serveThrough(*rig.facade);
        ASSERT_EQ(rig.link(), Result::Ok);
        // The date, time and site read-outs answer at once.
        rig.wire->on(":GLH#", "21:04:07#");
        rig.wire->on(":GC#", "03/15/24#");
        rig.wire->on(":GgH#", "+002*21:08#");
        rig.wire->on(":GtH#", "+48*51:24#");
        rig.wire->on(":GG#", "-05#");
    }

    // The user's edits, made once the dialog is open; the journal then holds
    // only what OK (or Cancel) sends.
    FakeGui& edit(std::function<void(FakeForm&)> change = [](FakeForm&) {})
    {
        // The callback runs later, inside run(), so the change is captured by value. The gui is
        // returned so that accept() or cancel() can be chained on to say how the dialog closes.
        return gui.then([this, change](FakeForm& f) {
            openedAt = rig.clock.elapsedMicros();
            rig.wire->clearJournal();
            change(f);
        });
    }
    int run() { return rig.mount->execModalSettingsDialog(); }
    Texts sent() const { return rig.journal->commands(); }
    // What reached the controller other than the goto rate selection of OK.
    Texts settingsSent() const
    {
        // Drops the commands that begin with :R and keeps the read-backs that follow a set, so
        // :GU# or :Gh# still count here.
        Texts out;
        for (const std::string& c : sent())
            if (c.rfind(":R", 0) != 0)
                out.push_back(c);
        return out;
    }
    // The virtual time from the first settings read to the modal run.
    std::int64_t settingsReadMicros(const std::vector<WireJournal::Write>& writes) const
    {
        // The first :GVN# marks the start of a settings read. Write times include the clock's
        // origin while openedAt is elapsed time, so the origin is taken off before subtracting.
        // With no such write the result is -1, which fails the lower bounds that the callers test.
        for (const auto& w : writes)
            if (w.text == ":GVN#")
                return openedAt - (w.startMicros - VirtualClock::Origin);
        return -1;
    }
};

TEST_F(ControllerGroup, OpenedLinkedShowsEachGenerationsValues)
{
    struct Expect {
        Firmware firmware;
        int meridianPosition;  // 15 degrees current, 8 older (list starts at -15)
    };
    for (const Expect e : {Expect{Firmware::Current, 30}, Expect{Firmware::Older, 23}}) {
        scriptSettingsReads(*rig.wire, e.firmware);
        gui.form = FakeForm{};
        edit().cancel();
        ASSERT_EQ(run(), Result::Ok);
        FakeForm& f = gui.form;
        EXPECT_EQ(f.position["horizonLimit"], 20);   // -10 degrees
        EXPECT_EQ(f.position["overheadLimit"], 20);  // 80 degrees
        EXPECT_EQ(f.position["meridianEast"], e.meridianPosition);
        EXPECT_EQ(f.position["meridianWest"], e.meridianPosition);
        EXPECT_EQ(f.position["flipHome"], 1);  // visit home
        EXPECT_EQ(f.position["compensation"], 0);
        EXPECT_EQ(f.position["backlashRa"], 0);
        EXPECT_EQ(f.ticked["autoFlip"], 0);
        EXPECT_EQ(f.ticked["compensationAxes"], 0);
        for (const dialog::SettingControl& c : dialog::SettingControls) {
            // Both axes only while a compensation is on, and it is off.
            const bool axes = std::string(c.control) == "compensationAxes";
            EXPECT_EQ(f.enabled.at(c.control), !axes) << c.control;
            // The older firmware's flip home list says what it lacks.
            const bool told = e.firmware == Firmware::Older && std::string(c.control) == "flipHome";
            EXPECT_EQ(f.text[std::string(c.control) + "Note"],
                      told   ? "This firmware visits home or pauses there; it has no go direct."
                      : axes ? "Both axes are compensated only while a compensation is on."
                             : "")
                << c.control;
        }
        EXPECT_NE(f.text["controllerNote"].find(e.firmware == Firmware::Current ? "10.28u" : "4.24k"),
                  std::string::npos);
        // Cancel sends nothing.
        EXPECT_TRUE(sent().empty());
    }
}

// The state line: the error character of the status read on opening, ':' to
// '?' being codes 10 to 15, on both generations.
TEST_F(ControllerGroup, StateLineShowsTheControllersErrorState)
{
    struct Case {
        Firmware firmware;
        const char* status;
        const char* line;
    };
    for (const Case c : {Case{Firmware::Current, "nNpvEo160#", "State: OK"},
                         Case{Firmware::Current, "nNpvEo16<#",
                              "State: Stopped: above the overhead limit (error 12)"},
                         Case{Firmware::Older, "nNpEo022#",
                              "State: Stopped: below the horizon limit (error 2)"},
                         Case{Firmware::Older, "nNpEo02?#",
                              "State: Stopped: settings memory: a stored value out of range "
                              "(error 15)"}}) {
        scriptSettingsReads(*rig.wire, c.firmware);
        rig.wire->on(":GU#", c.status);
        gui.form = FakeForm{};
        edit().cancel();
        ASSERT_EQ(run(), Result::Ok);
        EXPECT_EQ(gui.form.text["controllerState"], c.line) << c.status;
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(ControllerGroup, ResponsiveReadIsShortAndASilentOneCostsOneTimeOut)
{
    scriptSettingsReads(*rig.wire, Firmware::Current);
    std::vector<WireJournal::Write> writes;
    gui.then([this, &writes](FakeForm&) {
        openedAt = rig.clock.elapsedMicros();
        writes = rig.journal->writes;
    });
    run();
    EXPECT_GE(settingsReadMicros(writes), 800000);  // nine commands paced 100 ms apart
    EXPECT_LT(settingsReadMicros(writes), 1500000);

    rig.wire->clearJournal();
    rig.wire->silent(":Gh#");
    gui.form = FakeForm{};
    gui.then([this, &writes](FakeForm&) {
        openedAt = rig.clock.elapsedMicros();
        writes = rig.journal->writes;
    });
    run();
    EXPECT_GT(settingsReadMicros(writes), 2000000);
    EXPECT_LT(settingsReadMicros(writes), 2000000 + 500000);
    const Texts asked = sent();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), ":Go#"), 0);
    EXPECT_FALSE(gui.form.enabled.at("horizonLimit"));
    EXPECT_FALSE(gui.form.enabled.at("backlashDec"));
    EXPECT_EQ(gui.form.text["horizonLimitNote"], "the controller did not answer");
    EXPECT_EQ(gui.form.text["backlashDecNote"], "not asked: the controller stopped answering");
    EXPECT_TRUE(gui.form.enabled.at("compensation"));  // read from the status before the silence
}

TEST_F(ControllerGroup, MissingSettingDisabledWithItsReasonAndAStrayValueKept)
{
    scriptSettingsReads(*rig.wire, Firmware::Current);
    // A bare 0 without the closing # means the setting is missing; a value of zero would come as
    // 0#.
    rig.wire->on(":%BR#", "0");      // not in this build
    rig.wire->on(":%BD#", "1802#");  // not an item of the list
    // The wire carries minutes at four to the degree, and the list goes in whole degrees, so 30
    // has no item.
    rig.wire->on(":GXE9#", "30#");   // 7.5 degrees
    edit().accept();
    ASSERT_EQ(run(), Result::Ok);
    FakeForm& f = gui.form;
    EXPECT_FALSE(f.enabled.at("backlashRa"));
    EXPECT_EQ(f.text["backlashRaNote"], "not on this controller");
    EXPECT_TRUE(f.enabled.at("backlashDec"));
    // No item is selected, and OK must take -1 as untouched, not as a value to send.
    EXPECT_EQ(f.position["backlashDec"], -1);
    EXPECT_EQ(f.text["backlashDecNote"],
              "Controller: 1802 arcsec (not in the list; kept unless changed)");
    EXPECT_EQ(f.text["meridianEastNote"],
              "Controller: 7.5 degrees (not in the list; kept unless changed)");
    // An unchanged OK sends nothing to the controller's settings.
    EXPECT_TRUE(settingsSent().empty()) << settingsSent().size();
    EXPECT_TRUE(f.messageBoxes.empty());
}

TEST_F(ControllerGroup, OkSendsOnlyTheChangesInTableOrderBeforeTheDialogsOwnSettings)
{
    scriptSettingsReads(*rig.wire, Firmware::Older);
    // A reply of 1 accepts a set; whether the value was kept is judged from the read-back.
    for (const char* set : {":Sh-5#", ":$BD30#", ":SX98,1#", ":Tr#", ":T1#"})
        rig.wire->on(set, "1");
    // The edits are in a different order from the expected sends, which must follow the settings
    // table. The read-backs are scripted here and not before run(), because the opening read uses
    // the same commands and must still see the old values.
    edit([this](FakeForm& f) {
        f.position["backlashDec"] = 6;  // 30 arcsec
        f.position["horizonLimit"] = 25;  // -5 degrees
        f.position["flipHome"] = 2;       // pause at home
        f.position["compensation"] = 1;   // refraction
        // Their read-backs.
        rig.wire->on(":Gh#", "-5*#");
        rig.wire->on(":%BD#", "31#");  // whole steps on the older firmware
        // One reply serves three status reads: u confirms the pause at home, r the refraction
        // mode, and N that the mount is still, without which the backlash would not be sent.
        rig.wire->on(":GU#", "nNpurEo020#");
    }).accept();
    ASSERT_EQ(run(), Result::Ok);
    // Compensation takes two sets, mode then axes, before one status read confirms it. The second
    // :GU# in a row is the check for a still mount ahead of the backlash.
    EXPECT_EQ(settingsSent(), (Texts{":Sh-5#", ":Gh#", ":SX98,1#", ":GU#", ":Tr#", ":T1#", ":GU#",
                                     ":GU#", ":$BD30#", ":%BD#"}));
    // The controller's settings went before the port was reopened for the
    // dialog's own speed setting.
    const auto& events = rig.journal->events;
    // The event list holds writes and port openings together, so positions in it give their order.
    // Were the read-back absent, lastSet would be end() and the comparison would fail.
    const auto lastSet = std::find(events.begin(), events.end(), "write :%BD#");
    const auto reopened = std::find_if(events.begin(), events.end(),
                                       [](const std::string& e) { return e.rfind("open", 0) == 0; });
    EXPECT_LT(lastSet - events.begin(), reopened - events.begin());
    // Only the quantised one is reported.
    ASSERT_EQ(gui.form.messageBoxes.size(), 1u);
    EXPECT_EQ(gui.form.messageBoxes[0].first, "OnStep Controller");
    EXPECT_EQ(gui.form.messageBoxes[0].second,
              "These controller settings were not taken as chosen:\n"
              "Backlash Dec: the controller keeps 31 arcsec (the controller keeps another value)");
}

TEST_F(ControllerGroup, OneMessageBoxListsEveryRefusalWithItsReason)
{
    scriptSettingsReads(*rig.wire, Firmware::Current);
    rig.wire->on(":So60#", "0");
    rig.wire->on(":SX95,1#", "0");
    rig.wire->on(":SXEA,40#", "1");
    edit([this](FakeForm& f) {
        f.position["overheadLimit"] = 0;  // 60
        f.position["meridianWest"] = 25;  // 10 degrees
        f.ticked["autoFlip"] = 1;
        // The accepted change: position 25 is 10 degrees, sent as 40 minutes and read back as 40,
        // so it must not appear in the box.
        rig.wire->on(":GXEA#", "40#");
        // Replies given once are used up in order. The overhead limit comes before the automatic
        // flip in the table, so 04 explains the first refusal and 02 the second.
        rig.wire->once(":GE#", "04#");
        rig.wire->once(":GE#", "02#");
    }).accept();
    ASSERT_EQ(run(), Result::Ok);
    ASSERT_EQ(gui.form.messageBoxes.size(), 1u);
    EXPECT_EQ(gui.form.messageBoxes[0].second,
              "These controller settings were not taken as chosen:\n"
              "Overhead limit: not taken, out of range\n"
              "Automatic meridian flip: not taken, not on this mount or firmware build");
}

// The form tells no change of choice; the dialog's timer keeps the controls
// that depend on another in step: both axes only with a compensation, and no
// "go direct" on the older firmware, which lacks it.
TEST_F(ControllerGroup, DependentChoicesFollowOnTheTimer)
{
    scriptSettingsReads(*rig.wire, Firmware::Older);
    for (const char* set : {":Tr#", ":T2#"})
        rig.wire->on(set, "1");
    bool enabledWithCompensation = false;
    edit([](FakeForm& f) { f.position["compensation"] = 1; })
        .timer()
        .then([&](FakeForm& f) {
            enabledWithCompensation = f.enabled.at("compensationAxes");
            f.ticked["compensationAxes"] = 1;
            f.position["compensation"] = 0;
            f.position["flipHome"] = 0;  // go direct
        })
        .timer()
        .accept();
    ASSERT_EQ(run(), Result::Ok);
    FakeForm& f = gui.form;
    EXPECT_TRUE(enabledWithCompensation);
    EXPECT_FALSE(f.enabled.at("compensationAxes"));
    EXPECT_EQ(f.ticked["compensationAxes"], 0);
    EXPECT_EQ(f.position["flipHome"], 1);  // back to visit home, as read
    // Nothing was left chosen that the controller would refuse: no
    // compensation nor flip home mode went out (the timer reads the clock).
    for (const std::string& c : settingsSent())
        EXPECT_TRUE(c.rfind(":T", 0) != 0 && c.rfind(":SX9", 0) != 0) << c;
    EXPECT_TRUE(f.messageBoxes.empty());
}

// Chosen together, a compensation and both axes go out, the compensation first.
TEST_F(ControllerGroup, BothAxesGoOutWithTheCompensationChosenWithThem)
{
    scriptSettingsReads(*rig.wire, Firmware::Current);
    for (const char* set : {":Tr#", ":T2#"})
        rig.wire->on(set, "1");
    edit([](FakeForm& f) { f.position["compensation"] = 1; })
        .timer()
        .then([this](FakeForm& f) {
            f.ticked["compensationAxes"] = 1;
            rig.wire->on(":GU#", "nNpHvEo2r0#");
        })
        .accept();
    ASSERT_EQ(run(), Result::Ok);
    const Texts asked = settingsSent();
    const auto refraction = std::find(asked.begin(), asked.end(), ":Tr#");
    const auto both = std::find(asked.begin(), asked.end(), ":T2#");
    ASSERT_NE(refraction, asked.end()) << asked.size();
    ASSERT_NE(both, asked.end()) << asked.size();
    EXPECT_LT(refraction - asked.begin(), both - asked.begin());
}

TEST_F(ControllerGroup, CancelSendsNothing)
{
    scriptSettingsReads(*rig.wire, Firmware::Current);
    edit([](FakeForm& f) {
        f.position["horizonLimit"] = 0;
        f.ticked["autoFlip"] = 1;
    }).cancel();
    ASSERT_EQ(run(), Result::Ok);
    // This checks sent() and not settingsSent(): Cancel must not even send the goto rate
    // selection.
    EXPECT_TRUE(sent().empty());
}

// The lists of the form hold exactly the values the dialog counts them as.
std::string formText()
{
    // ONSTEP_FORM_FILE must be defined as the path when compiling. A file that cannot be opened
    // gives an empty string, and the tag checks then fail.
    std::ifstream in(ONSTEP_FORM_FILE);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Collects the item texts of one combo box from the form's XML, in file order. A list that is not
// found gives no items, which the caller's size check turns into a failure.
Texts itemsOf(const std::string& form, const std::string& list)
{
    Texts items;
    const std::size_t start = form.find("<widget class=\"QComboBox\" name=\"" + list + "\">");
    if (start == std::string::npos)
        return items;
    const std::size_t end = form.find("</widget>", start);
    // find() gives npos when no tag is left, which is not below end, so the loop stops there as
    // well as at the end of the widget.
    for (std::size_t at = form.find("<string>", start); at < end;
         at = form.find("<string>", at + 1)) {
        const std::size_t close = form.find("</string>", at);
        items.push_back(form.substr(at + 8, close - at - 8));
    }
    return items;
}

TEST(ControllerForm, ListItemsAreTheValuesTheDialogSends)
{
    const std::string form = formText();
    // One index serves both as the setting and as the row of SettingControls, so that table must
    // keep the order of the Setting values.
    for (int i = 0; i < settings::SettingCount; ++i) {
        const dialog::SettingControl& c = dialog::SettingControls[i];
        const std::string tag = std::string("<widget class=\"") +
                                (c.checkBox ? "QCheckBox" : "QComboBox") + "\" name=\"" +
                                c.control + "\">";
        EXPECT_NE(form.find(tag), std::string::npos) << tag;
        EXPECT_NE(form.find(std::string("name=\"") + c.control + "Note\""), std::string::npos);
        if (c.checkBox)
            continue;
        const auto s = static_cast<settings::Setting>(i);
        const std::vector<int> values = dialog::itemValues(s);
        const Texts items = itemsOf(form, c.control);
        // Fatal, because the loop below indexes values with the positions of items.
        ASSERT_EQ(items.size(), values.size()) << c.control;
        for (std::size_t k = 0; k < items.size(); ++k) {
            std::string expected;
            switch (s) {
            case settings::MeridianEast:
            case settings::MeridianWest:
                // The dialog holds minutes while the form shows degrees: 60 / 4 = 15.
                expected = std::to_string(values[k] / settings::MinutesPerDegree);
                break;
            case settings::OverheadLimit:
                expected = values[k] == 90 ? "none" : std::to_string(values[k]);
                break;
            case settings::FlipHome:
            case settings::Compensation: {
                const char* const* names = s == settings::FlipHome ? settings::FlipHomeNames
                                                                   : settings::CompensationNames;
                // The value, not the list position, selects the name.
                expected = names[values[k]];
                std::string item = items[k];
                // The form may capitalise its items, so the comparison is made in lower case. The
                // unsigned char parameter keeps a negative char from reaching tolower, which would
                // be undefined.
                std::transform(item.begin(), item.end(), item.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                EXPECT_EQ(item, expected) << c.control;
                // Goes on to the next item of the list, past the exact comparison below.
                continue;
            }
            default:
                expected = std::to_string(values[k]);
            }
            EXPECT_EQ(items[k], expected) << c.control << " item " << k;
        }
    }
    // The group lies below today's controls, above the OK and Cancel buttons.
    EXPECT_LT(form.find("name=\"networkGroup\""), form.find("name=\"controllerGroup\""));
    // Offsets in the file's text stand for the order of the groups on the form.
    EXPECT_LT(form.find("name=\"controllerGroup\""), form.find("name=\"pushButtonOK\""));
}

}  // namespace
