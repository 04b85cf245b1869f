/*
 * Stores a start and a total value per name, both initially zero.
 */
#pragma once
#include "core/System.h"
#include <map>
#include <string>

class StopWatch : public System {
public:
    struct Entry {
        double start = 0.0;
        double total = 0.0;
    };
    std::map<std::string, Entry> entries;
};
