/*
 * Writes new file contents under temporary names and later renames them over their targets. Each
 * stage call adds one entry to the shared list, commit takes entries off the front as their
 * renames succeed, and the destructor unlinks whatever is still listed. Call stage for every file
 * first, and commit only if all of them succeeded, because a failed write also stays in the list.
 */
#include "cli/staged_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace cli {
namespace {

// Closes a descriptor once.
class OpenFile {
public:
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return fd; }
    // Closes now; false when the close reports a write failure.
    bool close()
    {
        // Forgets the number before closing, so the destructor cannot close it again after the
        // system has given it to another file.
        const int closing = std::exchange(fd, -1);
        return ::close(closing) == 0;
    }

private:
    int fd;
};

std::string folderOf(const std::string& path)
{
    // "/a/list" gives "/a" and a bare "list" gives ".". For "/list" the result is empty, which
    // still works in stage, where "/." follows it.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before any byte was written is no failure, so the write is tried again. A short
        // write just moves done forward, and a result of 0 ends the loop instead of spinning.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

StagedFiles::~StagedFiles()
{
    for (const Staged& file : staged)
        ::unlink(file.temporary.c_str());
}

bool StagedFiles::stage(const std::string& target, const std::string& bytes, mode_t mode,
                        uid_t owner, gid_t group, std::string& problem)
{
    // A dot name with a random end, which no host reads as a plug-in or a list file.
    std::string temporary = folderOf(target) + "/." + nameOf(target) + ".XXXXXX";
    // mkstemp replaces the X's inside the string itself, so temporary holds the real name
    // afterwards. Being in the target's folder keeps the later rename within one directory.
    OpenFile file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        lastError = errno;
        problem = "cannot write in " + folderOf(target) + ": " + std::strerror(errno);
        return false;
    }
    // Listed before the first byte is written, so that a file whose write fails is still removed
    // by the destructor.
    staged.push_back({temporary, target});
    // fchmod sets the exact mode, since mkstemp creates the file for its owner alone. fsync comes
    // last, so the contents are flushed before any rename can expose them.
    const bool written = writeAll(file.get(), bytes) && ::fchmod(file.get(), mode) == 0 &&
                         (owner == static_cast<uid_t>(-1) ||
                          ::fchown(file.get(), owner, group) == 0) &&
                         ::fsync(file.get()) == 0;
    // Saved at once because the close below may change errno.
    const int why = errno;
    if (!file.close() || !written) {
        lastError = written ? errno : why;
        problem = "cannot write " + temporary + ": " + std::strerror(lastError);
        return false;
    }
    return true;
}

bool StagedFiles::commit(std::string& problem)
{
    while (!staged.empty()) {
        const Staged& file = staged.front();
        if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
            lastError = errno;
            problem = "cannot put " + file.target + " in place: " + std::strerror(errno);
            return false;
        }
        // Dropped only after its rename, so after a failure a second commit resumes at the same
        // file. Targets already renamed are not put back.
        staged.erase(staged.begin());
    }
    return true;
}

}  // namespace cli
