/*
 * Checks how a caller reaches the controller's settings through the mount: it asks for the
 * interface by identifier, then reads and changes settings through the pointer it gets. The tests
 * cover the identifier, the answers while unlinked, and the locking once linked. A call's result
 * and a setting's outcome are separate, so a change that the controller refuses still returns Ok.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/controller_settings_interface.h"
#include "host/result_codes.h"
#include "support/mount_rig.h"
#include "support/settings_controller.h"

namespace {

ControllerSettingsInterface* settingsOf(X2Mount& mount, const char* id)
{
    // Starting from a value that is not null shows that the query itself writes null for an
    // unknown identifier, while still answering Ok.
    void* found = reinterpret_cast<void*>(1);
    EXPECT_EQ(mount.queryAbstraction(id, &found), Result::Ok);
    return static_cast<ControllerSettingsInterface*>(found);
}

TEST(ControllerSettingsAccess, HandedOutOnlyUnderItsOwnIdentifier)
{
    MountRig rig;
    rig.build();
    EXPECT_NE(settingsOf(*rig.mount, ControllerSettingsAbi::InterfaceId), nullptr);
    EXPECT_EQ(settingsOf(*rig.mount, "org.onstep-mount.ControllerSettingsInterface/2"), nullptr);
    EXPECT_EQ(settingsOf(*rig.mount, "ControllerSettingsInterface"), nullptr);
}

TEST(ControllerSettingsAccess, UnlinkedAnswers215WithoutLockOrLine)
{
    MountRig rig;
    rig.build();
    ControllerSettingsInterface* access = settingsOf(*rig.mount, ControllerSettingsAbi::InterfaceId);
    ASSERT_NE(access, nullptr);
    ControllerSettingsState state;
    ControllerSettingChange change;
    EXPECT_EQ(access->readControllerSettings(state), Result::NotLinked);
    EXPECT_EQ(access->changeControllerSetting(settings::HorizonLimit, -5, change), Result::NotLinked);
    EXPECT_EQ(rig.mutex->lockCalls(), 0);
    EXPECT_TRUE(rig.journal->commands().empty());
}

TEST(ControllerSettingsAccess, LinkedReadsAndChangesUnderTheLock)
{
    MountRig rig;
    rig.build();
    rig.clock.advanceMs(1000);
    ASSERT_EQ(rig.link(), Result::Ok);
    scriptSettingsReads(*rig.wire, Firmware::Older);
    ControllerSettingsInterface* access = settingsOf(*rig.mount, ControllerSettingsAbi::InterfaceId);
    ASSERT_NE(access, nullptr);

    ControllerSettingsState state;
    ASSERT_EQ(access->readControllerSettings(state), Result::Ok);
    EXPECT_EQ(state.generation, static_cast<int>(settings::Generation::Older));
    EXPECT_STREQ(state.firmware, "4.24k");
    // Eight degrees at four minutes to the degree.
    EXPECT_EQ(state.setting[settings::MeridianEast].value, 32);

    // The set is refused with a bare 0, and the error code asked for next gives the reason.
    rig.wire->on(":SXE9,-20#", "0");
    rig.wire->on(":GE#", "04#");
    ControllerSettingChange change;
    ASSERT_EQ(access->changeControllerSetting(settings::MeridianEast, -20, change), Result::Ok);
    EXPECT_EQ(change.outcome, static_cast<int>(settings::Outcome::Refused));
    EXPECT_STREQ(change.reason, "out of range");
    // SettingCount is one past the last setting, so it names none and the call itself fails.
    EXPECT_EQ(access->changeControllerSetting(settings::SettingCount, 0, change),
              Result::CommandFailed);

    EXPECT_TRUE(rig.mutex->balanced());
    EXPECT_GT(rig.mutex->lockCalls(), 0);
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
}

}  // namespace
