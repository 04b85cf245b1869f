#pragma once
#include <string>

namespace Pallidor::Server {

// The server's day and year clock. Values run 0..2400 per day; 0 lies a
// quarter of a day after the start of the day's seconds.
class ServerClock {
public:
    ServerClock();

    // Reads block "TimeData" of a time file. False when it does not parse;
    // the current values then stand.
    bool loadTimeFile(const std::wstring& path);

    float getTime() const;
    // Values outside 0..2400 wrap; non-finite values are ignored.
    void setTime(float value);
    void advance(double dt);

    float daySeconds = 175.0f;
    float secondsPerDay = 300.0f;
    float yearSeconds = 175.0f;
    float secondsPerYear = 108000.0f;
    float timeScale = 1.0f;

    // As read from the file (defaults reproduce the built-in clock).
    float fileDefaultTime = 175.0f / 300.0f;
    float fileSecondsPerDay = 300.0f;
    float fileDaysPerYear = 360.0f;

private:
    void readTimeKey(const std::wstring& key, double value);
};

}
