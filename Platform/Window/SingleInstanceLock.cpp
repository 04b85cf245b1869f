/*
 * Holds an exclusive flock through an open descriptor, taken without waiting, so that a lock held
 * elsewhere makes acquire() return false at once; releasing it leaves the file on disk.
 */
#include "Platform/Window/SingleInstanceLock.h"
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <system_error>

SingleInstanceLock::SingleInstanceLock(std::filesystem::path lockFile) : path(std::move(lockFile)) {}

SingleInstanceLock::~SingleInstanceLock() {
    release();
}

bool SingleInstanceLock::acquire() {
    if (fd >= 0)
        return true;
    // The error is not examined: a missing directory makes the open below fail.
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (f < 0)
        return false;
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        ::close(f);
        return false;
    }
    fd = f;
    return true;
}

void SingleInstanceLock::release() {
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}
