// The toolchain's procedural humanoid and props, read back by the engine's own readers (X scene,
// ANM block, FRM bank, SND bank) in the layout of CHR and MSH files: the skeleton, the skin, the
// animation timeline and the pose they give under the engine's quaternion maths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "2d/texture_data.h"
#include "3d/xfile/x_scene.h"
#include "anim/anm_reader.h"
#include "audio/bsound.h"
#include "audio/sound_bank.h"
#include "math/quaternion.h"
#include "resources/file_gzip.h"
#include "resources/reader.h"
#include "tool_fixtures.h"

namespace x = kav::x;

namespace {

using kav::test::Fixture;
using kav::test::ReadWhole;

struct Silent : AnimSound {
    void SetLoop(bool) override {}
    bool Play() override { return true; }
    void Stop() override {}
    bool IsPlaying() override { return false; }
    void SetVolume(int) override {}
    void Pause(bool) override {}
};

// A character file taken apart field by field the way the CHR layout orders it.
struct CharacterFile {
    uint16_t version = 0;
    size_t textures = 0;
    uint32_t textureWidth = 0;
    std::vector<std::string> soundNames;
    uint32_t meshFlags = 0;
    x::XScene scene;
    AnimationTable animations;
    std::vector<AnimSoundPtr> bank;
    float speed[2] = {}, size[3] = {}, offset[3] = {}, blend = -1;
    bool endsAfterBlend = false;
};

bool ReadMesh(kav::Reader& read, CharacterFile& c) {
    uint32_t length = 0;
    EXPECT_TRUE(kav::ReadTag(read, "MSH"));
    EXPECT_TRUE(kav::ReadU32(read, c.meshFlags));
    EXPECT_TRUE(kav::ReadU32(read, length));
    std::string x(length, '\0');
    EXPECT_TRUE(kav::ReadExact(read, x.data(), int32_t(length)));
    std::string error;
    EXPECT_TRUE(x::LoadXScene(x, c.scene, error)) << error;
    if (c.meshFlags & 1) {
        EXPECT_GE(kav::ReadAnimationBlock(read, c.animations, &c.bank), 0);
    }
    return !::testing::Test::HasFailure();
}

CharacterFile ReadCharacter(const std::string& path) {
    CharacterFile c;
    auto file = std::make_shared<kav::FileGZip>(path);   // plain or gzip-compressed alike
    EXPECT_TRUE(file->IsOpen()) << path;
    kav::Reader read = kav::MakeReader(file);
    EXPECT_TRUE(kav::ReadTag(read, "CHR"));
    EXPECT_TRUE(kav::ReadU16(read, c.version));
    std::vector<kav::CpuImage> images;
    EXPECT_TRUE(kav::ReadFrmBank(read, kav::ImageLoadOptions{}, images));
    c.textures = images.size();
    c.textureWidth = images.empty() ? 0 : images[0].Width();
    if (c.version >= 4) {
        BSound silent;   // never initialised: the bank is read without a sound device
        SoundBank sounds = LoadSound(silent, read);
        c.soundNames = sounds.names;
    }
    for (size_t i = 0; i < c.soundNames.size(); ++i) c.bank.push_back(std::make_shared<Silent>());
    ReadMesh(read, c);
    EXPECT_TRUE(kav::ReadTag(read, "SPD"));
    for (float& v : c.speed) EXPECT_TRUE(kav::ReadF32(read, v));
    char size[4];
    EXPECT_TRUE(kav::ReadExact(read, size, 4));
    EXPECT_EQ(std::string(size, 4), "SIZE");
    for (float& v : c.size) EXPECT_TRUE(kav::ReadF32(read, v));
    if (c.version == 5) {
        for (float& v : c.offset) EXPECT_TRUE(kav::ReadF32(read, v));
    }
    EXPECT_TRUE(kav::ReadF32(read, c.blend));
    char extra;
    c.endsAfterBlend = read(&extra, 1) == 0;
    return c;
}

CharacterFile ReadMeshFile(const std::string& path) {
    CharacterFile c;
    kav::Reader read = kav::MakeMemoryReader(ReadWhole(path));
    ReadMesh(read, c);
    char extra;
    c.endsAfterBlend = read(&extra, 1) == 0;
    return c;
}

const x::XFrame* FindFrame(const std::vector<x::XFrame>& frames, const std::string& name) {
    for (const x::XFrame& f : frames) {
        if (f.name == name) return &f;
        if (const x::XFrame* c = FindFrame(f.children, name)) return c;
    }
    return nullptr;
}

void FrameNames(const std::vector<x::XFrame>& frames, std::vector<std::string>& out) {
    for (const x::XFrame& f : frames) {
        out.push_back(f.name);
        FrameNames(f.children, out);
    }
}

// Combined transforms (local x parent, row vectors) of every frame. With `key` >= 0 the local
// transforms come from the animation tracks at that key (time key * 150 ticks): rotation as the
// X layout keeps it (the stored quaternion's conjugate in the engine's row-vector convention),
// then the position.
void Combine(const x::XScene& s, const std::vector<x::XFrame>& frames, const math::Matrix& parent,
             int key, std::map<std::string, math::Matrix>& out) {
    for (const x::XFrame& f : frames) {
        math::Matrix local = f.transform;
        for (const x::XAnimation& a : s.animationSets.at(0).animations) {
            if (key < 0 || a.frameName != f.name) continue;
            const auto& r = a.rotationKeys.at(size_t(key)).value;
            const auto& p = a.positionKeys.at(size_t(key)).value;
            EXPECT_EQ(a.rotationKeys[size_t(key)].time, uint32_t(key) * 150);
            local = math::MatrixRotationQuaternion({-r.x, -r.y, -r.z, r.w}) *
                    math::MatrixTranslation(p.x, p.y, p.z);
        }
        out[f.name] = local * parent;
        Combine(s, f.children, out[f.name], key, out);
    }
}

math::Vec3 Position(const math::Matrix& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

const x::XMesh& Body(const x::XScene& s) {
    const x::XFrame* root = FindFrame(s.frames, "Humanoid");
    EXPECT_NE(root, nullptr);
    EXPECT_FALSE(root->meshes.empty());
    return root->meshes.at(0);
}

size_t TriangleCount(const x::XScene& s) {
    size_t n = 0;
    for (const x::XMesh& m : FindFrame(s.frames, "Humanoid")->meshes) n += m.Triangles().size();
    return n;
}

TEST(ModelFiles, CharacterVersionsReadThroughTheEngineReaders) {
    struct Case {
        const char* file;
        uint16_t version;
        size_t sounds;
        float blend;
    } cases[] = {{"humanoid.chr", 5, 1, 0.125f},
                 {"humanoid.v4.chr", 4, 1, 0.125f},   // gzip-compressed, binary X data
                 {"humanoid.v3.chr", 3, 0, 0.25f}};   // no sound bank, compressed X data
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        CharacterFile c = ReadCharacter(Fixture(k.file));
        EXPECT_EQ(c.version, k.version);
        EXPECT_EQ(c.textures, 1u);   // the two textured materials name one file
        EXPECT_EQ(c.textureWidth, 256u);
        EXPECT_EQ(c.soundNames.size(), k.sounds);
        EXPECT_EQ(c.meshFlags, 1u);
        EXPECT_EQ(c.animations.animations.size(), 8u);
        EXPECT_GT(c.speed[1], c.speed[0]);   // running is faster than walking
        EXPECT_GT(c.size[1], 160.0f);        // the box is as tall as the model
        EXPECT_EQ(c.blend, k.blend);
        EXPECT_TRUE(c.endsAfterBlend);
        EXPECT_EQ(c.offset[0], 0.0f);
    }
}

TEST(ModelFiles, TheLightVersionForShadowsMovesLikeTheBody) {
    CharacterFile body = ReadCharacter(Fixture("humanoid.chr"));
    CharacterFile lod = ReadCharacter(Fixture("humanoid.chr.lod"));
    EXPECT_EQ(lod.version, 5);
    EXPECT_EQ(lod.textures, 0u);
    EXPECT_TRUE(lod.soundNames.empty());
    EXPECT_TRUE(lod.endsAfterBlend);
    std::vector<std::string> a, b;
    FrameNames(body.scene.frames, a);
    FrameNames(lod.scene.frames, b);
    EXPECT_EQ(a, b);
    ASSERT_EQ(lod.animations.animations.size(), body.animations.animations.size());
    for (size_t i = 0; i < lod.animations.animations.size(); ++i) {
        const AnimationRecord& x = body.animations.animations[i];
        const AnimationRecord& y = lod.animations.animations[i];
        EXPECT_EQ(x.name, y.name);
        ASSERT_EQ(x.frames.size(), y.frames.size());
        for (size_t k = 0; k < x.frames.size(); ++k) EXPECT_EQ(x.frames[k].key, y.frames[k].key);
    }
    EXPECT_LT(TriangleCount(lod.scene), TriangleCount(body.scene));
}

TEST(ModelFiles, AnimationsNameTheirKeyRangesOfOneTimeline) {
    CharacterFile c = ReadCharacter(Fixture("humanoid.chr"));
    const auto& table = c.animations;
    struct Expect {
        const char* name;
        int first, count;
        bool loop;
    } expect[] = {{"walk", 0, 24, true},       {"run", 24, 16, true},
                  {"stand", 40, 12, true},     {"idle", 52, 48, true},
                  {"talk", 100, 24, true},     {"turn_left", 124, 12, false},
                  {"turn_right", 136, 12, false}, {"turn", 124, 12, false}};
    int lastKey = 0;
    for (const Expect& e : expect) {
        SCOPED_TRACE(e.name);
        const int32_t i = table.Find(e.name);
        ASSERT_GE(i, 0);
        const AnimationRecord& a = table.animations[size_t(i)];
        EXPECT_EQ(a.fps, 24.0f);
        EXPECT_EQ(a.loop, e.loop);
        ASSERT_EQ(a.frames.size(), size_t(e.count));
        for (int k = 0; k < e.count; ++k) EXPECT_EQ(a.frames[size_t(k)].key, e.first + k);
        lastKey = std::max(lastKey, e.first + e.count - 1);
    }
    // The footfalls of walk carry the step sound (bank entry 0); other frames none.
    const AnimationRecord& walk = table.animations[size_t(table.Find("walk"))];
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(walk.frames[size_t(k)].sounds.size(), (k == 6 || k == 18) ? 1u : 0u) << k;
    }
    if (!walk.frames[6].sounds.empty()) {
        EXPECT_EQ(walk.frames[6].sounds[0], c.bank.at(0));
    }
    // Every bone has rotation and position keys at every key of the timeline, 150 ticks apart.
    ASSERT_EQ(c.scene.animationSets.size(), 1u);
    EXPECT_EQ(c.scene.ticksPerSecond, 3600u);
    std::set<std::string> animated;
    for (const x::XAnimation& a : c.scene.animationSets[0].animations) {
        SCOPED_TRACE(a.frameName);
        animated.insert(a.frameName);
        EXPECT_NE(FindFrame(c.scene.frames, a.frameName), nullptr);
        ASSERT_EQ(a.rotationKeys.size(), size_t(lastKey + 1));
        ASSERT_EQ(a.positionKeys.size(), size_t(lastKey + 1));
        for (size_t k = 0; k < a.rotationKeys.size(); ++k) {
            EXPECT_EQ(a.rotationKeys[k].time, k * 150);
            EXPECT_EQ(a.positionKeys[k].time, k * 150);
            const auto& q = a.rotationKeys[k].value;
            EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-4f);
        }
    }
    // Every bone is keyed but NECK, whose turn comes from outside (NeckLookAt) and must not be
    // overwritten by the pose.
    for (const auto& w : Body(c.scene).skinWeights) {
        EXPECT_EQ(animated.count(w.transformNodeName), w.transformNodeName == "NECK" ? 0u : 1u)
            << w.transformNodeName;
    }
}

