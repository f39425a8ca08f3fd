#include "cli/prompt_interrupt.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace cli {
namespace {

// The pipe of the living PromptInterrupt; read by the handler, so lock-free.
std::atomic<int> wakeFd {-1};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

extern "C" void onPromptInterrupt(int)
{
    const int saved = errno;
    const int fd = wakeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already says that Ctrl-C came: the byte may be dropped.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

PromptInterrupt::PromptInterrupt()
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        readEnd = ends[0];
        writeEnd = ends[1];
    }
    wakeFd.store(writeEnd);
    struct sigaction action {};
    action.sa_handler = onPromptInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the pipe wakes the poll; nothing relies on EINTR
    ::sigaction(SIGINT, &action, &previous);
}

PromptInterrupt::~PromptInterrupt()
{
    ::sigaction(SIGINT, &previous, nullptr);
    wakeFd.store(-1);
    if (readEnd >= 0)
        ::close(readEnd);
    if (writeEnd >= 0)
        ::close(writeEnd);
}

bool PromptInterrupt::take()
{
    bool came = false;
    char bytes[64];
    while (readEnd >= 0 && ::read(readEnd, bytes, sizeof bytes) > 0)
        came = true;
    return came;
}

}  // namespace cli
