/*
 * Ties a descriptor's lifetime to one object: copying is deleted so two owners cannot close the
 * same handle, and release() hands it over unclosed.
 */
#pragma once
// Owns a file descriptor; closes it once.

#include <unistd.h>

namespace sim {

class Fd {
public:
    Fd() = default;
    explicit Fd(int handle) : fd(handle) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd; }
    int release() {
        const int out = fd;
        fd = -1;
        return out;
    }
    void reset(int next = -1) {
        if (fd >= 0) ::close(fd);
        fd = next;
    }

private:
    int fd = -1;
};

}  // namespace sim
