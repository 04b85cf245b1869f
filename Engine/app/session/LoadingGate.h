#pragma once

// When a loading world may be entered: once the terrain holds its first
// cells (or reports its first load complete), a grace delay of scaled time
// passes, then the world is ready. Main thread only.
class LoadingGate {
public:
    static constexpr int kCellsRequired = 125;
    static constexpr double kGraceSeconds = 1.5;

    // A new world starts loading.
    void reset() {
        countdown = -1.0;
        ready = false;
        lastProgress = 0.0;
    }
    // One loading frame: the fraction the loading bar shows.
    double update(int cellsPlaced, bool firstLoadComplete, double dt) {
        double progress = firstLoadComplete ? 1.0 : double(cellsPlaced) / double(kCellsRequired);
        if (progress > 1.0)
            progress = 1.0;
        lastProgress = progress;
        if (ready)
            return progress;
        if (countdown < 0.0) {
            // The frame that reaches 1 starts the grace delay, nothing more.
            if (progress == 1.0)
                countdown = kGraceSeconds;
            return progress;
        }
        countdown -= dt;
        if (countdown <= 0.0) {
            ready = true;
            countdown = -1.0;
        }
        return progress;
    }
    bool isReady() const { return ready; }
    bool isCountingDown() const { return countdown >= 0.0; }
    double getProgress() const { return lastProgress; }

private:
    double countdown = -1.0;
    bool ready = false;
    double lastProgress = 0.0;
};
