/*
 * Writes new file contents to hidden temporaries beside their targets, then swaps them in by
 * rename. stage() fills one temporary per call and records it; commit() first keeps a second name
 * or copy of what the targets hold, then renames, and on a failed rename has restore() undo the
 * ones already done. The shared list of staged entries carries the state: a non-empty temporary or
 * previous name is a file still to be cleaned up, which the destructor does.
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
        // Setting fd to -1 before closing keeps the destructor from closing the same number again,
        // which by then could belong to another file.
        const int closing = std::exchange(fd, -1);
        return ::close(closing) == 0;
    }

private:
    int fd;
};

// "/a/b.so" gives "/a"; a bare "b.so" gives ".", so the temporary lands in the target's own
// folder, where rename need not cross file systems.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// write() may take only part of the data: if 60 of 100 bytes go out, the next call starts at
// offset 60. An interrupted call is repeated, and empty input succeeds without writing.
bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Copies the file at `from` to the open, empty `fd`, with `from`'s mode.
bool copyInto(const std::string& from, int fd)
{
    OpenFile source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (source.get() < 0 || ::fstat(source.get(), &info) != 0)
        return false;
    std::string bytes;
    char buffer[65536];
    for (ssize_t got; (got = ::read(source.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // The owner is kept where this program may give it; the mode always.
    if (::geteuid() == 0)
        (void)!::fchown(fd, info.st_uid, info.st_gid);
    // The mode is set after the owner because changing the owner can clear the set-user-ID and
    // set-group-ID bits. The mask 07777 drops the file type from st_mode.
    return writeAll(fd, bytes) && ::fchmod(fd, info.st_mode & 07777) == 0 && ::fsync(fd) == 0;
}

}  // namespace

StagedFiles::StagedFiles(Rename rename) : renameFile(std::move(rename)) {}

StagedFiles::~StagedFiles()
{
    for (const Staged& file : staged) {
        // A name emptied by commit() or restore() no longer belongs to this set, so it is skipped
        // here.
        if (!file.temporary.empty())
            ::unlink(file.temporary.c_str());
        if (!file.previous.empty())
            ::unlink(file.previous.c_str());
    }
}

bool StagedFiles::stage(const std::string& target, const std::string& bytes, mode_t mode,
                        uid_t owner, gid_t group, std::string& problem)
{
    // A dot name with a random end, which no host reads as a plug-in or a list file.
    std::string temporary = folderOf(target) + "/." + nameOf(target) + ".XXXXXX";
    // mkstemp creates the file and replaces the X's in the string itself, so from here on
    // `temporary` holds the real name.
    OpenFile file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        lastError = errno;
        problem = "cannot write in " + folderOf(target) + ": " + std::strerror(errno);
        return false;
    }
    // Recorded before anything is written, so a failure below still leaves the destructor a name
    // to remove.
    staged.push_back({temporary, target, ""});
    const bool written = writeAll(file.get(), bytes) && ::fchmod(file.get(), mode) == 0 &&
                         (owner == static_cast<uid_t>(-1) ||
                          ::fchown(file.get(), owner, group) == 0) &&
                         ::fsync(file.get()) == 0;
    // Saved at once, since the close below may overwrite errno.
    const int why = errno;
    if (!file.close() || !written) {
        lastError = written ? errno : why;
        problem = "cannot write " + temporary + ": " + std::strerror(lastError);
        return false;
    }
    return true;
}

bool StagedFiles::keepPrevious(Staged& file, std::string& problem)
{
    struct stat info {};
    // lstat examines the name itself, so a symbolic link is not followed and one that points
    // nowhere still counts as existing.
    if (::lstat(file.target.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;  // a new file: nothing to keep
        lastError = errno;
        problem = "cannot read " + file.target + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        lastError = EISDIR;
        problem = "cannot put " + file.target + " in place: it is a folder";
        return false;
    }
    std::string kept = folderOf(file.target) + "/." + nameOf(file.target) + ".previous.XXXXXX";
    OpenFile copy(::mkstemp(kept.data()));
    if (copy.get() < 0) {
        lastError = errno;
        problem = "cannot write in " + folderOf(file.target) + ": " + std::strerror(errno);
        return false;
    }
    // Recorded before the link or copy is tried, so a half-made copy is removed with the set.
    file.previous = kept;
    // A second name for the same file keeps everything about it at no cost;
    // where the file system has no such names, a copy.
    ::unlink(kept.c_str());
    if (::link(file.target.c_str(), kept.c_str()) == 0)
        return true;
    // link() needs an unused name, so the mkstemp file was removed; O_EXCL makes this fail if the
    // name has been taken since.
    OpenFile again(::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (again.get() < 0 || !copyInto(file.target, again.get()) || !again.close()) {
        lastError = errno;
        problem = "cannot keep a copy of " + file.target + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string StagedFiles::restore(std::size_t count)
{
    std::string problems;
    // Counts down without the unsigned index passing below zero: a count of 2 visits 1, then 0,
    // and a count of 0 visits nothing.
    for (std::size_t i = count; i-- > 0;) {
        Staged& file = staged[i];
        // An empty previous name means the target was new, so undoing it is removing it; one
        // already gone counts as undone.
        const bool back = file.previous.empty()
                              ? ::unlink(file.target.c_str()) == 0 || errno == ENOENT
                              : renameFile(file.previous.c_str(), file.target.c_str()) == 0;
        if (back) {
            file.previous.clear();
            continue;
        }
        problems += "; " + file.target + " could not be given back what it held (" +
                    std::strerror(errno) + ")";
        if (!file.previous.empty()) {
            problems += ": it is in " + file.previous;
            file.previous.clear();  // kept for the user, not removed
        }
    }
    return problems;
}

bool StagedFiles::commit(std::string& problem)
{
    for (Staged& file : staged) {
        if (!keepPrevious(file, problem))
            return false;  // nothing is in place yet; the copies kept go with the set
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        Staged& file = staged[i];
        if (renameFile(file.temporary.c_str(), file.target.c_str()) != 0) {
            lastError = errno;
            problem = "cannot put " + file.target + " in place: " + std::strerror(lastError);
            // Entry i itself was not replaced, so only those before it are undone: a failure at
            // index 2 restores 1 and 0.
            const std::string unrestored = restore(i);
            problem += unrestored.empty() ? "; nothing was changed" : unrestored;
            return false;
        }
        // The rename used up the temporary name, so the destructor must not unlink it.
        file.temporary.clear();
    }
    for (Staged& file : staged) {
        if (!file.previous.empty())
            ::unlink(file.previous.c_str());
    }
    staged.clear();
    return true;
}

}  // namespace cli
