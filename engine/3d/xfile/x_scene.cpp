/*
 * Turns the generic object tree read by ReadXFile into typed scene records. BuildXScene walks the
 * top-level objects and picks a builder by case-insensitive type name: BuildFrame, BuildMesh or
 * BuildAnimation, which recurse through children. Each builder reads its object's values in
 * template order through a Values cursor. Short value lists, counts larger than the values left
 * and indices past their arrays throw Fail with a labelled message. BuildXScene is the one place
 * that catches it, and on failure it returns false with the scene left empty. Mesh children are
 * read after the mesh's own positions, so their vertex indices can be checked against those
 * positions.
 */
#include "3d/xfile/x_scene.h"

#include <cctype>
#include <cstdint>

namespace kav::x {
namespace {

// Thrown by the builders below and caught only in BuildXScene, so a failure deep in the recursion
// unwinds straight out with its message.
struct Fail {
    std::string message;
};

// Compares type names ignoring ASCII case, so "mesh" matches "Mesh"; the unsigned char cast keeps
// tolower defined for bytes above 127.
bool Is(const XObject& o, std::string_view type) {
    if (o.type.size() != type.size()) return false;
    for (size_t i = 0; i < type.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(o.type[i])) != std::tolower(static_cast<unsigned char>(type[i])))
            return false;
    return true;
}

std::string Label(const XObject& o) {
    return (o.name.empty() ? o.type : o.type + " '" + o.name + "'") + (o.whereIsLine ? " at line " : " at byte ") +
           std::to_string(o.where);
}

// Reads an object's values in the order of the standard template, refusing to run past them (a
// file may redeclare a standard template with other members).
class Values {
public:
    // Holds a reference, so the object must outlive the reader.
    explicit Values(const XObject& o) : o_(o) {}
    uint32_t Int() {
        // Short throws, so the index below is never read past the end.
        if (i_ >= o_.integers.size()) Short();
        return o_.integers[i_++];
    }
    float Float() {
        if (f_ >= o_.floats.size()) Short();
        return float(o_.floats[f_++]);
    }
    std::string String() {
        if (s_ >= o_.strings.size()) Short();
        return o_.strings[s_++];
    }
    // A count of items of `ints` integers and `floats` floats each, checked against what is left.
    uint32_t Count(size_t ints, size_t floats, const char* what) {
        uint32_t n = Int();
        // Dividing what remains instead of multiplying n keeps a huge count from overflowing. With
        // 10 integers left and ints = 1, n = 11 is refused; a vertex-colour count of 3 needs 3
        // integers and 12 floats left. A zero per-item size skips that check.
        if ((ints && n > (o_.integers.size() - i_) / ints) || (floats && n > (o_.floats.size() - f_) / floats))
            throw Fail{Label(o_) + ": " + what + " " + std::to_string(n) + " is more than the object holds"};
        return n;
    }
    math::Vec3 Vec3() {
        math::Vec3 v;
        v.x = Float();
        v.y = Float();
        v.z = Float();
        return v;
    }
    math::Matrix Matrix() {
        math::Matrix m;
        // Fills the 16 elements row by row in the order stored.
        for (auto& row : m.m)
            for (float& e : row) e = Float();
        return m;
    }
    XFaceList Faces(const char* what) {
        XFaceList list;
        // Each face needs at least its corner count, so n is checked against one integer per face;
        // each corner count is then checked against what is left before its indices are read.
        uint32_t n = Count(1, 0, what);
        list.counts.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t corners = Count(1, 0, "face corner count");
            list.counts.push_back(corners);
            for (uint32_t k = 0; k < corners; ++k) list.indices.push_back(Int());
        }
        return list;
    }

private:
    [[noreturn]] void Short() const {
        throw Fail{Label(o_) + ": fewer values than its template should hold"};
    }
    const XObject& o_;
    // Three independent cursors, one per value kind, so integers, floats and strings are each
    // consumed in their own order however they interleave in the file.
    size_t i_ = 0, f_ = 0, s_ = 0;
};

// Refuses any stored index at or above limit; with 8 positions, index 8 fails while 7 passes.
void CheckIndices(const XObject& o, const XFaceList& faces, size_t limit, const char* what) {
    for (size_t k = 0; k < faces.indices.size(); ++k)
        if (faces.indices[k] >= limit)
            throw Fail{Label(o) + ": " + what + " index " + std::to_string(faces.indices[k]) + " past the " +
                       std::to_string(limit) + " it indexes"};
}

