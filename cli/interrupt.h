#pragma once
// Ctrl-C (and SIGTERM) during a wait: a flag to look at instead of the end of the program.

#include <signal.h>

namespace cli {

// While one lives, SIGINT and SIGTERM set the flag that interrupted() reads.
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
};

// True once Ctrl-C came during the latest (or current) scope.
bool interrupted();
// Sleeps in short steps so that Ctrl-C is seen at once.
void pause(int milliseconds);

}  // namespace cli