TEST(ModelFiles, SkeletonAndSkinHoldTogether) {
    CharacterFile c = ReadCharacter(Fixture("humanoid.chr"));
    const x::XScene& s = c.scene;
    // The locator stands at the feet facing +z; the head turns on NECK.
    const x::XFrame* loc = FindFrame(s.frames, "loc_position");
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->transform, math::Matrix::Identity());
    ASSERT_NE(FindFrame(s.frames, "NECK"), nullptr);
    ASSERT_NE(FindFrame(s.frames, "NECK")->children.size(), 0u);

    std::map<std::string, math::Matrix> rest;
    Combine(s, s.frames, math::Matrix::Identity(), -1, rest);
    const x::XFrame* root = FindFrame(s.frames, "Humanoid");
    ASSERT_EQ(root->meshes.size(), 2u);   // the body and the hat
    for (const x::XMesh& m : root->meshes) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(m.hasSkinHeader);
        EXPECT_EQ(m.skinHeader.bones, m.skinWeights.size());
        std::vector<float> sum(m.positions.size(), 0.0f);
        std::vector<uint32_t> influences(m.positions.size(), 0);
        for (const x::XSkinWeights& w : m.skinWeights) {
            SCOPED_TRACE(w.transformNodeName);
            ASSERT_TRUE(rest.count(w.transformNodeName));
            // The offset undoes the bone's rest transform: the body is modelled in its rest pose.
            const math::Matrix bind = w.matrixOffset * rest[w.transformNodeName];
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    EXPECT_NEAR(bind.m[i][j], i == j ? 1.0f : 0.0f, 1e-4f);
                }
            }
            for (size_t i = 0; i < w.vertexIndices.size(); ++i) {
                sum[w.vertexIndices[i]] += w.weights[i];
                ++influences[w.vertexIndices[i]];
            }
        }
        uint32_t most = 0, three = 0;
        for (size_t v = 0; v < sum.size(); ++v) {
            EXPECT_NEAR(sum[v], 1.0f, 1e-5f) << "vertex " << v;
            most = std::max(most, influences[v]);
            three += influences[v] == 3;
        }
        EXPECT_EQ(most, m.skinHeader.maxSkinWeightsPerVertex);
        if (m.name == "Body") {
            EXPECT_GE(m.skinWeights.size(), 15u);
            EXPECT_EQ(most, 3u);
            EXPECT_GT(three, 0u);
            EXPECT_LT(three, m.positions.size() / 4);   // mostly one or two bones
            EXPECT_GE(m.materials.size(), 2u);
            EXPECT_EQ(m.materials[0].textureFileName, "humanoid.png");
            EXPECT_EQ(m.texCoords.size(), m.positions.size());
        }
    }
}