// Reads the Material values in order: four face-colour floats, power, then specular and emissive
// colours; only the first string of a TextureFilename child is kept.
XMaterial BuildMaterial(const XObject& o) {
    XMaterial m;
    m.name = o.name;
    Values v(o);
    // A braced list evaluates its elements left to right, so the four reads land as r, g, b, a.
    m.faceColor = {v.Float(), v.Float(), v.Float(), v.Float()};
    m.power = v.Float();
    m.specularColor = v.Vec3();
    m.emissiveColor = v.Vec3();
    if (const XObject* tex = o.Child("TextureFilename"); tex && !tex->strings.empty())
        m.textureFileName = tex->strings[0];
    return m;
}

// Fills the mesh from one child chosen by type, ignoring unrecognised types; the vertex checks
// depend on positions already being filled, as BuildMesh does.
void BuildMeshChild(XMesh& mesh, const XObject& c) {
    Values v(c);
    if (Is(c, "MeshNormals")) {
        mesh.hasNormals = true;
        // Three floats per normal must remain.
        uint32_t n = v.Count(0, 3, "nNormals");
        mesh.normals.reserve(n);
        for (uint32_t i = 0; i < n; ++i) mesh.normals.push_back(v.Vec3());
        mesh.normalFaces = v.Faces("nFaceNormals");
        CheckIndices(c, mesh.normalFaces, mesh.normals.size(), "normal");
    } else if (Is(c, "MeshTextureCoords")) {
        uint32_t n = v.Count(0, 2, "nTextureCoords");
        mesh.texCoords.reserve(n);
        for (uint32_t i = 0; i < n; ++i) mesh.texCoords.push_back({v.Float(), v.Float()});
    } else if (Is(c, "MeshVertexColors")) {
        // Each colour takes one integer and four floats.
        uint32_t n = v.Count(1, 4, "nVertexColors");
        for (uint32_t i = 0; i < n; ++i) {
            XMesh::VertexColor vc;
            vc.vertex = v.Int();
            vc.color = {v.Float(), v.Float(), v.Float(), v.Float()};
            if (vc.vertex >= mesh.positions.size())
                throw Fail{Label(c) + ": colour for vertex " + std::to_string(vc.vertex) + " of " +
                           std::to_string(mesh.positions.size())};
            mesh.vertexColors.push_back(vc);
        }
    } else if (Is(c, "MeshMaterialList")) {
        mesh.hasMaterialList = true;
        // Read only to move the integer cursor past it to the face indexes.
        uint32_t nMaterials = v.Int();
        uint32_t n = v.Count(1, 0, "nFaceIndexes");
        mesh.faceMaterials.reserve(n);
        for (uint32_t i = 0; i < n; ++i) mesh.faceMaterials.push_back(v.Int());
        // Materials come from Material children, inline or referenced, in child order, which is
        // the order face indexes refer to.
        for (const XChild& m : c.children)
            if (m.target && Is(*m.target, "Material")) mesh.materials.push_back(BuildMaterial(*m.target));
        (void)nMaterials;   // kept as the children say; a short list is refused below
        // Checked after every material is collected, since a face may name any of them.
        for (uint32_t f : mesh.faceMaterials)
            if (f >= mesh.materials.size())
                throw Fail{Label(c) + ": face material " + std::to_string(f) + " past the " +
                           std::to_string(mesh.materials.size()) + " materials"};
    } else if (Is(c, "XSkinMeshHeader")) {
        mesh.hasSkinHeader = true;
        mesh.skinHeader.maxSkinWeightsPerVertex = uint16_t(v.Int());
        mesh.skinHeader.maxSkinWeightsPerFace = uint16_t(v.Int());
        mesh.skinHeader.bones = uint16_t(v.Int());
    } else if (Is(c, "SkinWeights")) {
        XSkinWeights w;
        w.transformNodeName = v.String();
        // Each weight needs one index integer and one float.
        uint32_t n = v.Count(1, 1, "nWeights");
        w.vertexIndices.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            w.vertexIndices.push_back(v.Int());
            if (w.vertexIndices.back() >= mesh.positions.size())
                throw Fail{Label(c) + ": weight for vertex " + std::to_string(w.vertexIndices.back()) + " of " +
                           std::to_string(mesh.positions.size())};
        }
        w.weights.reserve(n);
        // Weights follow all the indices in the template, so they are read in a second pass.
        for (uint32_t i = 0; i < n; ++i) w.weights.push_back(v.Float());
        w.matrixOffset = v.Matrix();
        mesh.skinWeights.push_back(std::move(w));
    } else if (Is(c, "VertexDuplicationIndices")) {
        // The count is read first, then nOriginalVertices, then the indices, matching the template
        // order.
        uint32_t n = v.Count(1, 0, "nIndices");
        mesh.originalVertices = v.Int();
        mesh.duplicationIndices.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            mesh.duplicationIndices.push_back(v.Int());
            if (mesh.duplicationIndices.back() >= mesh.positions.size())
                throw Fail{Label(c) + ": duplicate of vertex " + std::to_string(mesh.duplicationIndices.back()) +
                           " of " + std::to_string(mesh.positions.size())};
        }
    }
}

