#pragma once

// oneTBB's library is built without ThreadSanitizer, so the ordering it
// guarantees between a thread that starts tasks and the tasks themselves
// (and back, when the wait returns) is invisible to the checker. These mark
// such hand-offs where our code relies on them; outside the thread-checked
// build they compile to nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void markHandOff(const void* token) {
    __tsan_release(const_cast<void*>(token));
}
inline void takeHandOff(const void* token) {
    __tsan_acquire(const_cast<void*>(token));
}
#else
inline void markHandOff(const void*) {}
inline void takeHandOff(const void*) {}
#endif
