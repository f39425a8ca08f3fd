#pragma once
// A write to a connection that the peer has closed must fail with EPIPE, not
// raise SIGPIPE, which would end the host. Linux says so on each send, macOS
// once on the socket: one source file per system.

namespace netlink {

// Flags for every send() on a connected socket.
int sendFlagsWithoutSignal();

// Called once on each new socket.
void stopBrokenPipeSignal(int descriptor);

}  // namespace netlink
