#pragma once
#include "core/System.h"

// The object scripts reach as the global "Caldrith": its accessors return the
// engine objects EngineGlobals records, so every instance behaves the same.
class Caldrith : public System {
public:
    Caldrith() = default;
    Caldrith(const Caldrith&) = default;
    ~Caldrith() override = default;
};
