/*
 * Keeps a day clock and a year clock in seconds and converts the day clock to and from the 0 to
 * 2400 scale. load reads the day's length and start time and sets the day clock; advance then
 * moves both clocks by the scaled frame time, and setTime makes them jump. The methods that read
 * or move the clocks take one lock, and they pass the lengths through safeDayLength and
 * safeYearLength before dividing or wrapping by them.
 */
#include "environment/WorldTimer.h"

#include <algorithm>
#include <cmath>

#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/KeyTable.h"

namespace {
bool usable(float v) {
    return std::isfinite(v) && v > 0.0f;
}
// v brought into [0, period) in one step, whatever its size.
float wrapInto(float v, float period) {
    // fmod keeps the sign of v: -75 over 300 stays -75, and adding the period gives 225.
    float r = std::fmod(v, period);
    if (r < 0.0f)
        r += period;
    // Adding the period to a tiny negative remainder can round up to the period itself, which lies
    // outside the range.
    return r >= period ? 0.0f : r;
}
}

WorldTimer::WorldTimer() = default;

// Takes no lock, because its callers already hold it and a std::mutex must not be locked twice by
// one thread.
float WorldTimer::safeDayLength() const {
    return usable(dayLength) ? dayLength : kDefaultDayLength;
}

float WorldTimer::safeYearLength() const {
    return usable(yearLength) ? yearLength : safeDayLength() * kDefaultDaysPerYear;
}

void WorldTimer::load(const std::wstring& path) {
    std::wstring file = path;
    if (file.empty())
        file = globals->gameConfig ? globals->gameConfig->getAssetPath(L"Data/timedata.txt") : L"Data/timedata.txt";
    DataFile data;
    if (!data.load(file) || !data.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse timedata.txt!");
        return;
    }
    DataBlock* block = data.root->name == L"TimeData" ? data.root.get() : data.root->findChild(L"TimeData");
    if (!block)
        return;
    block->numberCallback = [this](const std::wstring& key, double value) { onNumber(key, value); };
    block->process();
    // A day of zero or negative length would stop every wrap of the clock.
    if (!usable(secondsPerDay))
        secondsPerDay = kDefaultDayLength;
    if (!usable(daysPerYear))
        daysPerYear = kDefaultDaysPerYear;
    if (!std::isfinite(defaultTime))
        defaultTime = 175.0f / 300.0f;
    // The file is read outside the lock; only the copy into the running clock is guarded.
    std::lock_guard<std::mutex> guard(lock);
    dayLength = secondsPerDay;
    // With the defaults 300 * 175 / 300 gives 175 seconds, which getTime reports as 800.
    secondsIntoDay = wrapInto(secondsPerDay * defaultTime, dayLength);
    yearLength = secondsPerDay * daysPerYear;
    if (!usable(yearLength))
        yearLength = dayLength * kDefaultDaysPerYear;
}

void WorldTimer::onNumber(const std::wstring& key, double value) {
    static const KeyRow<WorldTimer, float> clock[] = {
        {L"defaultTime", &WorldTimer::defaultTime},
        {L"secondsPerDay", &WorldTimer::secondsPerDay},
        {L"daysPerYear", &WorldTimer::daysPerYear},
    };
    assignByKey(*this, clock, key, value);
}

void WorldTimer::setClock(double clock) {
    if (std::isfinite(clock))
        setTime(float(std::fmod(std::max(0.0, clock), 2400.0)));
}

void WorldTimer::setRate(double rate) {
    if (std::isfinite(rate))
        speed = normalSpeed = float(rate);
}

void WorldTimer::setTime(float clock) {
    if (!std::isfinite(clock))
        return;
    if (clock > 24000.0f)
        clock = 0.0f;
    std::lock_guard<std::mutex> guard(lock);
    const float day = safeDayLength();
    dayLength = day;
    // Clock 0 lies a quarter day in: with a 300 second day 1200 gives 150 + 75 = 225 seconds, and
    // 2400 gives 375, wrapped to 75.
    const float s = day * clock / 2400.0f + day * 0.25f;
    secondsIntoYear = s;
    // A value equal to the day's length stays (clock 1800).
    secondsIntoDay = (s > day || s < 0.0f) ? wrapInto(s, day) : s;
    if (secondsIntoYear < 0.0f)
        secondsIntoYear = secondsIntoDay;
}

float WorldTimer::getTime() const {
    std::lock_guard<std::mutex> guard(lock);
    const float day = safeDayLength();
    // Undoes setTime: 225 - 75 = 150 seconds gives 1200, while 30 gives -45, moved up to 255 and
    // so 2040.
    float b = secondsIntoDay - day * 0.25f;
    if (b < 0.0f)
        b += day;
    return 2400.0f / day * b;
}

float WorldTimer::getSecondsIntoDay() const {
    std::lock_guard<std::mutex> guard(lock);
    return secondsIntoDay;
}

void WorldTimer::advance(double dt) {
    const float a = float(dt) * speed;
    if (!std::isfinite(a))
        return;
    std::lock_guard<std::mutex> guard(lock);
    const float day = safeDayLength();
    const float year = safeYearLength();
    // A negative speed runs both clocks backwards; the wraps below catch a value that falls under
    // zero.
    secondsIntoDay += a;
    secondsIntoYear += a;
    if (secondsIntoDay >= day)
        secondsIntoDay -= day;
    if (secondsIntoYear >= year)
        secondsIntoYear -= year;
    // A stall longer than a day must not leave the clock past its end.
    if (secondsIntoDay >= day || secondsIntoDay < 0.0f)
        secondsIntoDay = wrapInto(secondsIntoDay, day);
    if (secondsIntoYear >= year || secondsIntoYear < 0.0f)
        secondsIntoYear = wrapInto(secondsIntoYear, year);
}

void WorldTimer::togglePause(bool pressed) {
    if (!pressed)
        return;
    speed = speed == 0.0f ? normalSpeed : 0.0f;
}
