#include "controller/OnStep.h"
#include "host/result_codes.h"

int OnStep::Connect(std::string portName)
{
    serialPortName = portName;
    connected = false;
    if (serialPort == nullptr)
        return Result::PortOpenFailed;

    // A port the serial service already holds open (left so by an earlier
    // failed attempt) is reused as it is.
    if (!serialPort->isOpen()) {
        const std::uint64_t speed = static_cast<std::uint64_t>(portSpeed);
        const SerXInterface::Parity parity = SerXInterface::NoParity;
        if (serialPort->open(serialPortName.c_str(), speed, parity, nullptr) != Result::Ok) {
            connected = false;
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

    const int statusResult = getStatus();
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
    connected = serialPort->open(serialPortName.c_str(), newSpeed, parity, "-DTR_CONTROL 1") ==
                Result::Ok;
}
