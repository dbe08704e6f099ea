/*
 * Helpers for the X-file tests: loading data that must load or must be refused, and an exact
 * field-by-field comparison of two scenes. SameScene walks both scenes in parallel through the
 * overloaded Compare functions and CompareKeys, all feeding one Differ. That Differ carries a
 * location prefix in where and keeps only the first mismatch. Counts are checked before elements,
 * and each element loop stops at the shorter side, so a size mismatch is reported without indexing
 * past either vector.
 */
#include "x_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kav::x::test {
namespace {

// where is the location prefix for messages; first stays empty while everything has matched, then
// holds the earliest difference with its location.
struct Differ {
    std::string where;
    std::string first;
    template <class T>
    void Eq(const std::string& what, const T& a, const T& b) {
        // Once first is set, later checks record nothing, so the message names the earliest
        // difference in walk order; T only needs operator==.
        if (first.empty() && !(a == b)) first = where + what;
    }
};

void Compare(Differ& d, const XMaterial& a, const XMaterial& b) {
    d.Eq("material name", a.name, b.name);
    d.Eq("faceColor", a.faceColor, b.faceColor);
    d.Eq("power", a.power, b.power);
    d.Eq("specular", a.specularColor, b.specularColor);
    d.Eq("emissive", a.emissiveColor, b.emissiveColor);
    d.Eq("texture", a.textureFileName, b.textureFileName);
}

void Compare(Differ& d, const XMesh& a, const XMesh& b) {
    // Appends to where without undoing it; the frame comparison restores its own prefix after each
    // mesh.
    d.where += "mesh " + a.name + ": ";
    d.Eq("name", a.name, b.name);
    d.Eq("positions", a.positions, b.positions);
    d.Eq("face counts", a.faces.counts, b.faces.counts);
    d.Eq("face indices", a.faces.indices, b.faces.indices);
    d.Eq("hasNormals", a.hasNormals, b.hasNormals);
    d.Eq("normals", a.normals, b.normals);
    d.Eq("normal faces", a.normalFaces.indices, b.normalFaces.indices);
    d.Eq("texCoords", a.texCoords, b.texCoords);
    d.Eq("vertex colour count", a.vertexColors.size(), b.vertexColors.size());
    // A differing colour count was already recorded above, so the pairwise loop only needs to stay
    // inside both vectors.
    for (size_t i = 0; i < a.vertexColors.size() && i < b.vertexColors.size(); ++i) {
        d.Eq("colour vertex", a.vertexColors[i].vertex, b.vertexColors[i].vertex);
        d.Eq("colour", a.vertexColors[i].color, b.vertexColors[i].color);
    }
    d.Eq("faceMaterials", a.faceMaterials, b.faceMaterials);
    d.Eq("material count", a.materials.size(), b.materials.size());
    for (size_t i = 0; i < a.materials.size() && i < b.materials.size(); ++i) Compare(d, a.materials[i], b.materials[i]);
    d.Eq("hasSkinHeader", a.hasSkinHeader, b.hasSkinHeader);
    // The three skin-header ints are packed into vectors so one Eq call compares them together.
    d.Eq("skin header", std::vector<int>{a.skinHeader.maxSkinWeightsPerVertex, a.skinHeader.maxSkinWeightsPerFace, a.skinHeader.bones},
         std::vector<int>{b.skinHeader.maxSkinWeightsPerVertex, b.skinHeader.maxSkinWeightsPerFace, b.skinHeader.bones});
    d.Eq("skin count", a.skinWeights.size(), b.skinWeights.size());
    for (size_t i = 0; i < a.skinWeights.size() && i < b.skinWeights.size(); ++i) {
        d.Eq("bone", a.skinWeights[i].transformNodeName, b.skinWeights[i].transformNodeName);
        d.Eq("skin vertices", a.skinWeights[i].vertexIndices, b.skinWeights[i].vertexIndices);
        d.Eq("skin weights", a.skinWeights[i].weights, b.skinWeights[i].weights);
        d.Eq("bone offset", a.skinWeights[i].matrixOffset, b.skinWeights[i].matrixOffset);
    }
    d.Eq("duplication indices", a.duplicationIndices, b.duplicationIndices);
}

void Compare(Differ& d, const XFrame& a, const XFrame& b) {
    // The caller's prefix is saved and restored at the end. For a root R with children A and B, B
    // is reported as "frame R: frame B: " and not "frame R: frame A: frame B: ".
    std::string outer = d.where;
    d.where = outer + "frame " + a.name + ": ";
    d.Eq("name", a.name, b.name);
    d.Eq("transform", a.transform, b.transform);
    d.Eq("hasTransform", a.hasTransform, b.hasTransform);
    d.Eq("child count", a.children.size(), b.children.size());
    d.Eq("mesh count", a.meshes.size(), b.meshes.size());
    for (size_t i = 0; i < a.children.size() && i < b.children.size(); ++i) Compare(d, a.children[i], b.children[i]);
    // Each mesh comparison appends its own label, so where is reset to this frame's prefix before
    // the next mesh.
    std::string here = d.where;
    for (size_t i = 0; i < a.meshes.size() && i < b.meshes.size(); ++i) {
        Compare(d, a.meshes[i], b.meshes[i]);
        d.where = here;
    }
    d.where = outer;
}

// Compares the key count, then the time and value of each key pair up to the shorter list.
template <class V>
void CompareKeys(Differ& d, const char* what, const std::vector<XKey<V>>& a, const std::vector<XKey<V>>& b) {
    d.Eq(std::string(what) + " count", a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        d.Eq(std::string(what) + " time", a[i].time, b[i].time);
        d.Eq(std::string(what) + " value", a[i].value, b[i].value);
    }
}

}  // namespace

