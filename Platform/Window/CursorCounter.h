#pragma once
#include <functional>

// The desktop API's cursor show counter: each show adds one, each hide takes
// one away, and the cursor is visible while the counter is 0 or more. Calls
// that do not cross that line leave the cursor as it is.
class CursorCounter {
public:
    using Apply = std::function<void(bool visible)>;
    explicit CursorCounter(Apply apply = {}) : apply(std::move(apply)) {}

    // Returns the new counter, as the desktop call does.
    int showCursor(bool show);
    int counter() const { return count; }
    bool visible() const { return count >= 0; }

private:
    Apply apply;
    int count = 0;
};