// Positions and faces come first; children follow, so their vertex checks see every position.
XMesh BuildMesh(const XObject& o) {
    XMesh mesh;
    mesh.name = o.name;
    Values v(o);
    uint32_t n = v.Count(0, 3, "nVertices");
    mesh.positions.reserve(n);
    for (uint32_t i = 0; i < n; ++i) mesh.positions.push_back(v.Vec3());
    mesh.faces = v.Faces("nFaces");
    CheckIndices(o, mesh.faces, mesh.positions.size(), "vertex");
    // Referenced children are built too, since only c.target is required.
    for (const XChild& c : o.children)
        if (c.target) BuildMeshChild(mesh, *c.target);
    return mesh;
}

// Recurses into inline child frames; a later FrameTransformMatrix replaces an earlier one.
XFrame BuildFrame(const XObject& o) {
    XFrame frame;
    frame.name = o.name;
    for (const XChild& c : o.children) {
        if (!c.target) continue;
        const XObject& t = *c.target;
        if (Is(t, "FrameTransformMatrix")) {
            frame.transform = Values(t).Matrix();
            frame.hasTransform = true;
        } else if (Is(t, "Frame") && c.object) {   // a referenced frame is not copied in
            frame.children.push_back(BuildFrame(t));
        } else if (Is(t, "Mesh")) {
            // A mesh is built whether inline or referenced, so a mesh referenced from several
            // frames is built into each of them.
            frame.meshes.push_back(BuildMesh(t));
        }
    }
    return frame;
}

// Reads one AnimationKey: key type, key count, then for each key a time, a value count and the
// values; each key needs at least two integers, so Count checks n against pairs.
void BuildKeys(XAnimation& anim, const XObject& o) {
    Values v(o);
    uint32_t type = v.Int();
    uint32_t n = v.Count(2, 0, "nKeys");
    // Values each key type must hold, indexed by type: a quaternion 4, scale and position 3, both
    // matrix types 16.
    static const uint32_t kValues[] = {4, 3, 3, 16, 16};
    static const char* const kKind[] = {"rotation", "scale", "position", "matrix", "matrix"};
    // Checked before the table lookups so type stays within 0..4 for both arrays.
    if (type > 4) throw Fail{Label(o) + ": unknown key type " + std::to_string(type)};
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t time = v.Int();
        uint32_t count = v.Int();
        // A position key (type 2) must give count 3; a count of 4 fails here before any value is
        // read.
        if (count != kValues[type])
            throw Fail{Label(o) + ": key " + std::to_string(k) + " holds " + std::to_string(count) + " values, a " +
                       kKind[type] + " key takes " + std::to_string(kValues[type])};
        switch (type) {
            case 0: {
                math::Quaternion q;
                // w is read first to match the stored order.
                q.w = v.Float();
                q.x = v.Float();
                q.y = v.Float();
                q.z = v.Float();
                anim.rotationKeys.push_back({time, q});
                break;
            }
            case 1: anim.scaleKeys.push_back({time, v.Vec3()}); break;
            case 2: anim.positionKeys.push_back({time, v.Vec3()}); break;
            default: anim.matrixKeys.push_back({time, v.Matrix()}); break;
        }
    }
}

