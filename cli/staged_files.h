#pragma once
// A set of files put into place together: each is first written under a
// temporary name in its own folder, and only when all are written are they
// renamed over their targets, so that nothing is left half-written and a
// program reading the folder meanwhile never sees a partial file. Files not
// committed are removed when the set goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace cli {

class StagedFiles {
public:
    StagedFiles() = default;
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Writes `bytes` beside `target` with `mode`, given to `owner`:`group`
    // unless those are -1. False with the reason when it cannot.
    bool stage(const std::string& target, const std::string& bytes, mode_t mode, uid_t owner,
               gid_t group, std::string& problem);
    // Renames every staged file over its target. False with the reason, the
    // rest still staged, when a rename fails.
    bool commit(std::string& problem);
    // The system's error number of the last failure.
    int error() const { return lastError; }

private:
    struct Staged {
        std::string temporary;
        std::string target;
    };
    std::vector<Staged> staged;
    int lastError = 0;
};

}  // namespace cli
