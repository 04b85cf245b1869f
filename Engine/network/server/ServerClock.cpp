/*
 * Keeps the position in the day and in the year as seconds and converts the day's to and from the
 * 0 to 2400 scale. advance moves both on, setTime places them, and loadTimeFile replaces the
 * lengths they wrap at. There is no lock, so callers have to serialize access.
 */
#include "network/server/ServerClock.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include <cmath>

namespace Pallidor::Server {

namespace {
// Brings v into [0, period) without a loop, whatever its size.
float wrap(float v, float period) {
    // fmod keeps the sign of v, hence the correction: wrap(-50, 300) gives 250.
    float r = std::fmod(v, period);
    if (r < 0.0f)
        r += period;
    return r;
}
}

ServerClock::ServerClock() = default;

bool ServerClock::loadTimeFile(const std::wstring& path) {
    DataFile file;
    if (!file.load(path) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse timedata.txt!");
        return false;
    }
    // The block may be the root itself or a child of it; without one the load succeeds and the
    // current values stand.
    DataBlock* block = file.root->name == L"TimeData" ? file.root.get() : file.root->findChild(L"TimeData");
    if (!block)
        return true;
    block->numberCallback = [this](const std::wstring& key, double value) { readTimeKey(key, value); };
    block->process();
    // The default time is a fraction of a day: 175/300 of 300 s gives second 175.
    daySeconds = fileSecondsPerDay * fileDefaultTime;
    secondsPerYear = fileSecondsPerDay * fileDaysPerYear;
    secondsPerDay = fileSecondsPerDay;
    yearSeconds = wrap(yearSeconds, secondsPerYear);
    daySeconds = wrap(daySeconds, secondsPerDay);
    return true;
}

void ServerClock::readTimeKey(const std::wstring& key, double value) {
    // A zero or negative length would make the clock divide by zero or never
    // wrap; such a value is ignored and the previous one stands.
    if (!std::isfinite(value))
        return;
    if (key == L"defaultTime")
        fileDefaultTime = static_cast<float>(value);
    else if (key == L"secondsPerDay" && value > 0.0)
        fileSecondsPerDay = static_cast<float>(value);
    else if (key == L"daysPerYear" && value > 0.0)
        fileDaysPerYear = static_cast<float>(value);
}

float ServerClock::getTime() const {
    // Undoes the quarter-day shift: second 175 of 300 becomes 100, and 2400 / 300 * 100 gives 800.
    float t = daySeconds - secondsPerDay * 0.25f;
    if (t < 0.0f)
        t += secondsPerDay;
    return 2400.0f / secondsPerDay * t;
}

void ServerClock::setTime(float value) {
    if (!std::isfinite(value))
        return;
    // The inverse of getTime: 800 becomes 100 + 75 = 175 s, while 2400 becomes 375 s and wraps to
    // 75.
    float s = secondsPerDay * value / 2400.0f + secondsPerDay * 0.25f;
    if (!std::isfinite(s))
        return;
    yearSeconds = (s >= 0.0f && s < secondsPerYear) ? s : wrap(s, secondsPerYear);
    daySeconds = s;
    if (daySeconds > secondsPerDay || daySeconds < 0.0f)
        daySeconds = wrap(daySeconds, secondsPerDay);
}

void ServerClock::advance(double dt) {
    float d = static_cast<float>(dt) * timeScale;
    if (!std::isfinite(d))
        return;
    daySeconds += d;
    yearSeconds += d;
    // One subtraction covers an ordinary step and keeps the remainder, so no time is lost at
    // midnight.
    if (daySeconds >= secondsPerDay)
        daySeconds -= secondsPerDay;
    if (yearSeconds >= secondsPerYear)
        yearSeconds -= secondsPerYear;
    // A stall longer than a day must not leave the clock past its end.
    if (daySeconds >= secondsPerDay || daySeconds < 0.0f)
        daySeconds = wrap(daySeconds, secondsPerDay);
    if (yearSeconds >= secondsPerYear || yearSeconds < 0.0f)
        yearSeconds = wrap(yearSeconds, secondsPerYear);
}

}
