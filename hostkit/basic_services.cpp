/*
 * Implements the host's lock, sleep, tick count and log services. The lock is recursive: a plain
 * mutex guards an owner and a count, and is held only while these are read or changed, so a thread
 * owns the lock through them and not through the mutex itself.
 */
#include "hostkit/basic_services.h"

#include <climits>

#include "hostkit/codes.h"

namespace hostkit {

int RecursiveMutex::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(guard);
    if (count > 0 && owner == self) {
        ++count;
        return HostCode::Ok;
    }
    // Waiting gives up guard, so the holder can get into unlock. The predicate is checked again
    // after each wakeup, since another thread may have taken the lock first.
    released.wait(hold, [this] { return count == 0; });
    owner = self;
    count = 1;
    return HostCode::Ok;
}

int RecursiveMutex::unlock()
{
    std::unique_lock<std::mutex> hold(guard);
    if (count == 0 || owner != std::this_thread::get_id())
        return HostCode::BadArgument;
    if (--count == 0) {
        owner = std::thread::id();
        hold.unlock();
        released.notify_one();
    }
    return HostCode::Ok;
}

int RecursiveMutex::depth() const
{
    std::lock_guard<std::mutex> hold(guard);
    return count > 0 && owner == std::this_thread::get_id() ? count : 0;
}

int ThreadSleeper::sleep(const int& milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return HostCode::Ok;
}

int SteadyTickCount::elapsed()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // Capped, because an int of milliseconds runs out after about 24.8 days.
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

int LineLogger::out(const char* text)
{
    std::lock_guard<std::mutex> hold(guard);
    if (sink)
        sink(text ? text : "");
    return HostCode::Ok;
}

}  // namespace hostkit
