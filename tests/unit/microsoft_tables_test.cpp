// The first slot of every table in the Windows build: the Microsoft ABI's
// scalar deleting destructor. Bit 0 of its flags decides whether the object
// is freed; the destructor runs either way. (Other builds have no such slot.)

#include <gtest/gtest.h>

#include <new>

#include "driver/X2Mount.h"

#ifdef X2_MICROSOFT_TABLES

namespace {

class CountedSleeper final : public SleeperInterface {
public:
    explicit CountedSleeper(int& destroyed) : destroyed_(destroyed) {}
    ~CountedSleeper() override { ++destroyed_; }

    static int frees;
    static void operator delete(void* p)
    {
        ++frees;
        ::operator delete(p);
    }

private:
    int& destroyed_;
};
int CountedSleeper::frees = 0;

TEST(MicrosoftTables, FlagBitZeroFreesAndClearDestroysOnly)
{
    int destroyed = 0;
    CountedSleeper::frees = 0;

    SleeperInterface* heap = new CountedSleeper(destroyed);
    EXPECT_EQ(heap->scalarDeletingDestructor(1u), heap);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CountedSleeper::frees, 1);

    alignas(CountedSleeper) unsigned char storage[sizeof(CountedSleeper)];
    SleeperInterface* placed = new (storage) CountedSleeper(destroyed);
    placed->scalarDeletingDestructor(0u);  // bits other than 0 clear: no free
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(CountedSleeper::frees, 1);
}

TEST(MicrosoftTables, TheDriverIsDestroyedThroughTheFirstSlotOfAnyOfItsTables)
{
    int destroyed = 0;
    auto build = [&destroyed] {
        return new X2Mount("", 0, nullptr, nullptr, new CountedSleeper(destroyed), nullptr,
                           nullptr, nullptr, nullptr);
    };
    CountedSleeper::frees = 0;
    static_cast<MountDriverInterface*>(build())->scalarDeletingDestructor(1u);
    EXPECT_EQ(destroyed, 1);
    // A further table's slot 0 reaches the same destructor.
    static_cast<ParkInterface*>(build())->scalarDeletingDestructor(1u);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(CountedSleeper::frees, 2);  // the sleeper released through its own slot
}

}  // namespace

#endif  // X2_MICROSOFT_TABLES
