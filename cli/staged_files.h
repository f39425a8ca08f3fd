#pragma once
// A set of files put into place together: each is first written under a
// temporary name in its own folder, and only when all are written are they
// renamed over their targets, so that a program reading the folder meanwhile
// never sees a partial file. When one rename fails, the targets already
// replaced get back what they held before (and a target that was new is
// removed), so the set goes in whole or not at all. Files not committed are
// removed when the set goes.

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cli {

class StagedFiles {
public:
    // How a file is renamed over another: ::rename, or a stand-in that fails.
    using Rename = std::function<int(const char* from, const char* to)>;
    explicit StagedFiles(Rename rename = ::rename);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Writes `bytes` beside `target` with `mode`, given to `owner`:`group`
    // unless those are -1. False with the reason when it cannot.
    bool stage(const std::string& target, const std::string& bytes, mode_t mode, uid_t owner,
               gid_t group, std::string& problem);
    // Puts every staged file in place of its target. False with the reason
    // when it cannot; the targets then hold what they held before, unless the
    // reason says that one could not be given back (and where its copy is).
    bool commit(std::string& problem);
    // The system's error number of the last failure.
    int error() const { return lastError; }

private:
    struct Staged {
        std::string temporary;
        std::string target;
        std::string previous;  // a link to (or copy of) what the target held; empty when new
    };
    // Keeps what `file`'s target holds under another name beside it.
    bool keepPrevious(Staged& file, std::string& problem);
    // Gives back to the first `count` targets what they held; the reasons of any failure.
    std::string restore(std::size_t count);
    Rename renameFile;
    std::vector<Staged> staged;
    int lastError = 0;
};

}  // namespace cli
