/*
 * Turns a parsed X scene into the engine's device-free mesh form. BuildMeshRoot flattens the frame
 * tree depth-first with AddFrame and pairs each frame with its meshes through CollectMeshes, which
 * walks the same order. Each mesh then becomes a part: BuildGeometry splits and fans its faces,
 * BuildMaterials copies its materials, and BuildSkin maps bone weights onto the split vertices and
 * resolves each bone to a frame by name. Frames must exist before skins are built.
 * AttachAnimations then copies key tracks onto named frames, and UpdateCombined fills the combined
 * transforms in one pass that relies on parents preceding children.
 */
#include "3d/mesh/mesh_data.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace kav::mesh {

namespace {

// Packs a 0..1 colour into ARGB bytes, alpha on top, clamping and rounding each channel: w=1,
// x=0.5, y=0, z=0 gives 0xFF800000, since 0.5*255+0.5 truncates to 128.
uint32_t PackColor(const Vec4& c) {
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(c.w) << 24 | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
}

Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    // Front faces are clockwise in the left-handed X space: this points towards the viewer.
    return math::Cross(b - a, c - a);
}

// A length at or below 1e-20 (a position no triangle touches, or face normals that cancel) falls
// back to +Y instead of dividing by nearly zero.
Vec3 SafeNormalize(const Vec3& v) {
    const float len = std::sqrt(math::Dot(v, v));
    return len > 1e-20f ? v * (1.0f / len) : Vec3{0, 1, 0};
}

// Corner normals are used only when every face has a normal face of the same size.
bool CornerNormalsUsable(const x::XMesh& mesh) {
    // Corner k of a face takes the normal index at the same offset in normalFaces.indices, so
    // every face's corner count must match.
    if (!mesh.hasNormals || mesh.normalFaces.size() != mesh.faces.size()) return false;
    for (size_t f = 0; f < mesh.faces.size(); ++f)
        if (mesh.normalFaces.counts[f] != mesh.faces.counts[f]) return false;
    return true;
}

// Negates the vector part; for a unit quaternion this is the inverse rotation.
Quaternion Conjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

}  // namespace

// Linear scan, so with duplicate names the frame earliest in depth-first order wins.
int32_t MeshRoot::FindFrame(const std::string& name) const {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].name == name) return int32_t(i);
    return -1;
}

// A single front-to-back pass reads frames[parent].combined as already updated in this call, which
// holds only because AddFrame stores each parent before its children. In row-vector order the
// local transform applies first, then the parent's.
void MeshRoot::UpdateCombined(const Matrix& world) {
    for (MeshFrame& f : frames)
        f.combined = f.local * (f.parent < 0 ? world : frames[size_t(f.parent)].combined);
}

