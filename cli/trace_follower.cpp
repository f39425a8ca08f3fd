/*
 * Shows a growing trace file live by copying its new complete lines to a stream from a background
 * thread. start launches the thread, which looks at the file at a fixed step, and stop wakes it
 * for one last copy and joins it. The mutex guards the stopping flag; the read position and the
 * unfinished line are touched by the thread alone.
 */
#include "cli/trace_follower.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace cli {
namespace {
constexpr auto FollowStep = std::chrono::milliseconds(50);
}  // namespace

TraceFollower::TraceFollower()
{
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") +
                          "/onstep-mount-trace-XXXXXX";
    // mkstemp creates the file and writes its final name into pattern. The descriptor is closed
    // because the file is used by name from here on.
    const int fd = ::mkstemp(&pattern[0]);
    if (fd >= 0) {
        ::close(fd);
        file = pattern;
    }
}

TraceFollower::~TraceFollower()
{
    // The thread must end before the file is removed, as its last copy still reads it.
    stop();
    if (!file.empty()) {
        std::remove(file.c_str());
        std::remove((file + ".1").c_str());  // a trace grown past its limit is rotated there
    }
}

void TraceFollower::start(std::ostream& out)
{
    // A second start while following is ignored. The stream is captured by reference, so it must
    // live until stop returns.
    if (file.empty() || follower.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(guard);
        stopping = false;
    }
    follower = std::thread([this, &out] { follow(out); });
}

void TraceFollower::stop()
{
    {
        std::lock_guard<std::mutex> hold(guard);
        stopping = true;
    }
    wake.notify_all();
    // Makes stop harmless when nothing was started, or when the destructor calls it a second time.
    if (follower.joinable())
        follower.join();
}

void TraceFollower::follow(std::ostream& out)
{
    std::unique_lock<std::mutex> hold(guard);
    for (;;) {
        // Wakes early when stop notifies; the predicate also catches a stop that came before the
        // wait began.
        const bool last = wake.wait_for(hold, FollowStep, [this] { return stopping; });
        copyNew(out);  // once more after the stop: the run's last lines too
        if (last)
            return;
    }
}

void TraceFollower::copyNew(std::ostream& out)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    in.seekg(0, std::ios::end);
    const long long size = static_cast<long long>(in.tellg());
    // For example, with 5000 bytes shown and a size of 300, reading starts again at 0, and the old
    // half line is dropped because its end is not in this file.
    if (size < shown) {  // rotated: the file starts again
        shown = 0;
        partial.clear();
    }
    if (size == shown)
        return;
    in.seekg(shown);
    std::string added(static_cast<std::size_t>(size - shown), '\0');
    in.read(&added[0], static_cast<std::streamsize>(added.size()));
    // Keeps only the bytes really read, so that shown does not run ahead of the file.
    added.resize(static_cast<std::size_t>(in.gcount()));
    shown += static_cast<long long>(added.size());
    partial += added;
    // From "ab\ncd" this writes "ab\n" and keeps "cd" until its newline arrives.
    const std::size_t end = partial.rfind('\n');
    if (end == std::string::npos)
        return;
    out.write(partial.data(), static_cast<std::streamsize>(end + 1));
    out.flush();
    partial.erase(0, end + 1);
}

}  // namespace cli
