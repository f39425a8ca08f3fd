// ports: the serial devices present.

#include "cli/commands/commands.h"
#include "cli/ports.h"

namespace cli {
namespace {

// Lists the serial devices found, building the JSON and the text in one pass and handing both to
// ctx.output.done. The arrow appears only where device and path differ, and finding no devices
// still counts as success.
int ports(Context& ctx)
{
    Json j;
    j["command"] = "ports";
    j["ok"] = true;
    j["ports"] = Json::array();
    std::string text;
    for (const SerialDevice& device : listSerialDevices()) {
        j["ports"].push_back({{"path", device.path}, {"device", device.device}});
        text += device.path;
        if (device.device != device.path)
            text += "  -> " + device.device;
        text += '\n';
    }
    if (j["ports"].empty())
        text = "no serial devices found\n";
    return ctx.output.done(j, text);
}

}  // namespace

const Command PortsCommand {"ports", "list the serial devices present (by-id names first)", true,
                            withoutArguments<ports>};

}  // namespace cli
