#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One named block of a data file: raw content lines and child blocks. The
// owner binds callbacks and calls process(); children are not descended into.
class DataBlock {
public:
    using LineCallback = std::function<void(const std::wstring& line)>;
    using StringCallback = std::function<void(const std::wstring& key, const std::wstring& value)>;
    using NumberCallback = std::function<void(const std::wstring& key, double value)>;
    using Vec3Callback = std::function<void(const std::wstring& key, float x, float y, float z)>;
    using Vec4Callback = std::function<void(const std::wstring& key, float x, float y, float z, float w)>;

    explicit DataBlock(std::wstring name = L"") : name(std::move(name)) {}
    DataBlock(const DataBlock&) = delete;
    DataBlock& operator=(const DataBlock&) = delete;

    // First child whose name equals the given one exactly, or null.
    DataBlock* findChild(const std::wstring& childName) const;
    void process();

    std::wstring name;
    std::vector<std::wstring> lines;
    std::vector<std::unique_ptr<DataBlock>> children;

    LineCallback lineCallback;
    StringCallback stringCallback;
    NumberCallback numberCallback;
    Vec3Callback vec3Callback;
    Vec4Callback vec4Callback;
};
