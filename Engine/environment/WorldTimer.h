#pragma once
#include <mutex>
#include <string>

#include "core/System.h"

// The game clock of a world: seconds into the day and the year, their
// lengths and the clock's speed. The day's seconds start a quarter day
// before midnight; the 0..2400 clock value (1200 noon) is what players and
// servers exchange. The network thread may call setTime while the main
// thread advances: both take the clock's lock.
class WorldTimer : public System {
public:
    static constexpr float kDefaultDayLength = 300.0f;
    static constexpr float kDefaultDaysPerYear = 360.0f;

    WorldTimer();

    // "Data/timedata.txt" through the asset folders (an empty path) or the
    // given file. A missing or bad key falls back to its default.
    void load(const std::wstring& path = L"");
    void onNumber(const std::wstring& key, double value);

    void setTime(float clock);
    // A clock a command gave, wrapped into the day (below 0: midnight); one
    // that is not finite changes nothing.
    void setClock(double clock);
    // The speed, and the one "Pause Time" returns to; one that is not
    // finite changes nothing.
    void setRate(double rate);
    float getTime() const;
    // Seconds into the day (a quarter day is midnight).
    float getSecondsIntoDay() const;
    // dt: the frame delta times the timer's scale.
    void advance(double dt);
    void togglePause(bool pressed);

    float secondsIntoDay = 175.0f;
    float defaultTime = 175.0f / 300.0f;
    float dayLength = kDefaultDayLength;
    float secondsPerDay = kDefaultDayLength;
    float secondsIntoYear = 175.0f;
    float yearLength = kDefaultDayLength * kDefaultDaysPerYear;
    float daysPerYear = kDefaultDaysPerYear;
    float speed = 1.0f;
    float normalSpeed = 1.0f;

private:
    // A day or year length the arithmetic can use (positive, finite).
    float safeDayLength() const;
    float safeYearLength() const;

    mutable std::mutex lock;
};
