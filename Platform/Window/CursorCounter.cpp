/*
 * Keeps the show counter and calls apply only when visibility flips.
 */
#include "Platform/Window/CursorCounter.h"

int CursorCounter::showCursor(bool show) {
    const bool wasVisible = visible();
    count += show ? 1 : -1;
    if (apply && visible() != wasVisible)
        apply(visible());
    return count;
}
