/*
 * Hands tests the state inside an OnStep or X2Mount object, so that they can set up a situation
 * without driving a link to reach it. Both structures hold static functions alone and keep no
 * state; each function forwards to one member of the object passed in. Where a reference is
 * returned, the test can write the member as well as read it, and the write takes effect at once,
 * with none of the steps that normally go with such a change. The member names must match the two
 * classes, so a rename there stops the tests from compiling.
 */
#pragma once
// Reach into the controller and driver objects' members from tests.

#include "controller/OnStep.h"
#include "driver/X2Mount.h"

class OnStepTestAccess {
public:
    static bool& tracking(OnStep& o) { return o.tracking; }
    static bool& slewing(OnStep& o) { return o.slewing; }
    static bool& parked(OnStep& o) { return o.parked; }
    static bool& parking(OnStep& o) { return o.parking; }
    static bool& atHome(OnStep& o) { return o.atHome; }
    static bool& homing(OnStep& o) { return o.homing; }
    static int& trackingRateKind(OnStep& o) { return o.trackingRateKind; }
    static int controllerError(const OnStep& o) { return o.controllerError; }
    static double& lastRa(OnStep& o) { return o.lastRa; }
    static double& lastDec(OnStep& o) { return o.lastDec; }
    static double& lastRaRate(OnStep& o) { return o.lastRaRate; }
    static double& lastDecRate(OnStep& o) { return o.lastDecRate; }
    static int& moveDirection(OnStep& o) { return o.moveDirection; }
    static int& portSpeed(OnStep& o) { return o.portSpeed; }
    static std::string& serialPortName(OnStep& o) { return o.serialPortName; }
    static bool& syncLocationOnConnect(OnStep& o) { return o.syncLocationOnConnect; }
    static bool& stopTrackingOnDisconnect(OnStep& o) { return o.stopTrackingOnDisconnect; }
    // Changes the flag alone: no port is opened or closed.
    static void setConnected(OnStep& o, bool value) { o.connected = value; }
    // The pointer is a copy: a test can use the port but not replace it.
    static SerXInterface* serialPort(OnStep& o) { return o.serialPort; }
    static TheSkyXFacadeForDriversInterface* hostFacade(OnStep& o) { return o.hostFacade; }
};

class X2MountTestAccess {
public:
    static bool syncTimeOnConnect(X2Mount& m) { return m.syncTimeOnConnect; }
    static bool stopTrackingOnDisconnect(X2Mount& m) { return m.stopTrackingOnDisconnect; }
    static int portSpeed(X2Mount& m) { return m.portSpeed; }
    static int slewRate(X2Mount& m) { return m.slewRate; }
    static int guideRate(X2Mount& m) { return m.guideRate; }
    static int& parkPos(X2Mount& m) { return m.parkPos; }
    static int openLoopRateIndex(X2Mount& m) { return m.openLoopRateIndex; }
    static int instanceIndex(X2Mount& m) { return m.instanceIndex; }
    static bool& homingInProgress(X2Mount& m) { return m.homingInProgress; }
    static bool& parkingInProgress(X2Mount& m) { return m.parkingInProgress; }
    static int& spinnerIndex(X2Mount& m) { return m.spinnerIndex; }
    // Refers to the live vector, so it must not outlive the mount.
    static const std::vector<char>& spinnerChars(X2Mount& m) { return m.spinnerChars; }
    static const std::vector<int>& portSpeeds(X2Mount& m) { return m.portSpeeds; }
    static void setLinkEstablished(X2Mount& m, bool value) { m.linkEstablished = value; }
    static bool linkEstablished(X2Mount& m) { return m.linkEstablished; }
    static netlink::LinkSeam& networkSeam(X2Mount& m) { return m.networkSeam; }
};
