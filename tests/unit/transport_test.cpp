#include <gtest/gtest.h>

#include "host/result_codes.h"
#include "support/scripted_controller.h"
#include "support/test_access.h"
#include "support/virtual_clock.h"

namespace {

struct TransportFixture : ::testing::Test {
    VirtualClock clock;
    ScriptedController wire{clock};
    OnStep onStep;
    void SetUp() override
    {
        onStep.setSerialPort(&wire);
        onStep.setClock(&clock);
        clock.advanceMs(1000);  // well past the pacing window of construction
    }
};

TEST_F(TransportFixture, TextReplyIsTrimmed)
{
    wire.on(":GR#", "12:34:56#");
    std::string reply;
    EXPECT_EQ(onStep.sendCommand(":GR#", reply, 2000, '#', 1), Result::Ok);
    EXPECT_EQ(reply, "12:34:56");
}

}  // namespace
