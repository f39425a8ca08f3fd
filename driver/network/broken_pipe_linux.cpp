// Linux: MSG_NOSIGNAL on each send.

#include <sys/socket.h>

#include "driver/network/broken_pipe.h"

namespace netlink {

int sendFlagsWithoutSignal()
{
    return MSG_NOSIGNAL;
}

void stopBrokenPipeSignal(int) {}

}  // namespace netlink
