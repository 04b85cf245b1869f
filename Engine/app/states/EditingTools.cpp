#include "app/states/EditingTools.h"
#include <algorithm>

namespace EditingTools {

bool mayChoose(int32_t tool, Held item) {
    if (tool < eToolTerrain || tool >= eToolMax)
        return false;
    const bool placing = tool == eToolMove || tool == eToolRotate || tool == eToolScale;
    if (item == Held::Nothing)
        return !(placing || tool == eToolTerrain);
    if (item == Held::Material)
        return !placing;
    return true;
}

int32_t survivalTool(Held hand) {
    switch (hand) {
        case Held::Nothing:
            return eToolSelect;
        case Held::Material:
            return eToolTerrain;
        case Held::Other:
            return eToolMove;
    }
    return eToolSelect;
}

namespace {
// The step through the refusals: an unreachable tool leaves the tool as it was.
int32_t step(int32_t from, int32_t to, Held item) {
    return mayChoose(to, item) ? to : from;
}
}  // namespace

int32_t nextTool(int32_t t, Held item) {
    switch (item) {
        case Held::Nothing:
            if (t == eToolSelect || t == eToolInvalid)
                return eToolDelete;
            if (t == eToolDelete)
                return t;
            return step(t, t + 1, item);
        case Held::Material:
            if (t == eToolSelect)
                return eToolDelete;
            if (t == eToolDelete)
                return eToolTerrain;
            return step(t, t + 1, item);
        case Held::Other:
            if (t == eToolDelete)
                return eToolSelect;
            return step(t, t + 1, item);
    }
    return t;
}

int32_t previousTool(int32_t t, Held item) {
    switch (item) {
        case Held::Nothing:
            if (t == eToolSelect || t == eToolTerrain)
                return eToolDelete;
            if (t == eToolDelete)
                return eToolSelect;
            return step(t, t - 1, item);
        case Held::Material:
            if (t == eToolDelete)
                return eToolSelect;
            if (t == eToolTerrain)
                return eToolDelete;
            return step(t, t - 1, item);
        case Held::Other:
            if (t == eToolSelect || t == eToolTerrain)
                return eToolDelete;
            return step(t, t - 1, item);
    }
    return t;
}

double throwFactor(double mass) {
    const double m = std::clamp(mass, 0.0, 1000.0);
    return m > 100.0 ? 1.0 - (m - 100.0) / 900.0 : 1.0;
}

int32_t rollDrops(std::mt19937& random, double chance, int32_t minimum, int32_t maximum) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    int32_t count = 0;
    for (int32_t j = 0; j < maximum; ++j) {
        if (j < minimum) {
            ++count;
            continue;
        }
        if (uniform(random) <= chance)
            ++count;
    }
    return count;
}

}  // namespace EditingTools
