#pragma once
// Host calls from several threads at once: each thread repeats its call,
// counting calls and those that came back wrong, until the run ends. The run
// lasts at least `least` and then goes on, up to `most`, until every thread
// has made `callsEach` calls, so that an unfair mutex on a loaded machine
// cannot starve a thread into a false failure. It ends early when every
// thread has done `rounds` calls.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

class HostThreads {
public:
    using Body = std::function<bool(int round)>;
    struct Plan {
        std::chrono::milliseconds least;
        std::chrono::milliseconds most;
        int callsEach;
        std::chrono::microseconds pause{0};  // after each call; zero yields
        int rounds = std::numeric_limits<int>::max();  // per thread
    };

    explicit HostThreads(std::vector<Body> bodies)
        : bodies_(std::move(bodies)), counts_(bodies_.size())
    {
    }

    void run(const Plan& plan)
    {
        std::atomic<bool> go{false}, stop{false};
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < bodies_.size(); ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) {
                }
                for (int i = 0; i < plan.rounds && !stop.load(); ++i) {
                    if (!bodies_[t](i))
                        ++counts_[t].wrong;
                    ++counts_[t].calls;
                    if (plan.pause.count() > 0)
                        std::this_thread::sleep_for(plan.pause);
                    else
                        std::this_thread::yield();
                }
                ++finished;
            });
        }
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        go = true;
        auto running = [&] {
            const auto now = Clock::now();
            return now < start + plan.least ||
                   (fewestCalls() < plan.callsEach && now < start + plan.most);
        };
        while (finished.load() < static_cast<int>(threads.size()) && running())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
    }

    int calls(std::size_t thread) const { return counts_[thread].calls.load(); }
    int wrong(std::size_t thread) const { return counts_[thread].wrong.load(); }
    std::size_t size() const { return bodies_.size(); }

private:
    int fewestCalls() const
    {
        int fewest = counts_.empty() ? 0 : counts_[0].calls.load();
        for (const Counts& c : counts_)
            fewest = std::min(fewest, c.calls.load());
        return fewest;
    }
    struct Counts {
        std::atomic<int> calls{0};
        std::atomic<int> wrong{0};
    };
    std::vector<Body> bodies_;
    std::vector<Counts> counts_;
};
