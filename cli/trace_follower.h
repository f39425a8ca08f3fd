#pragma once
// --trace over the network: the plug-in writes its own exchange trace (the
// bytes go through its network link, not our serial port), so for the run
// its trace file is a temporary file of ours, followed live onto stderr.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace cli {

class TraceFollower {
public:
    // Makes the temporary file; path() is empty when it could not be made.
    TraceFollower();
    // Stops following (the lines written until then are shown) and removes the file.
    ~TraceFollower();
    TraceFollower(const TraceFollower&) = delete;
    TraceFollower& operator=(const TraceFollower&) = delete;

    const std::string& path() const { return file; }
    // Copies every line added to the file onto `out`, from now until stop().
    void start(std::ostream& out);
    void stop();

private:
    void follow(std::ostream& out);
    // Copies the complete lines added to the file since the last call.
    void copyNew(std::ostream& out);

    std::string file;
    long long shown = 0;  // bytes of the file already copied
    std::string partial;  // the start of a line not yet ended
    std::mutex guard;
    std::condition_variable wake;
    bool stopping = false;
    std::thread follower;
};

}  // namespace cli
