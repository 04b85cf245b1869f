/*
 * Turns the record tree of an FBX document into scene facts. readFile() loads and parses the
 * bytes, and read() runs a SceneBuilder over the document. build() first indexes objects by id and
 * connections in both directions, then walks the models, because meshes, skins and curves look up
 * their nodes by model id. Stacks come before the meshes and node curves, since both need the
 * layer numbers. Conversion to the content's axes runs last, over the complete scene. Problems
 * inside the builder are thrown, and read() turns them into an error text and an empty scene.
 */
#include "models/FbxSceneReader.h"
#include "core/DebugOutput.h"
#include "models/FbxSceneConverter.h"
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace {
std::string objectName(const FbxElement& e) {
    const FbxValue* v = e.value(1);
    if (!v || v->kind != FbxValue::Kind::Text)
        return {};
    // The name ends at a zero byte followed by a byte of 1: "Hips\0\1Model" gives "Hips". The
    // explicit length is needed because a plain C string would stop at the zero.
    size_t sep = v->text.find(std::string("\0\1", 2));
    return sep == std::string::npos ? v->text : v->text.substr(0, sep);
}
std::string objectClass(const FbxElement& e) {
    const FbxValue* v = e.value(2);
    return v && v->kind == FbxValue::Kind::Text ? v->text : std::string();
}
// An object without a numeric id gets 0, the id that build() passes for the scene root.
int64_t objectId(const FbxElement& e) {
    const FbxValue* v = e.value(0);
    return v && v->isNumber() ? v->asInteger() : 0;
}
// Null if the child record is missing or has no values; reals() and integers() turn that into an
// empty vector.
const FbxValue* arrayOf(const FbxElement& e, const char* childName) {
    const FbxElement* c = e.child(childName);
    return c ? c->value(0) : nullptr;
}
std::vector<double> reals(const FbxElement& e, const char* childName) {
    const FbxValue* v = arrayOf(e, childName);
    return v ? v->realArray() : std::vector<double>{};
}
std::vector<int64_t> integers(const FbxElement& e, const char* childName) {
    const FbxValue* v = arrayOf(e, childName);
    return v ? v->integerArray() : std::vector<int64_t>{};
}
std::string textOf(const FbxElement& e, const char* childName) {
    const FbxElement* c = e.child(childName);
    const FbxValue* v = c ? c->value(0) : nullptr;
    return v && v->kind == FbxValue::Kind::Text ? v->text : std::string();
}
glm::dmat4 matrixOf(const FbxElement& e, const char* childName) {
    std::vector<double> m = reals(e, childName);
    glm::dmat4 out(1.0);
    // The numbers run column by column, so entries 12 to 14 are the translation. Any count but 16
    // gives the identity.
    if (m.size() == 16)
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out[c][r] = m[size_t(c * 4 + r)];
    return out;
}

// Properties70 entries: name -> values after the four leading fields.
struct Properties {
    // A property without numbers is kept with an empty vector, so callers of get() must test for
    // empty as well as for null.
    std::unordered_map<std::string, std::vector<double>> numbers;
    explicit Properties(const FbxElement& e) {
        const FbxElement* p70 = e.child("Properties70");
        if (!p70)
            return;
        for (auto& p : p70->children) {
            if (p->name != "P" || p->values.empty() || p->values[0].kind != FbxValue::Kind::Text)
                continue;
            std::vector<double> v;
            // An entry such as "Lcl Scaling", type, label, flags, 1, 2, 3 is stored as {1, 2, 3}.
            // If a name occurs twice, the later entry replaces the earlier.
            for (size_t i = 4; i < p->values.size(); ++i)
                if (p->values[i].isNumber())
                    v.push_back(p->values[i].asReal());
            numbers[p->values[0].text] = v;
        }
    }
    glm::dvec3 vec3(const std::string& name, glm::dvec3 fallback) const {
        auto it = numbers.find(name);
        if (it == numbers.end() || it->second.size() < 3)
            return fallback;
        return {it->second[0], it->second[1], it->second[2]};
    }
    // The pointer reaches into this object's map and must not outlive it.
    const std::vector<double>* get(const std::string& name) const {
        auto it = numbers.find(name);
        return it == numbers.end() ? nullptr : &it->second;
    }
};

// One connection record. The property is empty for a plain object-to-object link; otherwise it
// names what the child drives on the parent, such as "Lcl Rotation".
struct Link {
    int64_t child, parent;
    std::string property;
};

// Serves one read. It keeps references to the document and the facts, and its maps point into the
// document's records, so both must outlive it.
class SceneBuilder {
public:
    SceneBuilder(const FbxDocument& d, FbxSceneFacts& f) : doc(d), facts(f) {}

    void build() {
        const FbxElement* objects = doc.root().child("Objects");
        const FbxElement* connections = doc.root().child("Connections");
        if (!objects)
            throw std::runtime_error("no Objects section");
        // Of objects with the same id, the last one is kept.
        for (auto& o : objects->children)
            byId[objectId(*o)] = o.get();
        if (connections)
            for (auto& c : connections->children) {
                // The first value is the kind of connection, the second the child's id, the third
                // the parent's and an optional fourth the property.
                if (c->name != "C" || c->values.size() < 3)
                    continue;
                Link l{c->values[1].asInteger(), c->values[2].asInteger(), {}};
                if (c->values.size() > 3 && c->values[3].kind == FbxValue::Kind::Text)
                    l.property = c->values[3].text;
                links.push_back(l);
                // Positions are stored instead of pointers because links still grows here.
                // linkedChildren() hands out Link pointers only after this loop.
                childrenOf[l.parent].push_back(links.size() - 1);
                parentsOf[l.child].push_back(links.size() - 1);
            }
        // Id 0 stands for the scene root in the connections, and node 0 is the root the facts
        // create themselves.
        addModels(0, 0);
        // Numbers the layers that layerOf() looks up for blend shape and node curves; run later,
        // those curves would be skipped.
        readStacks();
        for (auto& o : objects->children)
            if (o->name == "Geometry" && objectClass(*o) == "Mesh")
                readMesh(*o);
        readNodeCurves();
        // Has to be the last step: it changes points, poses and curves in place, so anything read
        // afterwards would stay in the file's frame.
        FbxSceneConverter::apply(facts, readAxes(), pivots);
    }

private:
    // The file's axes and unit; a malformed set is warned about and read as the content's own.
    FbxSceneConverter::AxisSystem readAxes() const {
        FbxSceneConverter::AxisSystem axes;
        const FbxElement* settings = doc.root().child("GlobalSettings");
        if (!settings)
            return axes;
        Properties props(*settings);
        // A property that is missing, empty or not finite gives the fallback.
        auto number = [&](const char* name, double fallback) {
            const std::vector<double>* v = props.get(name);
            return v && !v->empty() && std::isfinite((*v)[0]) ? (*v)[0] : fallback;
        };
        // Values outside 0 to 2 become -1, which FbxSceneConverter::basis() rejects, so a bad axis
        // ends in the warning below.
        auto axis = [&](const char* name, int fallback) {
            double v = number(name, fallback);
            return v >= 0.0 && v <= 2.0 ? int(v) : -1;
        };
        auto sign = [&](const char* name) { return number(name, 1.0) < 0.0 ? -1 : 1; };
        axes.up = axis("UpAxis", 1);
        axes.upSign = sign("UpAxisSign");
        axes.front = axis("FrontAxis", 2);
        axes.frontSign = sign("FrontAxisSign");
        axes.coord = axis("CoordAxis", 0);
        axes.coordSign = sign("CoordAxisSign");
        glm::dmat3 basis;
        // The matrix is only a test here; apply() computes its own from the axes returned.
        if (!FbxSceneConverter::basis(axes, basis)) {
            warn("The file's axis settings are not three distinct axes; its axes are taken as they stand.");
            axes = FbxSceneConverter::AxisSystem();
        }
        // Judged apart from the axes, so a good unit is kept even when the axes were reset. A
        // factor of 100, for metres, turns a point at 1 into one at 100.
        double unit = number("UnitScaleFactor", 1.0);
        if (!(unit >= 1e-6 && unit <= 1e6)) {
            warn("The file's unit scale is out of range; one unit per centimetre is taken.");
            unit = 1.0;
        }
        axes.unitScale = unit;
        return axes;
    }
    static void warn(const char* text) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelContent, ePriorityWarning, "%s\n", text);
    }
    static FbxSceneConverter::PivotSet readPivots(const Properties& props) {
        FbxSceneConverter::PivotSet p;
        glm::dvec3 zero(0.0);
        p.rotationOffset = props.vec3("RotationOffset", zero);
        p.rotationPivot = props.vec3("RotationPivot", zero);
        p.scalingOffset = props.vec3("ScalingOffset", zero);
        p.scalingPivot = props.vec3("ScalingPivot", zero);
        // Pre- and post-rotation count only while rotation is marked active.
        const std::vector<double>* active = props.get("RotationActive");
        // A missing flag counts as inactive, which leaves both rotations at zero.
        if (active && !active->empty() && (*active)[0] != 0.0) {
            p.preRotation = props.vec3("PreRotation", zero);
            p.postRotation = props.vec3("PostRotation", zero);
        }
        const std::vector<double>* order = props.get("RotationOrder");
        // An order outside 0 to 5 keeps the default XYZ.
        if (order && !order->empty() && (*order)[0] >= 0.0 && (*order)[0] <= 5.0)
            p.rotationOrder = int((*order)[0]);
        return p;
    }

    // Null for an unknown id and for a record of another kind, which lets the callers filter mixed
    // links by kind.
    const FbxElement* object(int64_t id, const char* kind) const {
        auto it = byId.find(id);
        return it != byId.end() && it->second->name == kind ? it->second : nullptr;
    }
    // Objects of a kind linked below an object (as children), in link order.
    std::vector<std::pair<const FbxElement*, const Link*>> linkedChildren(int64_t parent, const char* kind) const {
        // The Link pointer comes along because callers need its property to tell, for example, the
        // X curve from the Y curve.
        std::vector<std::pair<const FbxElement*, const Link*>> out;
        auto it = childrenOf.find(parent);
        if (it != childrenOf.end())
            for (size_t l : it->second)
                if (const FbxElement* e = object(links[l].child, kind))
                    out.push_back({e, &links[l]});
        return out;
    }
    // The same lookup upwards, from a child to the objects it is linked to.
    std::vector<const FbxElement*> linkedParents(int64_t child, const char* kind) const {
        std::vector<const FbxElement*> out;
        auto it = parentsOf.find(child);
        if (it != parentsOf.end())
            for (size_t l : it->second)
                if (const FbxElement* e = object(links[l].parent, kind))
                    out.push_back(e);
        return out;
    }

    void addModels(int64_t parentId, int32_t parentNode, size_t depth = 0) {
        // The importer walks trees up to this depth; deeper ones are refused here.
        if (depth > 256)
            throw std::runtime_error("nodes nest too deep");
        // Works depth first: a node is added and filled before its children, so addNode() finds
        // the parent in place.
        for (auto [model, link] : linkedChildren(parentId, "Model")) {
            // A link with a property ties one model to a setting of another and does not make it a
            // child node.
            if (!link->property.empty())
                continue;
            int64_t id = objectId(*model);
            // The id is marked before the descent, so a model that is its own ancestor ends the
            // recursion here.
            if (!seenModels.insert(id).second)
                continue;  // a model linked twice (or a loop) is read once
            if (facts.nodes.size() > 100000)
                throw std::runtime_error("too many nodes");
            std::string cls = objectClass(*model);
            FbxSceneFacts::Attribute attribute = FbxSceneFacts::kNone;
            if (cls == "Mesh")
                attribute = FbxSceneFacts::kMesh;
            else if (cls == "LimbNode" || cls == "Root" || cls == "Limb")
                attribute = FbxSceneFacts::kSkeleton;
            int32_t node = facts.addNode(objectName(*model), parentNode, attribute);
            // Meshes, clusters and node curves find their node through this map, so a model that
            // was not reached from the root has none.
            nodeOfModel[id] = node;
            Properties props(*model);
            // This reference breaks as soon as the recursion below adds a node, so all fields are
            // written before that call.
            FbxSceneFacts::Node& n = facts.nodes[size_t(node)];
            n.translation = props.vec3("Lcl Translation", glm::dvec3(0.0));
            n.rotation = props.vec3("Lcl Rotation", glm::dvec3(0.0));
            n.scaling = props.vec3("Lcl Scaling", glm::dvec3(1.0));
            // Keeps pivots in step with facts.nodes; entries without a model, such as the root's,
            // stay trivial.
            if (pivots.size() <= size_t(node))
                pivots.resize(size_t(node) + 1);
            pivots[size_t(node)] = readPivots(props);
            if (const std::vector<double>* v = props.get("Visibility")) {
                // A Visibility property without a number marks the node invalid, and isVisible()
                // then treats it as hidden.
                n.visibilityValid = !v->empty();
                n.visibility = v->empty() ? 0.0 : (*v)[0];
            }
            addModels(id, node, depth + 1);
        }
    }

    void readStacks() {
        const FbxElement* objects = doc.root().child("Objects");
        for (auto& o : objects->children) {
            if (o->name != "AnimationStack")
                continue;
            FbxSceneFacts::Stack stack;
            stack.name = objectName(*o);
            for (auto [layer, link] : linkedChildren(objectId(*o), "AnimationLayer")) {
                // Numbers run on across stacks: with two layers in the first stack and one in the
                // second, the second stack holds layer 2.
                layerOfObject[objectId(*layer)] = int32_t(facts.layers.size());
                stack.layers.push_back(int32_t(facts.layers.size()));
                facts.layers.push_back({objectName(*layer)});
            }
            facts.stacks.push_back(std::move(stack));
        }
    }

    // The curve of a curve node's channel ("d|X" etc.), added to the facts.
    int32_t curveOf(const FbxElement& curveNode, const std::string& channel) {
        // Takes the first curve linked under the channel's name. A call that finds one adds a new
        // Curve, so slots do not share curves.
        for (auto [curve, link] : linkedChildren(objectId(curveNode), "AnimationCurve")) {
            if (link->property != channel)
                continue;
            FbxSceneFacts::Curve c;
            // Key times are whole ticks in the file and seconds in the facts.
            for (int64_t t : integers(*curve, "KeyTime"))
                c.times.push_back(double(t) / FbxSceneReader::kTicksPerSecond);
            for (double v : reals(*curve, "KeyValueFloat"))
                c.values.push_back(float(v));
            // Times and values are paired by position, so a mismatch ends the whole read.
            if (c.values.size() != c.times.size())
                throw std::runtime_error("curve key times and values differ in number");
            facts.curves.push_back(std::move(c));
            return int32_t(facts.curves.size() - 1);
        }
        return -1;
    }
    // The layer a curve node belongs to, or -1.
    int32_t layerOf(const FbxElement& curveNode) const {
        // Layers get a number only through a stack, so a curve node whose layers hang under no
        // stack gives -1 and is skipped.
        for (const FbxElement* layer : linkedParents(objectId(curveNode), "AnimationLayer")) {
            auto it = layerOfObject.find(objectId(*layer));
            if (it != layerOfObject.end())
                return it->second;
        }
        return -1;
    }

    void readNodeCurves() {
        // The map is ordered by model id, which gives the curves the same numbers on each read of
        // a file.
        for (auto& [modelId, node] : nodeOfModel) {
            for (auto [curveNode, link] : linkedChildren(modelId, "AnimationCurveNode")) {
                int32_t layer = layerOf(*curveNode);
                if (layer < 0)
                    continue;
                // Gives the X slot of the group, with Y and Z following: "Lcl Scaling" starts at
                // 6, so its "d|Y" curve goes to slot 7. Other properties are skipped.
                int base = link->property == "Lcl Rotation"      ? FbxSceneFacts::kRotX
                           : link->property == "Lcl Translation" ? FbxSceneFacts::kPosX
                           : link->property == "Lcl Scaling"     ? FbxSceneFacts::kScaleX
                                                                 : -1;
                if (base < 0)
                    continue;
                const char* axes[3] = {"d|X", "d|Y", "d|Z"};
                // A channel without a curve stores -1, so the slot falls back to the node's own
                // value when it is rebaked.
                for (int a = 0; a < 3; ++a)
                    facts.nodes[size_t(node)].slots(size_t(layer))[size_t(base + a)] = curveOf(*curveNode, axes[a]);
            }
        }
    }

    void readMesh(const FbxElement& g) {
        FbxSceneFacts::Mesh mesh;
        int64_t id = objectId(g);
        // The first linked model that became a node owns the mesh. Without one the mesh is still
        // stored, with node -1.
        for (const FbxElement* model : linkedParents(id, "Model")) {
            auto it = nodeOfModel.find(objectId(*model));
            if (it != nodeOfModel.end()) {
                mesh.node = it->second;
                break;
            }
        }
        std::vector<double> v = reals(g, "Vertices");
        if (v.size() % 3)
            throw std::runtime_error("control points are not triples");
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            mesh.controlPoints.push_back({v[i], v[i + 1], v[i + 2]});
        std::vector<int64_t> polygon = integers(g, "PolygonVertexIndex");

        // Layer element 0 of each kind.
        const FbxElement* normals = g.child("LayerElementNormal");
        const FbxElement* uvs = g.child("LayerElementUV");
        const FbxElement* materials = g.child("LayerElementMaterial");
        std::vector<double> normalData, uvData;
        std::vector<int64_t> normalIndex, uvIndex, materialIndex;
        std::string normalMapping, normalReference, uvMapping, uvReference;
        if (normals) {
            normalData = reals(*normals, "Normals");
            normalIndex = integers(*normals, "NormalsIndex");
            normalMapping = textOf(*normals, "MappingInformationType");
            normalReference = textOf(*normals, "ReferenceInformationType");
        }
        if (uvs) {
            uvData = reals(*uvs, "UV");
            uvIndex = integers(*uvs, "UVIndex");
            uvMapping = textOf(*uvs, "MappingInformationType");
            uvReference = textOf(*uvs, "ReferenceInformationType");
            // UVs are stored as listed, in pairs; a single number left at the end is dropped.
            for (size_t i = 0; i + 1 < uvData.size(); i += 2)
                mesh.uvs.push_back({uvData[i], uvData[i + 1]});
        }
        if (materials) {
            // With other mappings each triangle keeps material 0.
            mesh.materialByPolygon = textOf(*materials, "MappingInformationType") == "ByPolygon";
            materialIndex = integers(*materials, "Materials");
        }
        // Corner UV indices are filled only for this combination; with others they stay -1 even
        // though the UVs were read.
        bool indexedUv = uvMapping == "ByPolygonVertex" && uvReference == "IndexToDirect";

        // Finds the normal of one corner; pv is its position in PolygonVertexIndex and cp its
        // control point. Without a usable entry it returns zero, so cornerNormals keeps one entry
        // per corner.
        auto normalAt = [&](size_t pv, int64_t cp) -> glm::dvec3 {
            size_t k;
            if (normalMapping == "ByPolygonVertex")
                k = pv;
            else if (normalMapping == "ByVertice" || normalMapping == "ByControlPoint")
                k = size_t(cp);
            else
                return glm::dvec3(0.0);
            // Here the position leads to an index first: with NormalsIndex {2, 0}, corner 0 uses
            // normal 2, which is numbers 6 to 8.
            if (normalReference == "IndexToDirect") {
                if (k >= normalIndex.size() || normalIndex[k] < 0)
                    return glm::dvec3(0.0);
                k = size_t(normalIndex[k]);
            }
            if (k * 3 + 2 >= normalData.size())
                return glm::dvec3(0.0);
            return {normalData[k * 3], normalData[k * 3 + 1], normalData[k * 3 + 2]};
        };

        // Polygons end at a negative (bit-inverted) index; fans of three.
        std::vector<size_t> corners;
        size_t polygonNumber = 0;
        // The indices 0, 1, 2, -4 form a quad, as ~(-4) = 3, and give the triangles 0, 1, 2 and 0,
        // 2, 3. Corners are kept as positions in the list, because normals and UVs may be stored
        // per position.
        for (size_t pv = 0; pv < polygon.size(); ++pv) {
            corners.push_back(pv);
            if (polygon[pv] >= 0)
                continue;
            int32_t material = 0;
            // Materials are listed per source polygon, so all triangles of a fan repeat the same
            // one.
            if (mesh.materialByPolygon && polygonNumber < materialIndex.size())
                material = int32_t(materialIndex[polygonNumber]);
            // With fewer than three corners this loop adds nothing, but the polygon is still
            // counted below.
            for (size_t k = 1; k + 1 < corners.size(); ++k) {
                for (size_t c : {corners[0], corners[k], corners[k + 1]}) {
                    int64_t cp = polygon[c] < 0 ? ~polygon[c] : polygon[c];
                    // Undoing the inversion leaves no negative value, so the upper bound is the
                    // only one to test.
                    if (cp >= int64_t(mesh.controlPoints.size()))
                        throw std::runtime_error("polygon names a control point past the list");
                    mesh.polygonVertices.push_back(int32_t(cp));
                    mesh.cornerNormals.push_back(normalAt(c, cp));
                    int32_t uv = -1;
                    if (indexedUv && c < uvIndex.size())
                        uv = int32_t(uvIndex[c]);
                    mesh.cornerUvIndices.push_back(uv);
                }
                mesh.polygonMaterials.push_back(material);
            }
            corners.clear();
            // Counts polygons of the file, not triangles; otherwise the material lookup would
            // drift after the first quad.
            ++polygonNumber;
        }

        // Deformers hang below the geometry in levels: a skin holds clusters, each linked to its
        // bone's model, and a blend shape holds channels, each linked to its target shapes.
        for (auto [skin, link] : linkedChildren(id, "Deformer")) {
            std::string cls = objectClass(*skin);
            if (cls == "Skin") {
                std::vector<FbxSceneFacts::Cluster> clusters;
                for (auto [cluster, l2] : linkedChildren(objectId(*skin), "Deformer")) {
                    FbxSceneFacts::Cluster c;
                    for (auto [model, l3] : linkedChildren(objectId(*cluster), "Model")) {
                        auto it = nodeOfModel.find(objectId(*model));
                        // If several models are linked, the last one known counts; with none,
                        // linkNode stays -1.
                        if (it != nodeOfModel.end())
                            c.linkNode = it->second;
                    }
                    for (int64_t i : integers(*cluster, "Indexes"))
                        c.indices.push_back(int32_t(i));
                    c.weights = reals(*cluster, "Weights");
                    // Weight i belongs to index i, so unequal lists end the read.
                    if (c.weights.size() != c.indices.size())
                        throw std::runtime_error("cluster indices and weights differ in number");
                    // Either matrix becomes the identity if the cluster lacks it. Both are still
                    // in the file's axes until build() converts them.
                    c.transform = matrixOf(*cluster, "Transform");
                    c.transformLink = matrixOf(*cluster, "TransformLink");
                    clusters.push_back(std::move(c));
                }
                mesh.skins.push_back(std::move(clusters));
            } else if (cls == "BlendShape") {
                std::vector<FbxSceneFacts::BlendChannel> channels;
                for (auto [channel, l2] : linkedChildren(objectId(*skin), "Deformer")) {
                    FbxSceneFacts::BlendChannel c;
                    for (auto [shape, l3] : linkedChildren(objectId(*channel), "Geometry"))
                        c.targetNames.push_back(objectName(*shape));
                    c.fullWeights = reals(*channel, "FullWeights");
                    // Leaves one weight per target: two targets with FullWeights {50} get {50,
                    // 100}, and surplus weights are cut off.
                    c.fullWeights.resize(c.targetNames.size(), 100.0);
                    for (auto [curveNode, l3] : linkedChildren(objectId(*channel), "AnimationCurveNode")) {
                        int32_t layer = layerOf(*curveNode);
                        // Unlike a node's three-axis groups, a channel has a single curve per
                        // layer, stored under the layer's scene-wide number.
                        if (layer >= 0 && l3->property == "DeformPercent")
                            c.deformCurves[size_t(layer)] = curveOf(*curveNode, "d|DeformPercent");
                    }
                    channels.push_back(std::move(c));
                }
                mesh.blendShapes.push_back(std::move(channels));
            }
        }
        // The size before the push is the number this mesh is about to get. With several
        // geometries on one node, the last one read is kept there.
        if (mesh.node >= 0)
            facts.nodes[size_t(mesh.node)].mesh = int32_t(facts.meshes.size());
        facts.meshes.push_back(std::move(mesh));
    }

    const FbxDocument& doc;
    FbxSceneFacts& facts;
    // The records belong to the document; these pointers only borrow them.
    std::unordered_map<int64_t, const FbxElement*> byId;
    std::vector<Link> links;
    // Both maps hold positions in links, keyed by the parent's and the child's id.
    std::unordered_map<int64_t, std::vector<size_t>> childrenOf, parentsOf;
    std::map<int64_t, int32_t> nodeOfModel;
    std::unordered_set<int64_t> seenModels;
    std::unordered_map<int64_t, int32_t> layerOfObject;
    std::vector<FbxSceneConverter::PivotSet> pivots;  // by node
};
}  // namespace

bool FbxSceneReader::read(const FbxDocument& document, FbxSceneFacts& facts, std::string& error) {
    // The facts are reset before and, on failure, after the build, so a failed read leaves just
    // the root node and no half-read scene.
    facts = FbxSceneFacts();
    try {
        SceneBuilder(document, facts).build();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    facts = FbxSceneFacts();
    return false;
}

// If the file cannot be opened or parsed, facts keeps its earlier contents, as read() is not
// reached. Binary mode keeps line-end translation from altering the bytes.
bool FbxSceneReader::readFile(const std::string& path, FbxSceneFacts& facts, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    FbxDocument document;
    if (!document.parse(data)) {
        error = document.error();
        return false;
    }
    return read(document, facts, error);
}
