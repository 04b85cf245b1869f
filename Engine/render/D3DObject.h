#pragma once

struct D3DGlobals;

// Second base of every class that owns graphics-device objects.
class D3DObject {
public:
    D3DObject();
    virtual ~D3DObject();

protected:
    D3DGlobals* d3dGlobals;
};
