#pragma once

struct EngineGlobals;

// Base of nearly every engine object: reaches the one EngineGlobals record.
class System {
public:
    System();
    virtual ~System();
    static EngineGlobals* getGlobals();

protected:
    EngineGlobals* globals;
};
