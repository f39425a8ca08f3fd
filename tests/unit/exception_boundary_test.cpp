// No exception leaves an operation the host calls: the host may be built by
// another compiler and cannot unwind our frames. An exception thrown inside
// (here: the serial write running out of memory) becomes the operation's
// failure answer, the host lock is released, and the driver keeps working.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "driver/X2Mount.h"
#include "host/plugin_entry.h"
#include "host/result_codes.h"
#include "support/counting_mutex.h"
#include "support/host_string.h"
#include "support/memory_settings.h"
#include "support/scripted_controller.h"
#include "support/virtual_clock.h"

namespace {

// The scripted controller behind a line whose writes throw while armed.
class ThrowingLine final : public SerXInterface {
public:
    // Takes ownership of inner. The flag behind released must outlive this object, because the
    // destructor writes to it.
    ThrowingLine(ScriptedController* inner, bool& released) : inner_(inner), released_(released)
    {
    }
    ~ThrowingLine() override
    {
        delete inner_;
        // The object is gone once a test can look, so this outside flag is how the test learns
        // that the line was deleted.
        released_ = true;
    }
    int open(const char* name, const std::uint64_t& speed, const Parity& parity,
             const char* options) override
    {
        return inner_->open(name, speed, parity, options);
    }
    int close() override { return inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    int flushOutput() override { return inner_->flushOutput(); }
    int purgeInput() override { return inner_->purgeInput(); }
    int read(void* buffer, std::uint64_t toRead, std::uint64_t& got, std::uint64_t& timeoutMs) override
    {
        return inner_->read(buffer, toRead, got, timeoutMs);
    }
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override
    {
        // Writes alone fail; open, close and reads still pass through, so the port itself stays in
        // its normal state.
        if (armed)
            throw std::bad_alloc();
        return inner_->write(data, length, written);
    }
    int bytesWaiting(int& count) override { return inner_->bytesWaiting(count); }

    // Off at first, so a test can link over a working line and break it afterwards.
    bool armed = false;

private:
    ScriptedController* inner_;
    bool& released_;
};

struct ThrowingMount {
    VirtualClock clock;
    bool lineReleased = false;
    // Raw pointers with no delete of their own here: deleting the mount frees the line, and the
    // line frees this controller. Use it only while the mount lives.
    ScriptedController* wire = new ScriptedController(clock);
    ThrowingLine* line = new ThrowingLine(wire, lineReleased);
    CountingMutex* mutex = new CountingMutex;
    X2Mount* mount = nullptr;