// Any referenced child sets frameName to the reference's name if given, else the target's, with
// later references overriding; an inline Frame names it only when nothing has yet.
XAnimation BuildAnimation(const XObject& o) {
    XAnimation anim;
    anim.name = o.name;
    for (const XChild& c : o.children) {
        if (!c.target) continue;
        const XObject& t = *c.target;
        if (!c.object) {
            anim.frameName = c.refName.empty() ? t.name : c.refName;
        } else if (Is(t, "AnimationKey")) {
            BuildKeys(anim, t);
        } else if (Is(t, "AnimationOptions")) {
            Values v(t);
            anim.hasOptions = true;
            anim.openClosed = v.Int();
            anim.positionQuality = v.Int();
        } else if (Is(t, "Frame") && anim.frameName.empty()) {
            anim.frameName = t.name;   // a frame written inside the animation instead of referenced
        }
    }
    return anim;
}

}  // namespace

// Fans each polygon from its first corner: a quad a, b, c, d gives (a, b, c) and (a, c, d), and
// faces under three corners give none; at advances through indices by each face's count.
std::vector<XTriangle> XMesh::Triangles() const {
    std::vector<XTriangle> tris;
    size_t at = 0;
    for (uint32_t f = 0; f < faces.counts.size(); ++f) {
        uint32_t n = faces.counts[f];
        for (uint32_t k = 1; k + 1 < n; ++k)
            tris.push_back({{faces.indices[at], faces.indices[at + k], faces.indices[at + k + 1]}, f});
        at += n;
    }
    return tris;
}

// The last Mesh object at or under `o` in file order (depth-first, children in order; a
// reference is not a mesh found there), or `last` when there is none.
const XObject* LastMesh(const XObject& o, const XObject* last) {
    // Later finds overwrite last, so the final mesh in file order wins.
    if (Is(o, "Mesh")) last = &o;
    for (const XChild& c : o.children)
        if (c.object) last = LastMesh(*c.object, last);
    return last;
}

bool BuildXScene(const XFile& file, XScene& scene, std::string& error) {
    // Cleared first so a failure leaves an empty scene; the result is built in out and moved in
    // only on success.
    scene = XScene{};
    XScene out;
    // An index rather than a pointer, since later pushes may reallocate animationSets.
    size_t looseSet = SIZE_MAX;   // the set that collects animations written outside any set
    try {
        for (const auto& o : file.objects) {
            if (Is(*o, "Frame")) {
                out.frames.push_back(BuildFrame(*o));
            } else if (Is(*o, "Mesh")) {
                out.meshes.push_back(BuildMesh(*o));
            } else if (Is(*o, "AnimationSet")) {
                XAnimationSet set;
                set.name = o->name;
                for (const XChild& c : o->children)
                    if (c.target && Is(*c.target, "Animation")) set.animations.push_back(BuildAnimation(*c.target));
                out.animationSets.push_back(std::move(set));
            } else if (Is(*o, "Animation")) {
                // An animation outside any set joins an unnamed one.
                if (looseSet == SIZE_MAX) {
                    looseSet = out.animationSets.size();
                    out.animationSets.emplace_back();
                }
                out.animationSets[looseSet].animations.push_back(BuildAnimation(*o));
            } else if (Is(*o, "AnimTicksPerSecond")) {
                // A later AnimTicksPerSecond overwrites an earlier one.
                out.ticksPerSecond = Values(*o).Int();
            }
        }
        const XObject* last = nullptr;
        // A separate pass over all objects; the found mesh is built again even if it is already
        // held in frames or meshes.
        for (const auto& o : file.objects) last = LastMesh(*o, last);
        if (last) out.lastMesh = BuildMesh(*last);
    } catch (const Fail& f) {
        error = f.message;
        return false;
    }
    scene = std::move(out);
    return true;
}

bool LoadXScene(std::string_view data, XScene& scene, std::string& error) {
    XFile file;
    // Short-circuits: BuildXScene runs only after a successful read, and error holds the message
    // of whichever step failed.
    return ReadXFile(data, file, error) && BuildXScene(file, scene, error);
}

}  // namespace kav::x
