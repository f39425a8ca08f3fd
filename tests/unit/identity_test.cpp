/*
 * Checks what the driver tells the host about itself and its serial port, before and after
 * linking. A table pairs each information call with its two expected texts, and one test walks it
 * twice on the same rig, so the journal shows which calls reach the controller. The remaining
 * tests follow a silent controller, the port name on its way through the settings store to the
 * opened port, and the fixed speed and parity answers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/result_codes.h"
#include "support/mount_rig.h"

namespace {

struct IdentityAnswer {
    const char* name;
    std::function<void(X2Mount&, BasicStringInterface&)> ask;
    const char* whenLinked;
    const char* whenUnlinked;
};

// Three rows give the same text in both states; the short name, the model and the firmware version
// depend on the link.
const IdentityAnswer Answers[] = {
    {"detailedInfo", [](X2Mount& m, BasicStringInterface& s) { m.driverInfoDetailedInfo(s); },
     "OnStep X2 plugin by Corvane", "OnStep X2 plugin by Corvane"},
    {"nameShort", [](X2Mount& m, BasicStringInterface& s) { m.deviceInfoNameShort(s); }, "OnStep",
     "Not connected1"},
    {"nameLong", [](X2Mount& m, BasicStringInterface& s) { m.deviceInfoNameLong(s); },
     "OnStep Mount", "OnStep Mount"},
    {"description",
     [](X2Mount& m, BasicStringInterface& s) { m.deviceInfoDetailedDescription(s); },
     "OnStep mount", "OnStep mount"},
    {"model", [](X2Mount& m, BasicStringInterface& s) { m.deviceInfoModel(s); }, "OnStep",
     "Not connected"},
    {"firmware", [](X2Mount& m, BasicStringInterface& s) { m.deviceInfoFirmwareVersion(s); },
     "10.28u", "Not connected"},
};

TEST(Identity, TextsBeforeAndAfterLinking)
{
    MountRig rig;
    rig.build();
    rig.wire->on(":GVN#", "10.28u#");
    for (const auto& a : Answers) {
        HostString text;
        a.ask(*rig.mount, text);
        EXPECT_EQ(text.text, a.whenUnlinked) << a.name;
        // The string is new for each row, so one call means the text was handed over once, neither
        // skipped nor set twice.
        EXPECT_EQ(text.calls, 1) << a.name;
    }
    EXPECT_TRUE(rig.journal->writes.empty());  // nothing asks the controller while unlinked

    ASSERT_EQ(rig.link(), Result::Ok);
    for (const auto& a : Answers) {
        HostString text;
        a.ask(*rig.mount, text);
        EXPECT_EQ(text.text, a.whenLinked) << a.name;
    }
    // Of the six rows only the firmware version asks the controller; the others answer from the
    // driver alone.
    EXPECT_EQ(rig.journal->commands(), std::vector<std::string>({":GVN#"}));
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_DOUBLE_EQ(rig.mount->driverInfoVersion(), 1.2);
}

TEST(Identity, SilentFirmwareQueryHandsOverEmptyText)
{
    MountRig rig;
    rig.build();
    ASSERT_EQ(rig.link(), Result::Ok);
    HostString text;
    // No reply is scripted for the firmware query. The old text proves that the driver overwrites
    // the string with an empty one instead of leaving it as it was.
    text.text = "stale";
    rig.mount->deviceInfoFirmwareVersion(text);
    EXPECT_EQ(text.calls, 1);
    EXPECT_EQ(text.text, "");
    EXPECT_TRUE(rig.mutex->balanced());
}

TEST(SerialPortParams, PortNameIsStoredInSettings)
{
    MountRig rig;
    rig.build();
    HostString name;
    rig.mount->portName(name);
    EXPECT_EQ(name.text, "No port found");

    rig.mount->setPortName("/dev/ttyUSB1");
    EXPECT_EQ(rig.settingsData->texts[SettingsData::path("OnStepMount", "PortName")],
              "/dev/ttyUSB1");
    rig.mount->portName(name);
    EXPECT_EQ(name.text, "/dev/ttyUSB1");

    // Linking uses the stored name.
    rig.wire->on(":GU#", "nNpHEo020#");
    ASSERT_EQ(rig.mount->establishLink(), Result::Ok);
    // No speed is stored, so the port opens at the default of 9600.
    EXPECT_EQ(rig.journal->events.front(), "open /dev/ttyUSB1 9600 0 -");
}

TEST(SerialPortParams, WithoutSettingsStoreNameIsPlaceholder)
{
    MountRig rig;
    rig.build(/*withSettings=*/false);
    // The call is accepted, but without a store the name is kept nowhere and the placeholder comes
    // back.
    rig.mount->setPortName("COM9");
    HostString name;
    rig.mount->portName(name);
    EXPECT_EQ(name.text, "No port found");
}

TEST(SerialPortParams, FixedAnswers)
{
    MountRig rig;
    rig.build();
    X2Mount& m = *rig.mount;
    // Both values differ from the fixed answers, so a setter that changed what the getters report
    // would show.
    m.setBaudRate(9600);
    m.setParity(SerXInterface::EvenParity);
    EXPECT_EQ(m.baudRate(), 115200u);
    EXPECT_TRUE(m.isBaudRateFixed());
    EXPECT_EQ(m.parity(), SerXInterface::NoParity);
    EXPECT_TRUE(m.isParityFixed());
    // The port is opened at the driver's own speed, not the one reported.
    rig.wire->on(":GU#", "nNpHEo020#");
    ASSERT_EQ(m.establishLink(), Result::Ok);
    EXPECT_EQ(rig.journal->events.front(), "open No port found 9600 0 -");
}

}  // namespace