// Resets out first, so on failure it holds partial results. Faces are walked with a running offset
// into the index list, and each n-corner face is fanned into n-2 triangles; a face with fewer than
// three corners adds none but still advances the offset.
bool BuildGeometry(const x::XMesh& mesh, MeshGeometry& out, std::string& error) {
    out = MeshGeometry{};
    const bool cornerNormals = CornerNormalsUsable(mesh);
    // Texture coordinates are indexed by position, so they are used only when there is exactly one
    // per position.
    const bool uvs = !mesh.texCoords.empty() && mesh.texCoords.size() == mesh.positions.size();
    // Positions without a vertex colour stay opaque white; colour entries whose vertex is out of
    // range are dropped.
    std::vector<uint32_t> colors(mesh.positions.size(), 0xFFFFFFFF);
    for (const auto& vc : mesh.vertexColors)
        if (vc.vertex < colors.size()) colors[vc.vertex] = PackColor(vc.color);
    out.hasNormals = true;   // computed when the data has none
    out.hasColors = !mesh.vertexColors.empty();
    out.hasTexCoords = uvs;

    // Smooth normals per position when the data gives none usable.
    std::vector<Vec3> smooth;
    if (!cornerNormals) smooth.assign(mesh.positions.size(), Vec3{});

    struct Tri {
        uint32_t v[3];
        uint32_t attribute;
    };
    std::vector<Tri> tris;
    // One drawable vertex per distinct (position, normal index) pair, numbered in order of first
    // use. Without corner normals the normal half of the key is always 0, so each position used
    // yields exactly one vertex.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> vertexOf;   // (position, normal) -> vertex
    auto vertexFor = [&](uint32_t p, uint32_t n) {
        const auto key = std::make_pair(p, cornerNormals ? n : 0u);
        // emplace leaves an existing entry untouched; fresh is true only for a new pair, whose
        // index is the next slot in out.vertices.
        auto [it, fresh] = vertexOf.emplace(key, uint32_t(out.vertices.size()));
        if (fresh) {
            MeshVertex v;
            v.position = mesh.positions[p];
            if (cornerNormals) v.normal = mesh.normals[n];
            v.color = colors[p];
            if (uvs) v.uv = mesh.texCoords[p];
            out.vertices.push_back(v);
            // sourcePosition stays parallel to vertices; smoothing and BuildSkin use it to map
            // back to X positions.
            out.sourcePosition.push_back(p);
        }
        return it->second;
    };

    size_t at = 0;
    for (uint32_t f = 0; f < mesh.faces.size(); ++f) {
        const uint32_t n = mesh.faces.counts[f];
        // A count that runs past the index list fails the whole mesh before any of its corners is
        // read.
        if (at + n > mesh.faces.indices.size()) {
            error = "mesh " + mesh.name + ": face list cut short";
            return false;
        }
        uint32_t attribute = 0;
        // Faces beyond the material list take its last entry; without a list every face is
        // material 0.
        if (mesh.hasMaterialList && !mesh.faceMaterials.empty())
            attribute = mesh.faceMaterials[std::min<size_t>(f, mesh.faceMaterials.size() - 1)];
        // Fan from corner 0: a quad a,b,c,d gives (a,b,c) then (a,c,d).
        for (uint32_t k = 1; k + 1 < n; ++k) {
            const uint32_t corner[3] = {0, k, k + 1};
            Tri t{{}, attribute};
            for (int c = 0; c < 3; ++c) {
                const uint32_t p = mesh.faces.indices[at + corner[c]];
                const uint32_t nn = cornerNormals ? mesh.normalFaces.indices[at + corner[c]] : 0;
                // Every corner index is range-checked before vertexFor reads positions or normals
                // with it.
                if (p >= mesh.positions.size() || (cornerNormals && nn >= mesh.normals.size())) {
                    error = "mesh " + mesh.name + ": face index past the vertices";
                    return false;
                }
                t.v[c] = vertexFor(p, nn);
            }
            if (!cornerNormals) {
                // The cross product is left unnormalised, so larger triangles weigh more in the
                // summed normal of each corner's position.
                const Vec3 fn = FaceNormal(out.vertices[t.v[0]].position, out.vertices[t.v[1]].position,
                                           out.vertices[t.v[2]].position);
                for (uint32_t v : t.v) smooth[out.sourcePosition[v]] += fn;
            }
            tris.push_back(t);
        }
        at += n;
    }
    // Normals are written only after all faces are summed, because a position's total is not final
    // until then.
    if (!cornerNormals)
        for (size_t v = 0; v < out.vertices.size(); ++v)
            out.vertices[v].normal = SafeNormalize(smooth[out.sourcePosition[v]]);

    // Stable, so triangles of one material keep their file order, and each material ends up as one
    // contiguous range.
    std::stable_sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) { return a.attribute < b.attribute; });
    out.indices.reserve(tris.size() * 3);
    for (size_t i = 0; i < tris.size(); ++i) {
        const Tri& t = tris[i];
        // A new range opens at the first triangle of each attribute; faceStart counts triangles,
        // not indices, and UINT32_MAX marks vertexStart as unset.
        if (out.attributes.empty() || out.attributes.back().attribute != t.attribute)
            out.attributes.push_back({t.attribute, uint32_t(i), 0, UINT32_MAX, 0});
        AttributeRange& r = out.attributes.back();
        ++r.faceCount;
        for (uint32_t v : t.v) {
            out.indices.push_back(v);
            // Keeps [vertexStart, vertexStart + vertexCount) spanning every vertex index the range
            // uses. For indices 5, 2, 7: start 5 count 1, then start 2 count 4, then end 8 gives
            // start 2 count 6.
            const uint32_t end = r.vertexStart == UINT32_MAX ? v + 1 : std::max(r.vertexStart + r.vertexCount, v + 1);
            r.vertexStart = std::min(r.vertexStart, v);
            r.vertexCount = end - r.vertexStart;
        }
    }
    return true;
}

std::vector<MeshMaterial> BuildMaterials(const x::XMesh& mesh) {
    std::vector<MeshMaterial> out;
    for (const x::XMaterial& m : mesh.materials) {
        MeshMaterial mm;
        mm.diffuse = m.faceColor;
        mm.specular = m.specularColor;
        mm.emissive = m.emissiveColor;
        mm.power = m.power;
        mm.textureFileName = m.textureFileName;
        out.push_back(mm);
    }
    // At least one material is always returned, which the callers' clamp to size() - 1 relies on.
    if (out.empty()) out.push_back(MeshMaterial{});   // white, untextured
    return out;
}

