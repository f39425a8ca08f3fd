#include "controller/OnStep.h"
#include "host/result_codes.h"

int OnStep::Connect(std::string portName)
{
    serialPortName = portName;
    connected = false;
    if (trace.linkStarts())
        trace.started("link " + serialPortName + " at " + std::to_string(portSpeed) + " bit/s");
    if (serialPort == nullptr) {
        if (trace.active())
            trace.missing("no serial service");
        return Result::PortOpenFailed;
    }

    // A port the serial service already holds open (left so by an earlier
    // failed attempt) is reused as it is.
    if (!serialPort->isOpen()) {
        const std::uint64_t speed = static_cast<std::uint64_t>(portSpeed);
        const SerXInterface::Parity parity = SerXInterface::NoParity;
        const int opened = serialPort->open(serialPortName.c_str(), speed, parity, nullptr);
        if (opened != Result::Ok) {
            connected = false;
            if (trace.active())
                trace.missing("the port did not open: " + std::to_string(opened));
            return Result::PortOpenFailed;
        }
    }
    connected = true;

    if (syncLocationOnConnect) {
        // Without a facade there is no site to push: linking fails rather
        // than leaving the controller on a site nobody set.
        if (hostFacade == nullptr) {
            connected = false;
            return Result::CommandFailed;
        }
        const double longitude = hostFacade->siteLongitude();
        const double latitude = hostFacade->siteLatitude();
        const double timeZone = hostFacade->timeZone();
        const int siteResult = setSiteData(longitude, latitude, timeZone);
        if (siteResult != Result::Ok) {
            connected = false;
            return siteResult;
        }
    }

    // A status reply that came but could not be read (206) still shows a
    // controller on the line: the link stands, with the snapshot's defaults.
    int statusResult = getStatus();
    if (statusResult == Result::CommandFailed)
        statusResult = Result::Ok;
    if (statusResult != Result::Ok)
        connected = false;
    // The goto rate is selected whatever the status query gave; its own
    // outcome does not decide the link.
    setSlewRate(goToSlewRate);
    return statusResult;
}

int OnStep::Disconnect()
{
    if (connected) {
        if (stopTrackingOnDisconnect)
            setTrackingRates(false, true, 0.0, 0.0);
        if (serialPort) {
            serialPort->flushOutput();
            serialPort->purgeInput();
            serialPort->close();
        }
    }
    connected = false;
    trace.linkEnds("unlink");
    return Result::Ok;
}

void OnStep::Reconnect(int speed)
{
    portSpeed = speed;
    if (!connected || serialPort == nullptr)
        return;
    serialPort->flushOutput();
    serialPort->purgeInput();
    serialPort->close();
    const std::uint64_t newSpeed = static_cast<std::uint64_t>(portSpeed);
    const SerXInterface::Parity parity = SerXInterface::NoParity;
    if (trace.active())
        trace.session("reopen at " + std::to_string(portSpeed) + " bit/s");
    const int reopened = serialPort->open(serialPortName.c_str(), newSpeed, parity, "-DTR_CONTROL 1");
    connected = reopened == Result::Ok;
    if (!connected && trace.active())
        trace.missing("the port did not open again: " + std::to_string(reopened));
}
