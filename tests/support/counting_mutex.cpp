/*
 * Takes and releases a recursive lock and keeps its statistics under a second, briefly held mutex.
 * The readers take just that second one, so a thread can ask for counts while another holds the
 * lock.
 */
#include "counting_mutex.h"

#include <algorithm>

int CountingMutex::lock()
{
    mutex_.lock();
    // Taken only once mutex_ is held: waiting for mutex_ with stats_ locked would block the
    // holder's own unlock, which needs stats_ first.
    std::lock_guard<std::mutex> guard(stats_);
    ++lockCalls_;
    const int depth = ++depth_[std::this_thread::get_id()];
    maxDepth_ = std::max(maxDepth_, depth);
    return 0;
}

int CountingMutex::unlock()
{
    {
        std::lock_guard<std::mutex> guard(stats_);
        ++unlockCalls_;
        int& depth = depth_[std::this_thread::get_id()];
        if (depth == 0) {
            ++unlockWithoutLock_;
            return 0;  // never unlock a mutex this thread does not hold
        }
        // The entry stays in the map at zero.
        --depth;
    }
    mutex_.unlock();
    return 0;
}

bool CountingMutex::heldByCurrentThread() const { return depthOnThisThread() > 0; }

int CountingMutex::depthOnThisThread() const
{
    std::lock_guard<std::mutex> guard(stats_);
    auto it = depth_.find(std::this_thread::get_id());
    return it == depth_.end() ? 0 : it->second;
}

int CountingMutex::lockCalls() const
{
    std::lock_guard<std::mutex> guard(stats_);
    return lockCalls_;
}

int CountingMutex::unlockCalls() const
{
    std::lock_guard<std::mutex> guard(stats_);
    return unlockCalls_;
}

int CountingMutex::maxDepth() const
{
    std::lock_guard<std::mutex> guard(stats_);
    return maxDepth_;
}

int CountingMutex::unmatchedUnlocks() const
{
    std::lock_guard<std::mutex> guard(stats_);
    return unlockWithoutLock_;
}
