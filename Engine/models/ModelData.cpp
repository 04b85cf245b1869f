/*
 * Loads a static model through Assimp into one vertex and one index buffer, with a submesh record
 * per drawn mesh, and builds Bullet collision shapes from specially named meshes. loadFromFile is
 * the way in and loadScene does the work in a single pass over the meshes, then computes the
 * bounds and creates the buffers. Separately, addTexture collects texture paths by type and
 * buildTextureArrays turns the collected lists into arrays.
 */
#include "models/ModelData.h"
#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cctype>
#include <glm/geometric.hpp>

namespace {
// Tangent space, triangulation, in-facing normals fixed, UVs and winding flipped.
constexpr unsigned kImportFlags = 25174025;
// Stops the build if the number and Assimp's named flags ever disagree.
static_assert(kImportFlags == (aiProcess_CalcTangentSpace | aiProcess_Triangulate | aiProcess_FixInfacingNormals |
                               aiProcess_FlipUVs | aiProcess_FlipWindingOrder));

void info(const wchar_t* format, const std::wstring& path) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, format, path.c_str());
}
}  // namespace

ModelData::ModelData() = default;
ModelData::~ModelData() {
    // The Bullet shape holds a plain pointer to the triangles, so it has to go before them.
    collisionMesh.reset();
    collisionTriangles.reset();
}

bool ModelData::shouldReload(bool& compareTime) {
    compareTime = false;
    return false;
}

// The result counts entries in submeshes, not meshes in the file, since collision and pivot meshes
// get no entry.
int ModelData::findSubmesh(const std::wstring& name) const {
    for (size_t i = 0; i < submeshes.size(); ++i)
        if (submeshes[i].name == name)
            return int(i);
    return -1;
}

int ModelData::loadFromFile(const std::string& file, bool& loadedFlag, int64_t& fileTime) {
    int result = loadScene(file);
    loadedFlag = result == 0;
    return result;
}

