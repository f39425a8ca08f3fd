#pragma once
// Ctrl-C while the prompt waits for a key, as something a poll() can wait on.

#include <signal.h>

namespace cli {

// While one lives, SIGINT writes a byte into a pipe instead of ending the
// program. A read that polls the pipe beside the terminal sees every Ctrl-C,
// whenever it came: during the read, while the line was redrawn between two
// reads, or on another thread of the program.
class PromptInterrupt {
public:
    PromptInterrupt();
    ~PromptInterrupt();
    PromptInterrupt(const PromptInterrupt&) = delete;
    PromptInterrupt& operator=(const PromptInterrupt&) = delete;

    // Readable once Ctrl-C came; -1 when no pipe could be made.
    int fd() const { return readEnd; }
    // True (once per Ctrl-C, or several at once) when Ctrl-C came since the last call.
    bool take();

private:
    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previous {};
};

}  // namespace cli