namespace {

// X skins weight positions, but one position may have been split into several drawable vertices,
// so each weight is copied to every vertex that came from it. A mesh without skin weights succeeds
// with an empty SkinInfo.
bool BuildSkin(const x::XMesh& mesh, const MeshGeometry& g, const MeshRoot& root, SkinInfo& skin,
               std::string& error) {
    skin = SkinInfo{};
    if (mesh.skinWeights.empty()) return true;
    std::vector<std::vector<uint32_t>> vertsOfPosition(mesh.positions.size());
    for (uint32_t v = 0; v < g.sourcePosition.size(); ++v) vertsOfPosition[g.sourcePosition[v]].push_back(v);
    std::vector<uint32_t> influences(g.vertices.size(), 0);
    for (const x::XSkinWeights& w : mesh.skinWeights) {
        SkinBone bone;
        bone.name = w.transformNodeName;
        // The frames must already be in root; an unresolved bone fails the load.
        bone.frame = root.FindFrame(w.transformNodeName);
        if (bone.frame < 0) {
            error = "bone " + w.transformNodeName + " of mesh " + mesh.name + " matches no frame";
            return false;
        }
        bone.offset = w.matrixOffset;
        // If the index and weight lists differ in length, the extra entries of the longer one are
        // ignored.
        const size_t n = std::min(w.vertexIndices.size(), w.weights.size());
        for (size_t i = 0; i < n; ++i) {
            const uint32_t p = w.vertexIndices[i];
            if (p >= vertsOfPosition.size()) continue;   // the reader has checked; keep it safe anyway
            for (uint32_t v : vertsOfPosition[p]) {
                bone.vertices.push_back(v);
                bone.weights.push_back(w.weights[i]);
                ++influences[v];
            }
        }
        skin.bones.push_back(std::move(bone));
    }
    // Counts every weight entry a vertex received, zero weights included.
    for (uint32_t c : influences) skin.maxVertexInfluences = std::max(skin.maxVertexInfluences, c);
    // Distinct bones per triangle.
    std::vector<std::vector<uint16_t>> bonesOf(g.vertices.size());
    // Only non-zero weights count towards the bones a triangle needs.
    for (size_t b = 0; b < skin.bones.size(); ++b)
        for (size_t i = 0; i < skin.bones[b].vertices.size(); ++i)
            if (skin.bones[b].weights[i] != 0.0f) bonesOf[skin.bones[b].vertices[i]].push_back(uint16_t(b));
    std::vector<uint16_t> set;
    // For each triangle, takes the union of its three corners' bones and keeps the largest union
    // size.
    for (size_t t = 0; t + 2 < g.indices.size(); t += 3) {
        set.clear();
        for (int c = 0; c < 3; ++c)
            for (uint16_t b : bonesOf[g.indices[t + c]])
                if (std::find(set.begin(), set.end(), b) == set.end()) set.push_back(b);
        skin.maxFaceInfluences = std::max(skin.maxFaceInfluences, uint32_t(set.size()));
    }
    return true;
}

// Appends xf and then its subtree, returning xf's index. The reference to the new frame lives only
// in the block, because the recursive calls below grow root.frames and may reallocate it; after
// that, frames are reached by index.
int32_t AddFrame(MeshRoot& root, const x::XFrame& xf, int32_t parent) {
    const int32_t index = int32_t(root.frames.size());
    root.frames.emplace_back();
    {
        MeshFrame& f = root.frames.back();
        f.name = xf.name;
        f.local = f.rest = xf.transform;
        // Row 3 holds the translation, which SampleFrame uses when a frame has no position keys.
        f.restPosition = {xf.transform.m[3][0], xf.transform.m[3][1], xf.transform.m[3][2]};
        f.parent = parent;
    }
    int32_t previous = -1;
    for (const x::XFrame& child : xf.children) {
        const int32_t c = AddFrame(root, child, index);
        // The first child hangs off the parent's firstChild and each later one off its elder
        // sibling's nextSibling, linking the children in file order.
        if (previous < 0) root.frames[size_t(index)].firstChild = c;
        else root.frames[size_t(previous)].nextSibling = c;
        previous = c;
    }
    return index;
}

// The meshes of each frame in the same depth-first order as AddFrame.
void CollectMeshes(const x::XFrame& xf, std::vector<const std::vector<x::XMesh>*>& out) {
    // Must visit frames in exactly AddFrame's order, because BuildMeshRoot pairs meshesOf[i] with
    // frames[i].
    out.push_back(&xf.meshes);
    for (const x::XFrame& child : xf.children) CollectMeshes(child, out);
}

}  // namespace

