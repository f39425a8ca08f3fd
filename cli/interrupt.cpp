/*
 * Turns SIGINT and SIGTERM into a flag that waiting code polls, and puts the former handlers back
 * when the scope ends. The flag is cleared when a scope starts, not when it ends, so interrupted()
 * still answers afterwards.
 */
#include "cli/interrupt.h"

#include <chrono>
#include <thread>

namespace cli {
namespace {

volatile sig_atomic_t flag = 0;

void onInterrupt(int)
{
    flag = 1;
}

}  // namespace

InterruptScope::InterruptScope()
{
    flag = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);
}

InterruptScope::~InterruptScope()
{
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
}

bool interrupted()
{
    return flag != 0;
}

void pause(int milliseconds)
{
    // A signal is noticed within about one step. The time is rounded up to whole steps: 30 sleeps
    // twice, for 50 ms.
    for (int slept = 0; slept < milliseconds && !flag; slept += 25)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

}  // namespace cli
