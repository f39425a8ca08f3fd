#pragma once
// A fixture whose mount is built from MountRig and linked before each test,
// with the journal cleared, so that a test sees only its own exchange.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/result_codes.h"
#include "mount_rig.h"

struct LinkedMountTest : ::testing::Test {
    MountRig rig;
    void SetUp() override
    {
        rig.build();
        ASSERT_EQ(rig.link(), Result::Ok);
    }
    std::vector<std::string> sent() const { return rig.journal->commands(); }
    // The host mutex released as often as taken, and every write made holding it.
    void expectLockClean() const
    {
        EXPECT_TRUE(rig.mutex->balanced());
        EXPECT_EQ(rig.journal->unlockedWrites, 0);
    }
    // The controller takes tracking on and off.
    void answerTrackingSwitches()
    {
        rig.wire->on(":Te#", "1");
        rig.wire->on(":Td#", "1");
    }
};