TEST(ModelFiles, PosesMoveTheLimbsTheWayTheAnimationsSay) {
    const x::XScene s = ReadCharacter(Fixture("humanoid.chr")).scene;
    auto at = [&](int key) {
        std::map<std::string, math::Matrix> m;
        Combine(s, s.frames, math::Matrix::Identity(), key, m);
        return m;
    };
    std::map<std::string, math::Matrix> rest;
    Combine(s, s.frames, math::Matrix::Identity(), -1, rest);
    // Walk key 6: the left leg is forward (+z), the right one back, the right arm forward.
    auto walk6 = at(6);
    EXPECT_GT(Position(walk6["L_Foot"]).z, Position(walk6["R_Foot"]).z + 30);
    EXPECT_GT(Position(walk6["R_Hand"]).z, Position(walk6["L_Hand"]).z + 10);
    // Half a cycle later the other way round.
    auto walk18 = at(18);
    EXPECT_LT(Position(walk18["L_Foot"]).z, Position(walk18["R_Foot"]).z - 30);
    // Knees bend forwards, not backwards: the knee is ahead of the hip-ankle line.
    for (int key = 0; key < 40; ++key) {
        auto p = at(key);
        for (const char* side : {"L_", "R_"}) {
            const math::Vec3 hip = Position(p[std::string(side) + "Thigh"]);
            const math::Vec3 knee = Position(p[std::string(side) + "Shin"]);
            const math::Vec3 ankle = Position(p[std::string(side) + "Foot"]);
            const float t = (knee.y - hip.y) / (ankle.y - hip.y);
            EXPECT_GE(knee.z, hip.z + (ankle.z - hip.z) * t - 0.5f) << side << " key " << key;
        }
    }
    // Talking raises the right hand in front of the body.
    auto talk = at(106);
    EXPECT_GT(Position(talk["R_Hand"]).z, 20.0f);
    EXPECT_GT(Position(talk["R_Hand"]).y, Position(rest["R_Hand"]).y + 20);
    // Standing keeps every bone within a few units of its rest place (of a 170-unit body).
    auto stand = at(40);
    for (const auto& [name, m] : rest) {
        const math::Vec3 a = Position(m), b = Position(stand[name]);
        EXPECT_LT(std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z), 10.0f) << name;
    }
}

