// The typed view of an X file: frames with transforms, meshes with their normals, texture
// coordinates, vertex colours, materials and skin, and animation sets with their key tracks.
// Values are as stored: matrices in the file's row-vector layout, quaternions in file order
// (w, x, y, z) without conjugation, texture v as written, faces with their stored winding and
// polygons of any size. Indices are checked against the arrays they index, so users of these
// records never index past an array.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "3d/xfile/x_file.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"

namespace kav::x {

struct XMaterial {
    std::string name;
    math::Vec4 faceColor;   // r, g, b, a
    float power = 0;
    math::Vec3 specularColor;
    math::Vec3 emissiveColor;
    std::string textureFileName;   // empty: no texture
};

// Polygons as stored: `counts[i]` corners of face i, their indices one after another.
struct XFaceList {
    std::vector<uint32_t> counts;
    std::vector<uint32_t> indices;
    size_t size() const { return counts.size(); }
};

struct XSkinWeights {
    std::string transformNodeName;
    std::vector<uint32_t> vertexIndices;
    std::vector<float> weights;
    math::Matrix matrixOffset;
};

struct XSkinMeshHeader {
    uint16_t maxSkinWeightsPerVertex = 0;
    uint16_t maxSkinWeightsPerFace = 0;
    uint16_t bones = 0;
};

struct XTriangle {
    uint32_t v[3];
    uint32_t face;   // the polygon it comes from
};

struct XMesh {
    std::string name;
    std::vector<math::Vec3> positions;
    XFaceList faces;
    bool hasNormals = false;
    std::vector<math::Vec3> normals;
    XFaceList normalFaces;   // indices into `normals`, one polygon per face
    std::vector<math::Vec2> texCoords;   // one per position when present
    struct VertexColor {
        uint32_t vertex;
        math::Vec4 color;   // r, g, b, a
    };
    std::vector<VertexColor> vertexColors;
    bool hasMaterialList = false;
    std::vector<uint32_t> faceMaterials;   // as stored: usually one per face
    std::vector<XMaterial> materials;
    bool hasSkinHeader = false;
    XSkinMeshHeader skinHeader;
    std::vector<XSkinWeights> skinWeights;
    std::vector<uint32_t> duplicationIndices;   // VertexDuplicationIndices, when present
    uint32_t originalVertices = 0;

    // Fan triangulation of the faces, keeping their winding: (i0, ik, ik+1).
    std::vector<XTriangle> Triangles() const;
};

struct XFrame {
    std::string name;
    math::Matrix transform = math::Matrix::Identity();   // FrameTransformMatrix
    bool hasTransform = false;
    std::vector<XFrame> children;
    std::vector<XMesh> meshes;
};

template <class V>
struct XKey {
    uint32_t time;   // ticks
    V value;
};

struct XAnimation {
    std::string name;
    std::string frameName;   // the frame the animation drives
    std::vector<XKey<math::Quaternion>> rotationKeys;   // key type 0; w, x, y, z as stored
    std::vector<XKey<math::Vec3>> scaleKeys;            // key type 1
    std::vector<XKey<math::Vec3>> positionKeys;         // key type 2
    std::vector<XKey<math::Matrix>> matrixKeys;         // key types 3 and 4
    bool hasOptions = false;
    uint32_t openClosed = 0, positionQuality = 0;
};

struct XAnimationSet {
    std::string name;
    std::vector<XAnimation> animations;
};

struct XScene {
    std::vector<XFrame> frames;          // top-level frames
    std::vector<XMesh> meshes;           // meshes outside any frame
    std::vector<XAnimationSet> animationSets;
    uint32_t ticksPerSecond = 0;         // AnimTicksPerSecond; 0 when the file has none
    // The last mesh of the data in file order, searched depth-first through every data object
    // (frames and any other), nested children in order: what a rigid object keeps.
    std::optional<XMesh> lastMesh;
};

// Builds the typed view; false with a message naming the object when an index points past its
// array or a key holds the wrong number of values.
bool BuildXScene(const XFile& file, XScene& scene, std::string& error);
// ReadXFile and BuildXScene in one.
bool LoadXScene(std::string_view data, XScene& scene, std::string& error);

}  // namespace kav::x
