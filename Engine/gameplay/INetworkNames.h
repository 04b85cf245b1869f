#pragma once
#include <string>

// The network client's portability map: object type ids to template names.
class INetworkNames {
public:
    virtual ~INetworkNames() = default;
    virtual std::wstring getPortabilityName(int typeId) const = 0;
};