// A described character (the harbour master) keeps the basic timeline and adds the story
// animations after it; each one's telling key puts the limbs where the gesture says.
TEST(ModelFiles, StoryAnimationsPoseTheDescribedBody) {
    CharacterFile c = ReadCharacter(Fixture("harbourmaster.chr"));
    const x::XScene& s = c.scene;
    const AnimationTable& table = c.animations;
    struct Expect {
        const char* name;
        int count;
        bool loop;
    } expect[] = {{"pick_up", 36, false}, {"use", 36, false},    {"sit_down", 24, false},
                  {"sit", 48, true},      {"stand_up", 24, false}, {"point", 36, false},
                  {"shrug", 24, false},   {"talk_happy", 24, true}, {"talk_angry", 24, true},
                  {"talk_sad", 48, true}};
    ASSERT_EQ(table.animations.size(), 18u);
    std::map<std::string, int> first;
    int next = 148;   // right after the basic timeline (walk ... turn_right)
    for (const Expect& e : expect) {
        SCOPED_TRACE(e.name);
        const int32_t i = table.Find(e.name);
        ASSERT_GE(i, 8);   // after the basic eight
        const AnimationRecord& a = table.animations[size_t(i)];
        EXPECT_EQ(a.fps, 24.0f);
        EXPECT_EQ(a.loop, e.loop);
        ASSERT_EQ(a.frames.size(), size_t(e.count));
        EXPECT_EQ(a.frames[0].key, next);
        first[e.name] = next;
        next += e.count;
    }
    EXPECT_EQ(s.animationSets.at(0).animations.at(0).rotationKeys.size(), size_t(next));
    const float h = c.size[1];   // the box's height: the top of the cap
    EXPECT_GT(h, 170.0f);
    auto at = [&](int key) {
        std::map<std::string, math::Matrix> m;
        Combine(s, s.frames, math::Matrix::Identity(), key, m);
        return m;
    };
    auto pos = [](std::map<std::string, math::Matrix>& m, const char* bone) {
        return Position(m[bone]);
    };
    std::map<std::string, math::Matrix> rest;
    Combine(s, s.frames, math::Matrix::Identity(), -1, rest);
    const float floor = pos(rest, "R_Foot").y;

    // Picking up: at the middle key the right hand is at the floor, in front, the feet where
    // they were.
    auto pick = at(first["pick_up"] + 18);
    EXPECT_LT(pos(pick, "R_Hand").y, 0.1f * h);
    EXPECT_GT(pos(pick, "R_Hand").z, 0.05f * h);
    EXPECT_LT(pos(pick, "Hips").y, pos(rest, "Hips").y - 0.2f * h);
    for (const char* foot : {"L_Foot", "R_Foot"}) EXPECT_NEAR(pos(pick, foot).y, floor, 0.02f * h);
    // Using: both hands forward at chest height.
    auto use = at(first["use"] + 18);
    for (const char* hand : {"L_Hand", "R_Hand"}) {
        EXPECT_GT(pos(use, hand).z, 0.25f * h) << hand;
        EXPECT_GT(pos(use, hand).y, 0.6f * h) << hand;
        EXPECT_LT(pos(use, hand).y, 0.8f * h) << hand;
    }
    // Sitting: the hips lowered and back, the thighs level, the feet still on the floor.
    auto sit = at(first["sit"]);
    EXPECT_LT(pos(sit, "Hips").y, pos(rest, "Hips").y - 0.15f * h);
    EXPECT_LT(pos(sit, "Hips").z, -0.1f * h);
    for (const char* side : {"L_", "R_"}) {
        const std::string s_(side);
        EXPECT_NEAR(pos(sit, (s_ + "Shin").c_str()).y, pos(sit, (s_ + "Thigh").c_str()).y, 0.03f * h);
        EXPECT_NEAR(pos(sit, (s_ + "Foot").c_str()).y, floor, 0.02f * h);
    }
    // sit_down ends where sit is; stand_up ends standing.
    auto seated = at(first["sit_down"] + 23);
    auto stood = at(first["stand_up"] + 23);
    for (const auto& [name, m] : rest) {
        const math::Vec3 a = Position(sit[name]), b = Position(seated[name]);
        EXPECT_LT(std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z), 10.0f) << name;
        const math::Vec3 r = Position(m), u = Position(stood[name]);
        EXPECT_LT(std::fabs(r.x - u.x) + std::fabs(r.y - u.y) + std::fabs(r.z - u.z), 10.0f) << name;
    }
    // Pointing: the right arm stretched forward at shoulder height, the left one down.
    auto point = at(first["point"] + 18);
    EXPECT_GT(pos(point, "R_Hand").z - pos(point, "R_UpperArm").z, 0.28f * h);
    EXPECT_NEAR(pos(point, "R_Hand").y, pos(point, "R_UpperArm").y, 0.05f * h);
    EXPECT_LT(pos(point, "L_Hand").y, 0.5f * h);
    // Shrugging: both shoulders up, the hands out in front.
    auto shrug = at(first["shrug"] + 12);
    for (const char* arm : {"L_UpperArm", "R_UpperArm"}) {
        EXPECT_GT(pos(shrug, arm).y, pos(rest, arm).y + 0.03f * h) << arm;
    }
    EXPECT_GT(pos(shrug, "L_Hand").z, 0.1f * h);
    // The moods: the sad head hangs (its forward axis points down), the happy one is lifted,
    // the angry fist is raised above the shoulder.
    for (int k = 0; k < 24; ++k) {
        auto happy = at(first["talk_happy"] + k);
        auto sad = at(first["talk_sad"] + k);
        EXPECT_GT(happy["Head"].m[2][1], 0.0f) << k;
        EXPECT_LT(sad["Head"].m[2][1], -0.4f) << k;
    }
    auto angry = at(first["talk_angry"] + 6);
    EXPECT_GT(pos(angry, "R_Hand").y, pos(angry, "R_UpperArm").y + 0.05f * h);
    // Knees bend forwards, not backwards, through every story key.
    for (int key = 148; key < next; ++key) {
        auto p = at(key);
        for (const char* side : {"L_", "R_"}) {
            const math::Vec3 hip = Position(p[std::string(side) + "Thigh"]);
            const math::Vec3 knee = Position(p[std::string(side) + "Shin"]);
            const math::Vec3 ankle = Position(p[std::string(side) + "Foot"]);
            if (std::fabs(ankle.y - hip.y) < 1.0f) continue;
            const float t = (knee.y - hip.y) / (ankle.y - hip.y);
            EXPECT_GE(knee.z, hip.z + (ankle.z - hip.z) * t - 0.5f) << side << " key " << key;
        }
    }
}

