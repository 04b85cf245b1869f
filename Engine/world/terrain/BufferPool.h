#pragma once
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

// Spare vectors of one element type, shared by every thread. Cells hand
// their grids and mesh lists back when they are done with them and new
// builds take them again: memory that was touched before costs a fraction of
// fresh pages. The pool keeps at most kKeepBytes of capacity, enough for
// the builds of every thread at once; the rest is freed, so the spares stay
// a small part of what a loaded world holds.
template <class T>
class BufferPool {
public:
    static constexpr std::size_t kKeepBytes = std::size_t(2) << 20;

    static BufferPool& shared() {
        static BufferPool pool;
        return pool;
    }

    // An empty vector, with the capacity of a spare one when there is one.
    std::vector<T> take() {
        std::vector<T> v;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!spare.empty()) {
                v = std::move(spare.back());
                spare.pop_back();
                keptBytes -= v.capacity() * sizeof(T);
            }
        }
        v.clear();
        return v;
    }
    // A vector of `count` copies of `value`.
    std::vector<T> take(std::size_t count, const T& value) {
        std::vector<T> v = take();
        v.assign(count, value);
        return v;
    }
    // Takes the vector's storage; `v` is left empty without capacity.
    void give(std::vector<T>& v) {
        std::vector<T> taken;
        taken.swap(v);
        const std::size_t bytes = taken.capacity() * sizeof(T);
        if (bytes == 0)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        if (keptBytes + bytes > kKeepBytes)
            return;  // freed when `taken` goes out of scope
        keptBytes += bytes;
        spare.push_back(std::move(taken));
    }

    std::size_t spareBytes() {
        std::lock_guard<std::mutex> lock(mutex);
        return keptBytes;
    }

private:
    std::mutex mutex;
    std::vector<std::vector<T>> spare;
    std::size_t keptBytes = 0;
};
