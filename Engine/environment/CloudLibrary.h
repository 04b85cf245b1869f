#pragma once
#include <memory>
#include <string>
#include <vector>

#include "environment/CloudKindRecord.h"
#include "environment/CloudType.h"

class CloudShape;
class DataBlock;

// The cloud types of "Sky/CloudData" (one file per type, in folders one
// level below) with the tables the cloud shaders use: the texture files
// (one slice each; 0 is the null cloud) and the kind table (0 is the null
// kind). Shapes are shared through the content manager when there is one.
class CloudLibrary {
public:
    // The GPU kind table's size: more looks than this are refused (logged).
    static constexpr size_t kMaxKinds = 128;

    CloudLibrary();
    ~CloudLibrary();
    CloudLibrary(const CloudLibrary&) = delete;
    CloudLibrary& operator=(const CloudLibrary&) = delete;

    // Starts the tables afresh. folder empty: "Sky/CloudData" through the
    // asset folders. A missing
    // folder gives no types. False when a file does not parse (logged; the
    // files read before it stay).
    bool load(const std::wstring& folder = L"");

    // Exact name; null when no type has it.
    const CloudType* findType(const std::wstring& name) const;
    const std::vector<std::unique_ptr<CloudType>>& getTypes() const { return types; }
    const std::vector<CloudKindRecord>& getKinds() const { return kinds; }
    const std::vector<std::wstring>& getTextureFiles() const { return textureFiles; }

private:
    struct Variant {
        std::wstring name;
        int32_t density = 0;
        float scale = 1.0f, rotationSpeed = 0.0f, speed = 0.0f;
        std::wstring texture;
    };
    void clear();
    void readFile(const std::wstring& path, DataBlock& block);
    CloudShape* loadShape(const std::wstring& relative);
    uint32_t textureIndexOf(const std::wstring& texture);
    uint32_t kindIndexOf(const CloudKindRecord& kind);

    std::vector<std::unique_ptr<CloudType>> types;
    std::vector<CloudKindRecord> kinds;
    std::vector<std::wstring> textureFiles;
    std::vector<Variant> variants;
    // Kept from one mesh block to the next, across files: a key a block
    // does not give keeps the value of the block read before.
    Variant parsing;
    std::vector<CloudShape*> sharedShapes;               // references on the content manager
    std::vector<std::unique_ptr<CloudShape>> ownShapes;  // without one
    bool kindsFull = false;
};