// Resolves the name through the shared test fixtures, then returns the whole file's bytes.
std::string Fixture(const std::string& name) { return ReadWhole(kav::test::Fixture(name)); }

XScene Load(const std::string& data) {
    XScene scene;
    std::string error;
    // EXPECT, not ASSERT, so the calling test keeps running; on failure the returned scene holds
    // whatever the loader left in it.
    EXPECT_TRUE(LoadXScene(data, scene, error)) << error;
    return scene;
}

std::string Refusal(const std::string& data) {
    XScene scene;
    std::string error;
    // A refusal must both fail and give a non-empty message; the message is returned so callers
    // can search it for a reason.
    EXPECT_FALSE(LoadXScene(data, scene, error));
    EXPECT_FALSE(error.empty());
    return error;
}

::testing::AssertionResult SameScene(const XScene& a, const XScene& b) {
    Differ d;
    d.Eq("ticksPerSecond", a.ticksPerSecond, b.ticksPerSecond);
    d.Eq("frame count", a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size() && i < b.frames.size(); ++i) Compare(d, a.frames[i], b.frames[i]);
    d.Eq("mesh count", a.meshes.size(), b.meshes.size());
    for (size_t i = 0; i < a.meshes.size() && i < b.meshes.size(); ++i) Compare(d, a.meshes[i], b.meshes[i]);
    d.Eq("set count", a.animationSets.size(), b.animationSets.size());
    for (size_t s = 0; s < a.animationSets.size() && s < b.animationSets.size(); ++s) {
        const auto& sa = a.animationSets[s];
        const auto& sb = b.animationSets[s];
        // Sets are top-level, so where is replaced rather than appended to.
        d.where = "set " + sa.name + ": ";
        d.Eq("name", sa.name, sb.name);
        d.Eq("animation count", sa.animations.size(), sb.animations.size());
        for (size_t i = 0; i < sa.animations.size() && i < sb.animations.size(); ++i) {
            const XAnimation& x = sa.animations[i];
            const XAnimation& y = sb.animations[i];
            d.Eq("animation name", x.name, y.name);
            d.Eq("frame", x.frameName, y.frameName);
            // The three option values are compared as one vector, so any one differing fails the
            // whole "options" check.
            d.Eq("options", std::vector<uint32_t>{x.hasOptions, x.openClosed, x.positionQuality},
                 std::vector<uint32_t>{y.hasOptions, y.openClosed, y.positionQuality});
            CompareKeys(d, "rotation", x.rotationKeys, y.rotationKeys);
            CompareKeys(d, "scale", x.scaleKeys, y.scaleKeys);
            CompareKeys(d, "position", x.positionKeys, y.positionKeys);
            CompareKeys(d, "matrix", x.matrixKeys, y.matrixKeys);
        }
    }
    if (d.first.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "scenes differ at " << d.first;
}

}  // namespace kav::x::test
