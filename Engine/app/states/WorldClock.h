#pragma once

// The world's time of day as the game keeps it (seconds into a day of a
// given length) and as the world record stores it (a 0 to 2400 clock on
// which a quarter of the day is 0).
namespace WorldClock {

inline double toSavedClock(double timeOfDay, double dayLength) {
    if (!(dayLength > 0.0))
        return 0.0;
    double c = timeOfDay - 0.25 * dayLength;
    if (c < 0.0)
        c += dayLength;
    return 2400.0 / dayLength * c;
}

inline double fromSavedClock(double clock, double dayLength) {
    if (!(dayLength > 0.0))
        return 0.0;
    double t = clock / 2400.0 * dayLength + 0.25 * dayLength;
    if (t >= dayLength)
        t -= dayLength;
    return t;
}

}  // namespace WorldClock