TEST(ModelFiles, EveryXFormGivesTheSameModel) {
    x::XScene text;
    std::string error;
    ASSERT_TRUE(x::LoadXScene(ReadWhole(Fixture("humanoid.text.x")), text, error)) << error;
    for (const char* form : {"binary", "tzip", "bzip"}) {
        SCOPED_TRACE(form);
        x::XScene s;
        ASSERT_TRUE(x::LoadXScene(ReadWhole(Fixture(std::string("humanoid.") + form + ".x")), s,
                                  error))
            << error;
        std::vector<std::string> a, b;
        FrameNames(text.frames, a);
        FrameNames(s.frames, b);
        EXPECT_EQ(a, b);
        EXPECT_EQ(TriangleCount(s), TriangleCount(text));
        EXPECT_EQ(Body(s).positions, Body(text).positions);
        EXPECT_EQ(Body(s).skinWeights.size(), Body(text).skinWeights.size());
        ASSERT_EQ(s.animationSets.size(), 1u);
        EXPECT_EQ(s.animationSets[0].animations.size(), text.animationSets[0].animations.size());
    }
}

TEST(ModelFiles, DetailModelIsTheBenchmarkSize) {
    CharacterFile c = ReadMeshFile(Fixture("detail.msh"));
    EXPECT_EQ(c.meshFlags, 1u);
    EXPECT_TRUE(c.endsAfterBlend);   // nothing after the ANM block
    const size_t triangles = TriangleCount(c.scene);
    EXPECT_GE(triangles, 2700u);
    EXPECT_LE(triangles, 3500u);
    EXPECT_GE(Body(c.scene).skinWeights.size(), 28u);
    EXPECT_LE(Body(c.scene).skinWeights.size(), 34u);
    EXPECT_EQ(c.animations.animations.size(), 8u);
}

