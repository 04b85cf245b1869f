#pragma once
#include <cstdint>
#include <string>

// The network client's portability map: object type ids to template names.
class INetworkNames {
public:
    virtual ~INetworkNames() = default;
    virtual std::wstring getPortabilityName(std::int32_t typeId) const = 0;
};
