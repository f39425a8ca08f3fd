#pragma once
// A recursive host mutex that counts: lock depth per thread, calls, and the
// deepest nesting seen.

#include <map>
#include <mutex>
#include <thread>

#include "host/services.h"

class CountingMutex final : public MutexInterface {
public:
    int lock() override;
    int unlock() override;

    bool heldByCurrentThread() const;
    int depthOnThisThread() const;
    int lockCalls() const;
    int unlockCalls() const;
    int maxDepth() const;
    int unmatchedUnlocks() const;  // unlocks by a thread that held nothing
    bool balanced() const { return lockCalls() == unlockCalls() && unmatchedUnlocks() == 0; }

private:
    std::recursive_mutex mutex_;
    mutable std::mutex stats_;
    std::map<std::thread::id, int> depth_;
    int lockCalls_ = 0;
    int unlockCalls_ = 0;
    int maxDepth_ = 0;
    int unlockWithoutLock_ = 0;
};
