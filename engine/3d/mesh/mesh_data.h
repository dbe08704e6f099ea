// The loaded form of a 3D object's X data, without a device: a hierarchy of frames (MeshRoot,
// MeshFrame) carrying mesh parts (MeshPart: geometry split into drawable vertices, materials,
// skin) and the key tracks of the animations that drive them.
//
// Frames are kept in one vector per root in depth-first order (node before its children,
// children before later siblings), so a parent always comes before its children: combined
// transforms are one pass in order, and "depth-first search" is a scan from the front.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "3d/xfile/x_scene.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"

namespace kav::mesh {

using math::Matrix;
using math::Quaternion;
using math::Vec2;
using math::Vec3;
using math::Vec4;

// One drawable vertex: an X position with the normal of one face corner.
struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    uint32_t color = 0xFFFFFFFF;   // ARGB
    Vec2 uv;
};

struct MeshMaterial {
    Vec4 diffuse{1, 1, 1, 1};   // the X face colour
    Vec3 specular;
    Vec3 emissive;
    float power = 0;
    std::string textureFileName;   // empty: none
};

// Triangles grouped by material: faces [faceStart, faceStart + faceCount) of `indices` / 3.
struct AttributeRange {
    uint32_t attribute = 0;
    uint32_t faceStart = 0, faceCount = 0;
    uint32_t vertexStart = 0, vertexCount = 0;
};

struct MeshGeometry {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> sourcePosition;   // the X position each vertex came from
    std::vector<uint32_t> indices;          // triangles, sorted by attribute
    std::vector<AttributeRange> attributes;
    bool hasNormals = false, hasColors = false, hasTexCoords = false;
    uint32_t TriangleCount() const { return uint32_t(indices.size() / 3); }
};

// One bone of a skin: the frame it follows, its offset (mesh space -> bone space) and its
// weights on drawable vertices.
struct SkinBone {
    std::string name;
    int32_t frame = -1;   // index in the root's frames once resolved
    Matrix offset = Matrix::Identity();
    std::vector<uint32_t> vertices;
    std::vector<float> weights;
};

struct SkinInfo {
    std::vector<SkinBone> bones;
    uint32_t maxVertexInfluences = 0;   // most bones on one vertex
    uint32_t maxFaceInfluences = 0;     // most distinct bones on one triangle
    bool Empty() const { return bones.empty(); }
};

// The draw buffers a device builds for a part (defined by the device half).
struct PartBuffers;

struct MeshPart {
    bool hidden = false;
    std::string name;
    MeshGeometry geometry;
    SkinInfo skin;
    std::vector<MeshMaterial> materials;
    std::shared_ptr<PartBuffers> buffers;   // built for `buffersMethod`
    int32_t buffersMethod = -1;
};

template <class V>
struct Key {
    uint32_t time = 0;   // ticks of 1/3600 s
    V value;
};

struct FrameTracks {
    std::vector<Key<Vec3>> position;
    std::vector<Key<Quaternion>> rotation;   // in the engine's convention (see BuildMeshRoot)
    std::vector<Key<Vec3>> scale;
    std::vector<Key<Matrix>> matrix;
    bool Empty() const { return position.empty() && rotation.empty() && scale.empty() && matrix.empty(); }
};

struct MeshFrame {
    std::string name;
    Matrix local = Matrix::Identity();
    Matrix rest = Matrix::Identity();   // as loaded
    Matrix combined = Matrix::Identity();
    int32_t parent = -1, firstChild = -1, nextSibling = -1;
    std::vector<MeshPart> parts;
    Vec3 restPosition;   // translation of the rest transform
    FrameTracks tracks;
    bool animated = false;
};

struct MeshRoot {
    std::vector<MeshFrame> frames;   // depth-first; frames[0] is the root frame
    Vec3 centre;
    float radius = 1.0f;
    std::string sourceName;
    std::vector<int32_t> animatedFrames;
    float time = 0;
    float maxTime = 200.0f;

    // Index of the first frame of that exact name in depth-first order, -1 when none.
    int32_t FindFrame(const std::string& name) const;
    // combined = local x parent's combined, the root frame's parent being `world`.
    void UpdateCombined(const Matrix& world);
};

// Builds a root from a typed X scene: one root frame (named "" when the scene has several
// top-level frames or meshes outside any frame, else the single top-level frame itself),
// frames with their transforms, meshes as parts of their frame, the skin with bone names
// resolved to frames (a bone that names no frame fails the load) and the scene's animation
// tracks. Rotation keys are turned into the engine's quaternion convention here (the stored
// value is the conjugate), so a rotation key and the equal matrix key give one transform.
// Null with a message on failure.
std::unique_ptr<MeshRoot> BuildMeshRoot(const x::XScene& scene, std::string& error);
// Attaches the animations of `scene` to the frames of `root` they name (unknown frames are
// skipped). Returns the number of frames that got tracks.
int AttachAnimations(MeshRoot& root, const x::XScene& scene);
// The geometry of one X mesh: vertices split where a position's corners have different
// normals, triangles fanned and sorted by material.
bool BuildGeometry(const x::XMesh& mesh, MeshGeometry& out, std::string& error);
std::vector<MeshMaterial> BuildMaterials(const x::XMesh& mesh);
// Every texture file name of the scene's meshes, in order of first use, each once.
std::vector<std::string> TextureFileNames(const x::XScene& scene);

}  // namespace kav::mesh
