// macOS: no MSG_NOSIGNAL; SO_NOSIGPIPE on the socket instead.

#include <sys/socket.h>

#include "driver/network/broken_pipe.h"

namespace netlink {

int sendFlagsWithoutSignal()
{
    return 0;
}

void stopBrokenPipeSignal(int descriptor)
{
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
}

}  // namespace netlink
