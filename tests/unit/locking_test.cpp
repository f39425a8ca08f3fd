// The per-call convention: operations that reach the controller hold the
// host mutex for the whole call and release it on every way out; nothing is
// written to the line without it; unlinked operations answer at once, without
// the lock and without the line.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/result_codes.h"
#include "support/driver_probes.h"
#include "support/mount_rig.h"

namespace {

using driver_probes::probes;
using driver_probes::Via;

// Every operation of the main table, by name.
const std::vector<std::string> allOperations = {
    "deviceType", "queryAbstraction", "establishLink", "terminateLink", "isLinked",
    "isEstablishLinkAbortable const", "driverInfoDetailedInfo", "driverInfoVersion",
    "deviceInfoNameShort", "deviceInfoNameLong", "deviceInfoDetailedDescription",
    "deviceInfoFirmwareVersion", "deviceInfoModel", "needsRefactionAdjustments", "raDec", "abort",
    "syncMount", "isSynced", "startSlewTo", "isCompleteSlewTo", "endSlewTo", "knowsBeyondThePole",
    "beyondThePole", "flipHourAngle", "gemLimits", "mountType", "startOpenLoopMove",
    "endOpenLoopMove", "allowDiagonalMoves", "rateCountOpenLoopMove",
    "rateNameFromIndexOpenLoopMove", "rateIndexOpenLoopMove", "useOpenLoopMoveInterface",
    "setTrackingRates", "trackingRates", "siderealTrackingOn", "trackingOff", "isParked",
    "startPark", "isCompletePark", "endPark", "startUnpark", "isCompleteUnpark", "endUnpark",
    "portName", "setPortName", "baudRate", "setBaudRate", "isBaudRateFixed", "parity",
    "setParity", "isParityFixed", "initModalSettingsDialog", "execModalSettingsDialog"};

// The operations that hold the host mutex.
const std::set<std::string> locking = {
    "establishLink", "terminateLink", "deviceInfoFirmwareVersion", "raDec", "abort", "syncMount",
    "isSynced", "startSlewTo", "isCompleteSlewTo", "knowsBeyondThePole", "beyondThePole",
    "flipHourAngle", "gemLimits", "startOpenLoopMove", "endOpenLoopMove",
    "rateCountOpenLoopMove", "rateNameFromIndexOpenLoopMove", "setTrackingRates",
    "trackingRates", "siderealTrackingOn", "trackingOff", "isParked", "startPark",
    "isCompletePark", "startUnpark", "isCompleteUnpark", "execModalSettingsDialog"};

// Those of them that lock also on an unlinked driver: no link test, or (the
// pier side) the link tested under the lock.
const std::set<std::string> locksAlsoUnlinked = {
    "establishLink", "terminateLink", "knowsBeyondThePole", "beyondThePole",
    "rateCountOpenLoopMove", "rateNameFromIndexOpenLoopMove", "execModalSettingsDialog"};

// Locking operations whose unlinked answer is the convention's 215.
const std::set<std::string> unlinked215 = {
    "raDec", "abort", "syncMount", "startSlewTo", "beyondThePole", "gemLimits",
    "startOpenLoopMove", "endOpenLoopMove", "setTrackingRates", "trackingRates",
    "siderealTrackingOn", "trackingOff", "startPark", "startUnpark"};

enum class Line { Answers, Silent, WritesFail };

const char* lineName(Line line)
{
    switch (line) {
    case Line::Answers: return "answering";
    case Line::Silent: return "silent";
    case Line::WritesFail: return "writes failing";
    }
    return "?";
}

struct Outcome {
    std::string answer;
    int lockCalls;
    int unlockCalls;
    int unmatched;
    int depthAfter;
    int unlockedWrites;
    std::size_t writes;
};

Outcome run(const std::string& operation, bool linked, Line line)
{
    MountRig rig;
    rig.build();
    rig.clock.advanceMs(1000);
    driver_probes::answerProbes(*rig.wire);
    if (linked) {
        EXPECT_EQ(rig.link("nNpHEo020#"), Result::Ok);
    }
    if (line == Line::Silent) {
        for (const char* command : {":GU#", ":GVN#", ":GRH#", ":GDH#", ":Gm#", ":MS#", ":CM#",
                                    ":GXEe#", ":GXEw#", ":hP#", ":hR#", ":Te#", ":Td#"})
            rig.wire->silent(command);
        for (const char* command : {":Sr05:30:00.0000#", ":Sd-16*42:58.018#"})
            rig.wire->silent(command);
    }
    if (line == Line::WritesFail)
        rig.wire->failAllWrites(208);
    const int locksBefore = rig.mutex->lockCalls();
    const int unlocksBefore = rig.mutex->unlockCalls();
    Outcome out;
    out.answer = probes().at(operation)(*rig.mount, Via{});
    out.lockCalls = rig.mutex->lockCalls() - locksBefore;
    out.unlockCalls = rig.mutex->unlockCalls() - unlocksBefore;
    out.unmatched = rig.mutex->unmatchedUnlocks();
    out.depthAfter = rig.mutex->depthOnThisThread();
    out.unlockedWrites = rig.journal->unlockedWrites;
    out.writes = rig.journal->writes.size();
    return out;
}

TEST(Locking, UnlinkedOperationsTakeNoLockAndStayOffTheLine)
{
    for (const std::string& op : allOperations) {
        const Outcome o = run(op, false, Line::Answers);
        if (op != "establishLink") {
            EXPECT_EQ(o.writes, 0u) << op;
        }
        if (!locksAlsoUnlinked.count(op)) {
            EXPECT_EQ(o.lockCalls, 0) << op;
        }
        if (unlinked215.count(op)) {
            EXPECT_EQ(o.answer.substr(0, 3), "215") << op << ": " << o.answer;
        }
    }
}

// Linked or not, whatever the line does: the mutex is held exactly by the
// operations that lock, released as often as taken, and no byte is written
// without it.
TEST(Locking, EveryLockIsReleasedOnEveryPath)
{
    for (const bool linked : {false, true}) {
        for (const Line line : {Line::Answers, Line::Silent, Line::WritesFail}) {
            for (const std::string& op : allOperations) {
                const Outcome o = run(op, linked, line);
                const std::string where =
                    op + (linked ? ", linked, " : ", unlinked, ") + lineName(line);
                EXPECT_EQ(o.lockCalls, o.unlockCalls) << where;
                EXPECT_EQ(o.unmatched, 0) << where;
                EXPECT_EQ(o.depthAfter, 0) << where;
                EXPECT_EQ(o.unlockedWrites, 0) << where;
                if (!locking.count(op)) {
                    EXPECT_EQ(o.lockCalls, 0) << where;
                    EXPECT_EQ(o.writes, 0u) << where;
                } else if (linked && op != "execModalSettingsDialog") {
                    // (the dialog locks only once the host gives it a form,
                    // which this rig does not)
                    EXPECT_GE(o.lockCalls, 1) << where;
                }
            }
        }
    }
}

// The dialog's event handler talks to the controller under the lock that the
// running dialog holds; it takes none of its own.
TEST(Locking, DialogEventsRunUnderTheDialogsLock)
{
    MountRig rig;
    rig.build();
    rig.clock.advanceMs(1000);
    driver_probes::answerProbes(*rig.wire);
    ASSERT_EQ(rig.link(), Result::Ok);
    rig.mutex->lock();  // as the running dialog does
    const int locksBefore = rig.mutex->lockCalls();
    probes().at("uiEvent")(*rig.mount, Via{});
    EXPECT_EQ(rig.mutex->lockCalls(), locksBefore);
    rig.mutex->unlock();
    EXPECT_EQ(rig.journal->unlockedWrites, 0);
    EXPECT_TRUE(rig.mutex->balanced());
}

// The journal does flag a write made without the lock, so the checks above
// can fail.
TEST(Locking, UnlockedWritesAreSeen)
{
    MountRig rig;
    rig.build();
    rig.clock.advanceMs(1000);
    ASSERT_EQ(rig.link(), Result::Ok);
    std::string reply;
    rig.onStep().sendCommand(":GU#", reply, 2000, '#', 1);
    EXPECT_EQ(rig.journal->unlockedWrites, 1);
}

TEST(Locking, GuardReleasesWhenAnExceptionPasses)
{
    CountingMutex mutex;
    try {
        HostLock lock(&mutex);
        EXPECT_EQ(mutex.depthOnThisThread(), 1);
        throw std::runtime_error("through");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(mutex.depthOnThisThread(), 0);
    EXPECT_TRUE(mutex.balanced());
}

}  // namespace