int ModelData::loadScene(const std::string& file) {
    path = toWide(file);
    std::string extension;
    size_t dot = file.find_last_of('.');
    size_t slash = file.find_last_of("/\\");
    // A dot inside a folder name is not an extension: "v1.2/crate" gives none, "v1.2/Crate.OBJ"
    // gives ".obj".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extension = file.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".fbx")
        return -1;  // static models are never built from FBX files

    // The importer owns the scene and frees it on return, so everything kept is copied out below.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file, kImportFlags);
    if (!scene) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelSystem, ePriorityError,
                                                          "Error loading model %s: %s\n", file.c_str(),
                                                          importer.GetErrorString());
        return -1;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        std::wstring name = toWide(mesh->mName.C_Str());
        // Collision meshes are not drawn and get no submesh. Each one starts new shapes, so with
        // several in a file the last one replaces the others.
        if (name.find(L"_coll") != std::wstring::npos) {
            collisionTriangles = std::make_unique<btTriangleMesh>(true, false);
            collisionHull = std::make_unique<btConvexHullShape>();
            collisionMesh.reset();
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                // Triangulation splits larger polygons but leaves points and lines, which have
                // fewer than three indices.
                if (face.mNumIndices != 3) {
                    info(L"Error loading model.  Face is not triangle.", path);
                    return 0;
                }
                btVector3 p[3];
                for (int c = 0; c < 3; ++c) {
                    unsigned i = face.mIndices[c];
                    if (i >= mesh->mNumVertices)
                        return 0;
                    const aiVector3D& v = mesh->mVertices[i];
                    p[c] = btVector3(v.x, v.y, v.z);
                    // The false puts off the bounding box update, which is done once after the
                    // loop instead of for each point.
                    collisionHull->addPoint(p[c], false);
                }
                collisionTriangles->addTriangle(p[0], p[1], p[2], false);
            }
            collisionHull->recalcLocalAabb();
            // The BVH is built in the constructor and needs at least one triangle; without it the
            // mesh shape stays null while the hull exists.
            if (collisionTriangles->getNumTriangles() > 0)
                collisionMesh = std::make_unique<btBvhTriangleMeshShape>(collisionTriangles.get(), true, true);
            continue;
        }
        // Skipped meshes shift the numbering: body, pivot, lid become submeshes 0 and 1.
        if (name.find(L"pivot") != std::wstring::npos || name.find(L"defaultobject") != std::wstring::npos)
            continue;

        // The limit applies to the running totals, so two meshes that would each fit can still be
        // refused together. It is tested before this mesh adds anything.
        ModelSubmesh sub;
        // 16-bit starts and counts: refuse what would wrap.
        if (vertices.size() + mesh->mNumVertices > kMaxElements ||
            indices.size() + size_t(mesh->mNumFaces) * 3 > kMaxElements) {
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelSystem, ePriorityError,
                L"Error loading model %s, more than 65535 vertices or indices; the model is refused.\n", path.c_str());
            return -1;
        }
        // Starts are taken before the mesh is appended: after a first mesh with 24 vertices and 36
        // indices, the second starts at 24 and 36.
        sub.vertexStart = uint32_t(vertices.size());
        sub.indexStart = uint32_t(indices.size());
        sub.indexCount = mesh->mNumFaces * 3;
        sub.name = name;
        if (!mesh->HasTextureCoords(0) || mesh->mNumVertices == 0) {
            info(L"Error loading model %s, missing UV texture coordinates\n", path);
            return 0;
        }
        if (!mesh->HasNormals()) {
            info(L"Error loading model %s, missing normals!\n", path);
            return 0;
        }
        if (!mesh->HasTangentsAndBitangents()) {
            info(L"Error loading model %s, missing bitans!\n", path);
            return 0;
        }
        // Summed for the attachment point. The vertex count is above zero here, so the division
        // below is defined.
        glm::vec3 sum(0.0f);
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            MODEL_VERTEX out;
            auto conv = [](const aiVector3D& a) { return glm::vec3(a.x, a.y, a.z); };
            out.position = conv(mesh->mVertices[v]);
            out.normal = conv(mesh->mNormals[v]);
            out.tangent = conv(mesh->mTangents[v]);
            out.bitangent = conv(mesh->mBitangents[v]);
            out.uv = {mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y};
            sum += out.position;
            vertices.push_back(out);
        }
        // The attachment point is the mean of the vertices: (0,0,0), (2,0,0) and (1,3,0) give
        // (1,1,0). The mesh still becomes a submesh like the others.
        if (name.find(L"_atch") != std::wstring::npos)
            sub.attachmentPoint = sum / float(mesh->mNumVertices);
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) {
                info(L"Error loading model.  Face is not triangle.", path);
                return 0;
            }
            // Indices stay relative to the mesh's own first vertex; vertexStart has to be added
            // when drawing.
            for (int c = 0; c < 3; ++c)
                indices.push_back(uint16_t(face.mIndices[c]));
        }
        submeshes.push_back(sub);
    }
    if (!vertices.empty()) {
        glm::vec3 lo = vertices[0].position, hi = lo;
        for (const MODEL_VERTEX& v : vertices)
            lo = glm::min(lo, v.position), hi = glm::max(hi, v.position);
        // Corners (-1,0,0) and (3,2,0) give center (1,1,0) and half extents (2,1,0). The radius is
        // the distance to the farthest vertex, which can be less than to the box corner.
        bounds.center = (lo + hi) * 0.5f;
        bounds.halfExtents = hi - bounds.center;
        bounds.radius = 0.0f;
        for (const MODEL_VERTEX& v : vertices)
            bounds.radius = std::max(bounds.radius, glm::length(v.position - bounds.center));
    }
    vertexBuffer.create(vertices.data(), uint32_t(vertices.size()), false);
    if (!indices.empty())
        indexBuffer.create(indices.data(), uint32_t(indices.size()), gpu::eFormatR16Uint);
    return 0;
}

int ModelData::addTexture(const std::wstring& texturePath, int type) {
    std::vector<std::wstring>* list = type == 0   ? &diffusePaths
                                      : type == 3 ? &normalPaths
                                      : type == 2 ? &glowPaths
                                                  : nullptr;
    if (!list)
        return -1;
    // The same path text is stored once and its index reused. Entries are only appended, so
    // indices already handed out stay valid.
    auto it = std::find(list->begin(), list->end(), texturePath);
    int index = int(it - list->begin());
    if (it == list->end()) {
        list->push_back(texturePath);
        texturesChanged = true;
    }
    // Glow counts from 1, leaving 0 for "no glow": the first Glow path returns 1, the first
    // Diffuse path 0.
    return type == 2 ? index + 1 : index;
}

void ModelData::buildTextureArrays() {
    // Cheap to call repeatedly, because only a path new to its list sets the flag. A rebuild
    // replaces all three arrays, even if just one list grew.
    if (!texturesChanged)
        return;
    diffuseArray = std::make_unique<TextureArray>();
    diffuseArray->create(diffusePaths, gpu::GpuFormat(72), 1);
    normalArray = std::make_unique<TextureArray>();
    normalArray->create(normalPaths, gpu::GpuFormat(28), 2);
    glowArray = std::make_unique<TextureArray>();
    glowArray->create(glowPaths, gpu::GpuFormat(71), 3);
    texturesChanged = false;
}