    ThrowingMount()
    {
        auto data = std::make_shared<SettingsData>();
        mount = new X2Mount("OnStep", 0, line, nullptr, nullptr, new MemorySettings(data), nullptr,
                            mutex, nullptr);
        // The driver's controller and the scripted one run on the same clock, so both agree on how
        // much time has passed.
        mount->controller().setClock(&clock);
        wire->on(":GU#", "nNpHEo020#");
    }
    // Runs before the members are destroyed, so the clock and lineReleased are still valid while
    // the line goes away. A null mount is fine, which the destructor test relies on.
    ~ThrowingMount() { delete mount; }
};

struct BoundaryCase {
    const char* operation;
    // Answers are turned into text so that result codes, a bool and a filled-in string fit one
    // table.
    std::function<std::string(X2Mount&)> call;  // the answer, as text
    std::string answer;
};

std::string code(int result) { return std::to_string(result); }

TEST(ExceptionBoundary, EveryLinkedOperationAnswersItsFailureAndReleasesTheLock)
{
    // Operations with a result code answer 206. isParked can answer just true or false, so its
    // failure is false, and the firmware query returns nothing, so its failure is a string left as
    // it was.
    const std::vector<BoundaryCase> cases = {
        {"raDec", [](X2Mount& m) { double r, d; return code(m.raDec(r, d, false)); }, "206"},
        {"abort", [](X2Mount& m) { return code(m.abort()); }, "206"},
        {"syncMount", [](X2Mount& m) { return code(m.syncMount(5.5, 10.0)); }, "206"},
        {"startSlewTo", [](X2Mount& m) { return code(m.startSlewTo(5.5, 10.0)); }, "206"},
        {"beyondThePole", [](X2Mount& m) { bool b; return code(m.beyondThePole(b)); }, "206"},
        {"gemLimits", [](X2Mount& m) { double e, w; return code(m.gemLimits(e, w)); }, "206"},
        {"startOpenLoopMove",
         [](X2Mount& m) { return code(m.startOpenLoopMove(MountDriverInterface::North, 3)); }, "206"},
        {"setTrackingRates",
         [](X2Mount& m) { return code(m.setTrackingRates(true, true, 0.0, 0.0)); }, "206"},
        {"trackingRates",
         [](X2Mount& m) { bool on; double r, d; return code(m.trackingRates(on, r, d)); }, "206"},
        {"siderealTrackingOn", [](X2Mount& m) { return code(m.siderealTrackingOn()); }, "206"},
        {"trackingOff", [](X2Mount& m) { return code(m.trackingOff()); }, "206"},
        {"isParked", [](X2Mount& m) { return std::string(m.isParked() ? "true" : "false"); },
         "false"},
        {"startPark", [](X2Mount& m) { return code(m.startPark(0.0, 0.0)); }, "206"},
        {"isCompletePark", [](X2Mount& m) { bool c; return code(m.isCompletePark(c)); }, "206"},
        {"startUnpark", [](X2Mount& m) { return code(m.startUnpark()); }, "206"},
        {"isCompleteUnpark", [](X2Mount& m) { bool c; return code(m.isCompleteUnpark(c)); }, "206"},
        {"deviceInfoFirmwareVersion",
         [](X2Mount& m) {
             HostString text;
             text.text = "before";
             m.deviceInfoFirmwareVersion(text);
             return text.text;
         },
         "before"},
        {"terminateLink", [](X2Mount& m) { return code(m.terminateLink()); }, "206"},
    };
    for (const BoundaryCase& c : cases) {
        // A new mount for each operation, so what one failure leaves behind cannot help or spoil
        // the next case.
        ThrowingMount rig;
        ASSERT_EQ(rig.mount->establishLink(), Result::Ok) << c.operation;
        // Armed after linking, because linking writes too and would fail first.
        rig.line->armed = true;
        std::string answer;
        EXPECT_NO_THROW(answer = c.call(*rig.mount)) << c.operation;
        EXPECT_EQ(answer, c.answer) << c.operation;
        EXPECT_TRUE(rig.mutex->balanced()) << c.operation;
        // Nothing is left broken: the next call works once the line does.
        rig.line->armed = false;
        rig.wire->on(":Td#", "1");
        // This also runs after the failed terminateLink, where trackingOff still gets its answer:
        // a failed unlink does not cut the driver off.
        EXPECT_EQ(rig.mount->trackingOff(), Result::Ok) << c.operation;
    }
}

TEST(ExceptionBoundary, LinkingThatThrowsFailsAndLeavesTheDriverUnlinked)
{
    ThrowingMount rig;
    rig.line->armed = true;
    // Starts as success, so a missing assignment cannot pass for the expected failure.
    int result = Result::Ok;
    EXPECT_NO_THROW(result = rig.mount->establishLink());
    EXPECT_EQ(result, Result::CommandFailed);
    EXPECT_TRUE(rig.mutex->balanced());
    double ra = 0, dec = 0;
    // The line is still armed, so a raDec that got as far as writing would answer 206. NotLinked
    // shows that it stops before the line.
    EXPECT_EQ(rig.mount->raDec(ra, dec, false), Result::NotLinked);
}

TEST(ExceptionBoundary, DestroyingALinkedDriverWhoseUnlinkThrowsStillReleasesTheServices)
{
    ThrowingMount rig;
    ASSERT_EQ(rig.mount->establishLink(), Result::Ok);
    rig.line->armed = true;
    // Destructors are noexcept by default, so an exception escaping this one would end the whole
    // test program and not just fail the test.
    delete rig.mount;  // disconnects first; its write throws inside the destructor
    // Keeps the destructor of rig from deleting the mount a second time.
    rig.mount = nullptr;
    EXPECT_TRUE(rig.lineReleased);
}

// A settings store that fails while the driver reads its settings.
class ThrowingSettings final : public BasicIniUtilInterface {
public:
    // One throwing read is enough, because building the driver reads at least one integer setting.
    // The other calls answer 0.
    int readInt(const char*, const char*, const int&) override { throw std::bad_alloc(); }
    int writeInt(const char*, const char*, const int&) override { return 0; }
    int readString(const char*, const char*, const char*, char*, int) override { return 0; }
    int writeString(const char*, const char*, const char*) override { return 0; }
};

TEST(ExceptionBoundary, FactoryThatCannotBuildTheDriverFailsAndLeavesTheServicesToTheHost)
{
    // Both services are local objects, so a factory that deleted them after failing would free
    // memory that was not allocated with new.
    ThrowingSettings settings;
    CountingMutex mutex;
    // Starts non-null so that the check below proves the factory clears the pointer on failure and
    // does not merely leave it alone.
    void* driver = &settings;  // stale
    const int instance = 0;
    int result = Result::Ok;
    EXPECT_NO_THROW(result = sbPlugInFactory2("OnStep", instance, nullptr, nullptr, nullptr,
                                              &settings, nullptr, &mutex, nullptr, &driver));
    EXPECT_EQ(result, Result::CommandFailed);
    EXPECT_EQ(driver, nullptr);
    // Both services are still usable here and freed by their owner, this test.
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.unlock(), 0);
}

}  // namespace