std::unique_ptr<MeshRoot> BuildMeshRoot(const x::XScene& scene, std::string& error) {
    if (scene.frames.empty() && scene.meshes.empty()) {
        error = "the X data holds no frame and no mesh";
        return nullptr;
    }
    auto root = std::make_unique<MeshRoot>();
    std::vector<const std::vector<x::XMesh>*> meshesOf;
    // A single top-level frame with no loose meshes becomes the root frame itself.
    if (scene.frames.size() == 1 && scene.meshes.empty()) {
        AddFrame(*root, scene.frames[0], -1);
        CollectMeshes(scene.frames[0], meshesOf);
    } else {
        // Several top-level objects hang under an unnamed identity frame; loose meshes are its parts.
        x::XFrame top;
        top.children = scene.frames;
        AddFrame(*root, top, -1);
        // The synthetic top frame is frames[0], so the loose meshes take entry 0, and the
        // top-level subtrees follow in AddFrame's order.
        meshesOf.push_back(&scene.meshes);
        for (const x::XFrame& f : scene.frames) CollectMeshes(f, meshesOf);
    }
    for (size_t i = 0; i < root->frames.size(); ++i) {
        for (const x::XMesh& xm : *meshesOf[i]) {
            MeshPart part;
            part.name = xm.name;
            if (!BuildGeometry(xm, part.geometry, error)) return nullptr;
            part.materials = BuildMaterials(xm);
            // Attributes past the material list are clamped to the last material.
            for (AttributeRange& r : part.geometry.attributes)
                if (r.attribute >= part.materials.size()) r.attribute = uint32_t(part.materials.size() - 1);
            // Comes after geometry because it maps weights through geometry.sourcePosition.
            if (!BuildSkin(xm, part.geometry, *root, part.skin, error)) return nullptr;
            root->frames[i].parts.push_back(std::move(part));
        }
    }
    AttachAnimations(*root, scene);
    // Combined transforms start from the rest pose with an identity world.
    root->UpdateCombined(Matrix::Identity());
    return root;
}

// Tracks already on a frame keep it flagged as animated. Each animation replaces its frame's
// tracks outright, so when two animations name one frame the later one wins. The returned count
// includes every animation attached, even one whose tracks are empty.
int AttachAnimations(MeshRoot& root, const x::XScene& scene) {
    int attached = 0;
    root.animatedFrames.clear();
    for (MeshFrame& f : root.frames) f.animated = !f.tracks.Empty();
    for (const x::XAnimationSet& set : scene.animationSets) {
        for (const x::XAnimation& a : set.animations) {
            const int32_t fi = root.FindFrame(a.frameName);
            if (fi < 0 || a.frameName.empty()) continue;
            MeshFrame& f = root.frames[size_t(fi)];
            FrameTracks& t = f.tracks;
            t = FrameTracks{};
            for (const auto& k : a.positionKeys) t.position.push_back({k.time, k.value});
            for (const auto& k : a.scaleKeys) t.scale.push_back({k.time, k.value});
            // Rotations are conjugated here only, so sampling can use the stored values directly.
            for (const auto& k : a.rotationKeys) t.rotation.push_back({k.time, Conjugate(k.value)});
            for (const auto& k : a.matrixKeys) t.matrix.push_back({k.time, k.value});
            f.animated = !t.Empty();
            ++attached;
        }
    }
    // Rebuilt in frame order, so PoseRoot visits parents before their children.
    for (size_t i = 0; i < root.frames.size(); ++i)
        if (root.frames[i].animated) root.animatedFrames.push_back(int32_t(i));
    return attached;
}

// seen removes duplicates while names keeps first-use order. Loose meshes come before framed ones,
// and frames are taken depth-first; std::function lets the frame lambda call itself.
std::vector<std::string> TextureFileNames(const x::XScene& scene) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    auto addMesh = [&](const x::XMesh& m) {
        for (const x::XMaterial& mat : m.materials)
            if (!mat.textureFileName.empty() && seen.insert(mat.textureFileName).second)
                names.push_back(mat.textureFileName);
    };
    std::function<void(const x::XFrame&)> addFrame = [&](const x::XFrame& f) {
        for (const x::XMesh& m : f.meshes) addMesh(m);
        for (const x::XFrame& c : f.children) addFrame(c);
    };
    for (const x::XMesh& m : scene.meshes) addMesh(m);
    for (const x::XFrame& f : scene.frames) addFrame(f);
    return names;
}

}  // namespace kav::mesh