TEST(ModelFiles, PropsAreStaticMeshesOfOneMesh) {
    CharacterFile crate = ReadMeshFile(Fixture("crate.msh"));
    EXPECT_EQ(crate.meshFlags, 0u);
    EXPECT_TRUE(crate.endsAfterBlend);   // a static mesh ends after its X data
    ASSERT_EQ(crate.scene.frames.size(), 1u);
    ASSERT_EQ(crate.scene.frames[0].meshes.size(), 1u);
    EXPECT_EQ(crate.scene.frames[0].meshes[0].Triangles().size(), 12u);
    EXPECT_EQ(crate.scene.frames[0].meshes[0].materials.at(0).textureFileName, "crate.png");

    CharacterFile lamp = ReadCharacter(Fixture("lamp.chr"));
    EXPECT_EQ(lamp.meshFlags, 0u);
    EXPECT_EQ(lamp.textures, 0u);
    ASSERT_EQ(lamp.scene.frames.size(), 1u);
    ASSERT_EQ(lamp.scene.frames[0].meshes.size(), 1u);
    const auto& mats = lamp.scene.frames[0].meshes[0].materials;
    ASSERT_EQ(mats.size(), 3u);
    EXPECT_EQ(mats[2].faceColor.w, 0.75f);   // the translucent shade
    EXPECT_TRUE(lamp.endsAfterBlend);
}

}  // namespace
