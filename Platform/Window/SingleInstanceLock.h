#pragma once
#include <filesystem>

// Held by the running client for its whole life: a second client that cannot
// take the lock knows another one runs. The lock is an advisory lock on a
// file, so it goes away with the process however that ends.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(std::filesystem::path lockFile);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process now holds the lock (also when it already did).
    bool acquire();
    bool held() const { return fd >= 0; }
    void release();

private:
    std::filesystem::path path;
    int fd = -1;
};
