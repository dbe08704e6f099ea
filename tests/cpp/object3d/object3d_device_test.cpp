// DkObject3d on a real engine: factories, MSH loading, textures and banks, frame queries,
// placement, hide/show, flags, and the pixels of both skinning paths and of the split rule.
#include "engine_window.h"
#include "tool_fixtures.h"
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "3d/dk_object3d.h"
#include "3d/dk_shadow.h"
#include "3d/mesh/pose.h"
#include "3d/part_buffers.h"
#include "core/services.h"
#include "frame/diagnostics.h"
#include "location/camera.h"
#include "location/light.h"
#include "location/location.h"
#include "render/zuravave.h"
#include "resources/search_roots.h"

using kav::test::Fixture;
using kav::test::ReadWhole;
using math::Matrix;
using math::Vec3;

namespace {

constexpr int kWidth = 160, kHeight = 160;

class Object3dTest : public ::testing::Test {
protected:
    // Adapters opened by SetUp report this many blend matrices.
    virtual uint32_t BlendMatrices() const { return 4; }

    void SetUp() override {
        gfx::AdapterLimits limits;
        limits.maxVertexBlendMatrices = BlendMatrices();
        gfx::SetAdapterLimits(limits);
        ASSERT_NO_FATAL_FAILURE(kav::test::OpenEngineWindow("3d test", kWidth, kHeight, window_, engine_));
        engine_->SetAmbient(0xFF404040);
        // Looking from -z at the origin's front (the X data's front faces look towards -z).
        engine_->SetCamera(std::make_shared<kav::DkCamera>(
            math::MatrixLookAtRH({0, 1.0f, -6.0f}, {0, 1.0f, 0}, {0, 1, 0}), 45.0f));
        auto sun = std::make_shared<DkLightDynamic>(Device(), "sun", 0, false);
        sun->SetDirection(0.3f, -0.2f, 1.0f);
        sun->SetDiffuse(0.8f, 0.8f, 0.8f, 1);
        engine_->DynamicLights().push_back(sun);
        registry_.engine = engine_;
        scoped_ = std::make_unique<kav::ScopedServices>(registry_);
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        kav::SetupSearchRoots("", cwd, "3d test", false);
        kav::CaptureDebugOutput(true);
    }

    void TearDown() override {
        kav::CaptureDebugOutput(false);
        cLocation::SetLodFactory(nullptr);
        scoped_.reset();
        registry_ = kav::ServiceRegistry{};
        engine_.reset();
        if (window_) SDL_DestroyWindow(window_);
        gfx::SetAdapterLimits({});
    }

    gfx::Device* Device() const { return engine_->GetDevice(); }

    // Draws the objects in one frame and returns its pixels (B, G, R, A rows).
    std::vector<uint8_t> Draw(std::initializer_list<DkObject3d*> objects) {
        for (DkObject3d* o : objects) engine_->AddObject(o);
        EXPECT_EQ(engine_->Frame(false), gfx::OK);
        std::vector<uint8_t> bgra;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(Device()->GetFrontBufferData(&bgra, &w, &h), gfx::OK);
        return bgra;
    }

    static int Lit(const std::vector<uint8_t>& p) {
        int n = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4) n += (p[i] | p[i + 1] | p[i + 2]) > 8;
        return n;
    }

    // Pixels where any channel differs by more than `tolerance`.
    static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
        int n = 0;
        for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
                    ++n;
                    break;
                }
        return n;
    }

    DkObject3dPtr LoadMsh(const std::string& name, const std::vector<DkTexturePtr>& bank = {}) {
        kav::Reader read = kav::MakeMemoryReader(ReadWhole(Fixture(name)));
        return LoadMesh(read, Device(), bank, nullptr);
    }

    SDL_Window* window_ = nullptr;
    std::shared_ptr<ZuRavave> engine_;
    kav::ServiceRegistry registry_;
    std::unique_ptr<kav::ScopedServices> scoped_;
};

class Object3dTwoBlendMatrices : public Object3dTest {
protected:
    uint32_t BlendMatrices() const override { return 2; }
};

// Gives tests the protected light selection.
class LightProbe : public DkObject3d_Static_HW {
public:
    using DkObject3d_Static_HW::DkObject3d_Static_HW;
    std::vector<uint32_t> Select(ZuRavave& e, const Vec3& p) {
        EnableNearestLights(e, p);
        std::vector<uint32_t> lit = litLights_;
        DisableLights(e, 0);
        return lit;
    }
};

}  // namespace

TEST_F(Object3dTest, FactoriesBuildTheClassOfThePolicyAndRefuseOthers) {
    const XSource strip = XSource::File(Fixture("strip.x"));
    struct Case {
        bool animated;
        uint32_t policy;
    } cases[] = {{true, 0}, {true, 1}, {false, 0}, {false, 1}};
    for (const Case& c : cases) {
        DkObject3dPtr o = c.animated ? DkObject3d::CreateFromX(Device(), strip, c.policy)
                                     : DkObject3d::CreateStaticFromX(Device(), strip, c.policy);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->IsAnimated(), c.animated);
        EXPECT_EQ(o->RefCount(), 1);
        if (c.animated) {
            auto* a = dynamic_cast<DkObject3d_Animated*>(o.get());
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->Method(), c.policy == 0 ? SKINNING_BLENDED : SKINNING_SOFTWARE);
            EXPECT_EQ(c.policy == 0, dynamic_cast<DkObject3d_Animated_HW*>(o.get()) != nullptr);
        } else {
            EXPECT_EQ(c.policy == 0, dynamic_cast<DkObject3d_Static_HW*>(o.get()) != nullptr);
        }
    }
    kav::TakeCapturedDebugOutput();
    EXPECT_FALSE(DkObject3d::CreateFromX(Device(), strip, 2));
    EXPECT_NE(kav::TakeCapturedDebugOutput().find("DkObject3d::CreateFromX: Invalid render policy 2\n"), std::string::npos);
    EXPECT_FALSE(DkObject3d::CreateStaticFromX(Device(), strip, 9));
    EXPECT_NE(kav::TakeCapturedDebugOutput().find("DkObject3d::CreateStaticFromX: Invalid render policy 9\n"),
              std::string::npos);
    // A bone that names no frame fails the load; no object.
    EXPECT_FALSE(DkObject3d::CreateFromX(Device(), XSource::File(Fixture("badbone.x")), 0));
    EXPECT_NE(kav::LastErrorText().find("Nowhere"), std::string::npos);
}

TEST_F(Object3dTest, MshStreamsBuildAnimatedOrStaticObjects) {
    DkObject3dPtr body = LoadMsh("humanoid.msh");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->IsAnimated());
    EXPECT_GE(body->GetAnimationNames().size(), 6u);
    EXPECT_GE(body->GetFrameCount(), 1);   // animation 0 is selected
    EXPECT_NE(body->GetAnimationInfo("walk"), nullptr);

    DkObject3dPtr crate = LoadMsh("crate.msh");
    ASSERT_TRUE(crate);
    EXPECT_FALSE(crate->IsAnimated());
    EXPECT_TRUE(crate->GetAnimationNames().empty());
    EXPECT_FALSE(crate->SetAnimation("walk"));
    EXPECT_TRUE(dynamic_cast<DkObject3d_Static*>(crate.get())->HasMesh());

    kav::TakeCapturedDebugOutput();
    kav::Reader bad = kav::MakeMemoryReader("MSX\1\0\0\0");
    EXPECT_FALSE(LoadMesh(bad, Device(), {}, nullptr));
    EXPECT_NE(kav::TakeCapturedDebugOutput().find("LoadMesh MSH not found\n"), std::string::npos);
    std::string whole = ReadWhole(Fixture("humanoid.msh"));
    for (size_t n : {size_t(5), size_t(11), size_t(4000), whole.size() - 3}) {
        kav::Reader cut = kav::MakeMemoryReader(whole.substr(0, n));
        EXPECT_FALSE(LoadMesh(cut, Device(), {}, nullptr)) << n;
    }
}

TEST_F(Object3dTest, TextureBankGivesOneTexturePerDistinctNameAndFallsBackByName) {
    DkTexturePtr t1 = kav::CreateWhiteTexture(Device(), 4, 4), t2 = kav::CreateWhiteTexture(Device(), 4, 4),
                 t3 = kav::CreateWhiteTexture(Device(), 4, 4);
    // A bank of three for materials naming a.png, b.png, a.png: two taken, in order of first use.
    DkObject3dPtr o = new DkObject3d_Static_HW(Device());
    o->SetTextureBank({t1, t2, t3});
    ASSERT_TRUE(o->LoadFromXFile(XSource::Memory(ReadWhole(Fixture("textured.x")))));
    ASSERT_EQ(o->TextureMap().size(), 2u);
    EXPECT_EQ(o->TextureMap().at("a.png"), t1);
    EXPECT_EQ(o->TextureMap().at("b.png"), t2);
    EXPECT_EQ(o->GetTextureBank(), std::vector<DkTexturePtr>{t3});

    // A bank of one: b.png is loaded by name from beside the X file.
    DkObject3dPtr shortBank = new DkObject3d_Animated_HW(Device());
    shortBank->SetTextureBank({t1});
    ASSERT_TRUE(shortBank->LoadFromXFile(XSource::File(Fixture("textured.x"))));
    ASSERT_EQ(shortBank->TextureMap().size(), 2u);
    EXPECT_EQ(shortBank->TextureMap().at("a.png"), t1);
    ASSERT_TRUE(shortBank->TextureMap().at("b.png"));
    EXPECT_NE(shortBank->TextureMap().at("b.png"), t1);
    EXPECT_EQ(shortBank->TextureMap().at("b.png")->Width(), 4u);

    // A texture that cannot be loaded: the message and a blank 32 x 32 texture.
    DkObject3dPtr missing = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("missing.x")), 0);
    ASSERT_TRUE(missing);
    EXPECT_EQ(kav::LastErrorText(), "Error load (missing.png)");
    ASSERT_TRUE(missing->TextureMap().at("missing.png"));
    EXPECT_EQ(missing->TextureMap().at("missing.png")->Width(), 32u);
}

TEST_F(Object3dTest, FrameQueriesAndTheFrameMap) {
    DkObject3dPtr o = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 0);
    ASSERT_TRUE(o);
    o->SetWorldPosition(10, 0, 0);
    Matrix m;
    ASSERT_TRUE(o->GetFrameMatrix("B3", m));
    EXPECT_FLOAT_EQ(m.m[3][0], 10);
    EXPECT_FLOAT_EQ(m.m[3][1], 3);
    EXPECT_FALSE(o->GetFrameMatrix("b3", m));   // names compare exactly
    // m x rest: a turn of B1 moves B3; the identity restores the rest pose.
    ASSERT_TRUE(o->SetFrameMatrix("B1", math::MatrixRotationZ(float(M_PI / 2))));
    ASSERT_TRUE(o->GetFrameMatrix("B3", m));
    EXPECT_NEAR(m.m[3][0], 10 - 2, 1e-4f);
    EXPECT_NEAR(m.m[3][1], 1, 1e-4f);
    // The map points at the live matrices.
    const auto& map = o->GetFrameMatrixMap();
    ASSERT_EQ(map.size(), 4u);
    EXPECT_NEAR(map.at("B3")->m[3][0], 8, 1e-4f);
    ASSERT_TRUE(o->SetFrameMatrix("B1", Matrix::Identity()));
    ASSERT_TRUE(o->GetFrameMatrix("B3", m));
    EXPECT_NEAR(map.at("B3")->m[3][0], 10, 1e-4f);
    EXPECT_FALSE(o->SetFrameMatrix("nothing", Matrix::Identity()));

    std::vector<std::string> names;
    o->FindFrames("B", names);
    EXPECT_EQ(names, (std::vector<std::string>{"B0", "B1", "B2", "B3"}));

    // Without "loc_position" the world transform, and false; with it, that frame.
    Matrix real;
    EXPECT_FALSE(o->GetRealPositionAndDirection(real));
    EXPECT_FLOAT_EQ(real.m[3][0], 10);
    DkObject3dPtr body = LoadMsh("humanoid.msh");
    ASSERT_TRUE(body);
    body->SetWorldPosition(3, 0, 0);
    EXPECT_TRUE(body->GetRealPositionAndDirection(real));
    Matrix loc;
    ASSERT_TRUE(body->GetFrameMatrix("loc_position", loc));
    EXPECT_EQ(real, loc);
    DkObject3dPtr crate = LoadMsh("crate.msh");
    EXPECT_FALSE(crate->GetFrameMatrix("B0", m));
    EXPECT_FALSE(crate->GetRealPositionAndDirection(real));
}

TEST_F(Object3dTest, RotateTurnsInPlaceAndLookAtKeepsThePosition) {
    DkObject3dPtr o = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 0);
    ASSERT_TRUE(o);
    o->SetWorldPosition(5, 1, 3);
    o->Rotate(float(M_PI / 2));
    const Vec3 p = o->GetWorldPosition();
    EXPECT_FLOAT_EQ(p.x, 5);
    EXPECT_FLOAT_EQ(p.y, 1);
    EXPECT_FLOAT_EQ(p.z, 3);
    float x, y, z;
    o->GetCurrentLookAt(x, y, z);
    EXPECT_NEAR(x, 1, 1e-6f);   // forward (0, 0, 1) turned a quarter about y
    EXPECT_NEAR(z, 0, 1e-6f);

    o->LookAt(5, 10);   // straight along -z in world terms (the z difference is negated)
    o->GetCurrentLookAt(x, y, z);
    EXPECT_NEAR(x, 0, 1e-6f);
    EXPECT_NEAR(z, -1, 1e-6f);
    EXPECT_FLOAT_EQ(o->GetWorldPosition().x, 5);
    Matrix before, after;
    o->GetWorldMatrix(before);
    o->LookAt(5.001f, 3.001f);   // too close: nothing changes
    o->GetWorldMatrix(after);
    EXPECT_EQ(before, after);
}

TEST_F(Object3dTest, SortDepthIsTheCameraSpaceDepthOfTheRealPosition) {
    DkObject3dPtr o = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 0);
    ASSERT_TRUE(o);
    // The camera stands at z = -6 looking along +z: the depth is the distance along that axis,
    // whatever the sideways and vertical offsets.
    const struct { Vec3 at; float depth; } cases[] = {
        {{0, 0, -4}, 2}, {{0, 0, 0}, 6}, {{3, -2, 10}, 16}, {{-50, 7, 100}, 106}};
    for (const auto& c : cases) {
        o->SetWorldPosition(c.at.x, c.at.y, c.at.z);
        EXPECT_NEAR(o->GetSortDepth(engine_->GetCamera().get()), c.depth, 1e-3f) << c.at.z;
    }
}

TEST_F(Object3dTest, DamagedXDataGivesMessagesAndNoObject) {
    const std::string strip = ReadWhole(Fixture("strip.x"));
    const size_t at = strip.find("Frame B0");
    ASSERT_NE(at, std::string::npos);
    struct Case {
        std::string data;
    } cases[] = {
        {"xof 0302txt 00"},                                             // header cut short
        {"xof 0303zip 0032" + strip.substr(16)},                         // an unknown format
        {strip.substr(0, at) + "Unknown Thing { 1; }\n" + strip.substr(at)},   // a template nobody declared
        {strip.substr(0, strip.size() / 2)},                             // counts past the data
    };
    for (const Case& c : cases)
        for (uint32_t policy : {0u, 1u}) {
            const unsigned long errors = kav::ErrorCount();
            EXPECT_FALSE(DkObject3d::CreateFromX(Device(), XSource::Memory(c.data), policy));
            EXPECT_FALSE(DkObject3d::CreateStaticFromX(Device(), XSource::Memory(c.data), policy));
            EXPECT_GE(kav::ErrorCount(), errors + 2);
            EXPECT_NE(kav::LastErrorText().find("DkObject3d: "), std::string::npos);
        }
}

TEST_F(Object3dTest, BoxSetterKeepsTheOffsetAndStandsOnTheOrigin) {
    DkObject3dPtr o = new DkObject3d_Animated_HW(Device());
    EXPECT_FLOAT_EQ(o->SharedInfo().sizeX, 8.0f);   // the constructor's 4 x 6 x 4 box
    o->SetBoxOffset(1, 2, 3);
    o->SetBox(2, 5, 6);
    const Shared3DInfo& s = o->SharedInfo();
    EXPECT_FLOAT_EQ(s.sizeX, 4);
    EXPECT_FLOAT_EQ(s.sizeZ, 12);
    EXPECT_FLOAT_EQ(s.boxOffset.x, 1);
    EXPECT_FLOAT_EQ(s.boxOffset.z, 3);
    float minY = 1e9f, maxY = -1e9f, maxX = -1e9f;
    for (const Vec3& c : s.corners) {
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
        maxX = std::max(maxX, c.x);
    }
    EXPECT_FLOAT_EQ(minY, 0);
    EXPECT_FLOAT_EQ(maxY, 5);
    EXPECT_FLOAT_EQ(maxX, 1);
}

TEST_F(Object3dTest, ProcessorAndDeviceSkinningDrawTheSamePixels) {
    DkObject3dPtr hw = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("humanoid.text.x")), 0);
    DkObject3dPtr sw = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("humanoid.text.x")), 1);
    ASSERT_TRUE(hw);
    ASSERT_TRUE(sw);
    // The same pose: the walk cycle's key 5 of the file's tracks, and a turned head.
    for (DkObject3d* o : {hw.get(), sw.get()}) {
        auto* a = static_cast<DkObject3d_Animated*>(o);
        kav::mesh::PoseRoot(*a->CurrentRoot(), 5, 9, 0.5f);
        o->SetFrameMatrix("NECK", math::MatrixRotationY(0.6f));
        o->Rotate(0.4f);
        o->SetWorldPosition(0, -0.2f, 0);
    }
    const std::vector<uint8_t> a = Draw({hw.get()});
    const std::vector<uint8_t> b = Draw({sw.get()});
    const int lit = Lit(a);
    EXPECT_GT(lit, 800);
    EXPECT_NEAR(Lit(b), lit, lit / 50);
    EXPECT_LT(Differing(a, b, 12), lit / 100) << "of " << lit << " lit pixels";
    EXPECT_GT(hw->GetTrianglesDrawed(), 1000);
    EXPECT_EQ(hw->GetTrianglesDrawed(), sw->GetTrianglesDrawed());
}

TEST_F(Object3dTest, TheSameSceneIsTheSamePictureAfterADeviceReset) {
    // A lit, skinned body and a static prop, as a display switch finds them: the device comes
    // back with its fresh states, and every light, material and state must be set again.
    DkObject3dPtr body = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("humanoid.text.x")), 0);
    DkObject3dPtr prop = LoadMsh("crate.msh");
    ASSERT_TRUE(body);
    ASSERT_TRUE(prop);
    body->SetWorldPosition(-0.8f, -0.2f, 0);
    body->SetColor(0.2f, 0, 0);
    prop->SetWorldPosition(1.2f, 0, 1);
    const std::vector<uint8_t> before = Draw({body.get(), prop.get()});
    ASSERT_GT(Lit(before), 800);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(engine_->ResetDevice());
        const std::vector<uint8_t> after = Draw({body.get(), prop.get()});
        EXPECT_EQ(Differing(before, after, 0), 0) << "of " << Lit(before) << " lit pixels";
    }
}

TEST_F(Object3dTwoBlendMatrices, TheSplitMeshDrawsTheSame) {
    ASSERT_EQ(Device()->GetCaps().maxVertexBlendMatrices, 2u);
    DkObject3dPtr split = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 0);
    DkObject3dPtr cpu = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 1);
    ASSERT_TRUE(split);
    for (DkObject3d* o : {split.get(), cpu.get()}) {
        o->SetFrameMatrix("B2", math::MatrixRotationZ(0.5f));
        o->SetFrameMatrix("B3", math::MatrixRotationZ(-0.3f));
        o->SetWorldPosition(0, -1.0f, 0);
    }
    const std::vector<uint8_t> a = Draw({split.get()});
    // The groups past the first three-bone group are blended on the processor.
    const auto* root = static_cast<DkObject3d_Animated*>(split.get())->CurrentRoot();
    const auto& pb = *root->frames[0].parts[0].buffers;
    EXPECT_EQ(pb.blended.influences, 3u);
    EXPECT_GT(pb.blended.splitGroup, 0u);
    EXPECT_LT(pb.blended.splitGroup, pb.blended.groups.size());
    const std::vector<uint8_t> b = Draw({cpu.get()});
    const int lit = Lit(a);
    EXPECT_GT(lit, 500);
    EXPECT_LT(Differing(a, b, 12), lit / 100 + 5) << "of " << lit;
}

TEST_F(Object3dTest, ThreeBoneGroupsDrawTheSameOnFourBlendMatrices) {
    DkObject3dPtr gpu = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 0);
    DkObject3dPtr cpu = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 1);
    for (DkObject3d* o : {gpu.get(), cpu.get()}) {
        o->SetFrameMatrix("B2", math::MatrixRotationZ(0.5f));
        o->SetFrameMatrix("B3", math::MatrixRotationZ(-0.3f));
        o->SetWorldPosition(0, -1.0f, 0);
    }
    const std::vector<uint8_t> a = Draw({gpu.get()});
    const std::vector<uint8_t> b = Draw({cpu.get()});
    const int lit = Lit(a);
    EXPECT_GT(lit, 500);
    EXPECT_LT(Differing(a, b, 12), lit / 100 + 5);
}

TEST_F(Object3dTest, HidingIgnoresCaseAndFlagsStopDrawing) {
    for (uint32_t policy : {0u, 1u}) {
        SCOPED_TRACE(policy);
        DkObject3dPtr o = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), policy);
        o->SetWorldPosition(0, -1, 0);
        EXPECT_GT(Lit(Draw({o.get()})), 500);
        o->HideObject("STRIP");
        EXPECT_EQ(Lit(Draw({o.get()})), 0);
        o->HideObject("no such part");
        o->ShowObject("strip");
        EXPECT_GT(Lit(Draw({o.get()})), 500);
        // The draw flag off (planar-shadow meshes): not drawn outside the stencil-blend pass.
        o->SetDrawFlag(false);
        EXPECT_EQ(Lit(Draw({o.get()})), 0);
        o->SetDrawFlag(true);
        // An occluder writes depth only.
        o->SetOccluder();
        EXPECT_EQ(Lit(Draw({o.get()})), 0);
        o->ClearOccluder();
        // A stencil-shadow mesh is never drawn.
        o->UseStencilShadow({-0.69f, 0.107f, 0.344f});
        EXPECT_EQ(o->kind, VOBJECT_SHADOW_VOLUME);
        EXPECT_EQ(Lit(Draw({o.get()})), 0);
    }
    DkObject3dPtr crate = LoadMsh("crate.msh", {kav::CreateWhiteTexture(Device(), 4, 4)});
    ASSERT_TRUE(crate);
    const std::string part = static_cast<DkObject3d_Static*>(crate.get())->Mesh()->name;
    std::string upper = part;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_GT(Lit(Draw({crate.get()})), 100);
    crate->HideObject(upper.c_str());
    EXPECT_EQ(Lit(Draw({crate.get()})), 0);
}

TEST_F(Object3dTest, AnOccluderHidesWhatIsBehindItWithoutColour) {
    DkObject3dPtr back = LoadMsh("crate.msh", {kav::CreateWhiteTexture(Device(), 4, 4)});
    ASSERT_TRUE(back);
    back->SetWorldPosition(0, 0.5f, 3);
    const int alone = Lit(Draw({back.get()}));
    ASSERT_GT(alone, 100);
    DkObject3dPtr front = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 0);
    front->SetWorldPosition(0, -1, 0);
    front->SetOccluder();
    const int hidden = Lit(Draw({back.get(), front.get()}));
    EXPECT_LT(hidden, alone / 2);   // the crate stands behind the strip, which shows no colour
    front->ClearOccluder();
    EXPECT_GT(Lit(Draw({back.get(), front.get()})), alone);
}

TEST_F(Object3dTest, PlanarShadowPassFlattensTheMesh) {
    DkObject3dPtr o = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 0);
    o->SetWorldPosition(0, 0, 0);
    o->SetDrawFlag(false);
    o->ShadowPlane().enabled = true;   // drawn by the render loop's stencil-blend pass only
    o->SetShadowAlpha(1.0f);
    // Flattened onto y = 0 from straight above, a vertical strip seen from the side is a line.
    const std::vector<uint8_t> flat = Draw({o.get()});
    o->ShadowPlane().enabled = false;
    o->SetDrawFlag(true);
    const std::vector<uint8_t> upright = Draw({o.get()});
    EXPECT_GT(Lit(upright), 500);
    EXPECT_LT(Lit(flat), Lit(upright) / 10);
}

TEST_F(Object3dTest, BlobShadowIsDrawnUnderTheObjectUntilReleasedOrSuppressed) {
    DkObject3dPtr o = DkObject3d::CreateFromX(Device(), XSource::File(Fixture("strip.x")), 0);
    ASSERT_TRUE(o);
    o->HideObject("Strip");   // only the shadow is left to see
    EXPECT_FALSE(o->CreateShadowFromFile(Fixture("no such picture.png")));
    ASSERT_TRUE(o->CreateShadowFromFile(Fixture("a.png")));
    Shared3DInfo& info = o->SharedInfo();
    ASSERT_TRUE(info.shadow);
    info.footprintX = 0;
    info.footprintZ = 0;
    info.shadow->SetSize(2, 2);
    o->SetShadowColor(1, 1, 1);
    o->SetShadowAlpha(1);
    EXPECT_GT(Lit(Draw({o.get()})), 50);
    o->SetShadowSuppressed(true);
    EXPECT_EQ(Lit(Draw({o.get()})), 0);
    o->SetShadowSuppressed(false);
    o->EnableShadow(false);
    EXPECT_EQ(Lit(Draw({o.get()})), 0);
    o->EnableShadow(true);
    o->SetShadowSuppressed(true);
    o->ReleaseShadow();
    EXPECT_FALSE(o->SharedInfo().shadow);
    EXPECT_FALSE(o->shadowSuppressed);
    EXPECT_EQ(Lit(Draw({o.get()})), 0);
}

TEST_F(Object3dTest, StaticClonesShareTheMeshAndCopySettings) {
    DkObject3dPtr crate = LoadMsh("crate.msh");
    ASSERT_TRUE(crate);
    crate->SetWorldPosition(1, 2, 3);
    crate->SetColor(0.5f, 0.25f, 0);
    crate->texturesEnabled = false;
    DkObject3dPtr copy = crate->Clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(dynamic_cast<DkObject3d_Static_HW*>(copy.get()), nullptr);
    EXPECT_EQ(static_cast<DkObject3d_Static*>(copy.get())->Mesh(), static_cast<DkObject3d_Static*>(crate.get())->Mesh());
    EXPECT_FLOAT_EQ(copy->GetWorldPosition().z, 3);
    EXPECT_FLOAT_EQ(copy->GetColor().y, 0.25f);
    EXPECT_FALSE(copy->texturesEnabled);
    EXPECT_EQ(&copy->SharedInfo(), &crate->SharedInfo());
    // Animated objects are not cloned.
    EXPECT_FALSE(LoadMsh("humanoid.msh")->Clone());
}

TEST_F(Object3dTest, NearestLightsDirectionalFirstAtMostEight) {
    auto& lights = engine_->DynamicLights();
    lights.clear();
    for (uint32_t i = 0; i < 10; ++i) {
        auto l = std::make_shared<DkLightDynamic>(Device(), "p" + std::to_string(i), i, true);
        l->SetPosition(float(10 - i), 0, 0);   // later lights are nearer the origin
        lights.push_back(l);
    }
    lights.push_back(std::make_shared<DkLightDynamic>(Device(), "sun", 10, false));
    LightProbe probe(Device());
    const std::vector<uint32_t> lit = probe.Select(*engine_, {0, 0, 0});
    ASSERT_EQ(lit.size(), 8u);
    EXPECT_EQ(lit[0], 10u);   // the directional light
    EXPECT_EQ(lit[1], 9u);    // then the nearest point lights
    EXPECT_EQ(lit[7], 3u);
    bool on = true;
    Device()->GetLightEnable(10, &on);
    EXPECT_FALSE(on);   // switched off again after drawing
}

TEST_F(Object3dTest, UpdatePosesFromTheAnimationAndOddStepsStaySafe) {
    DkObject3dPtr body = LoadMsh("humanoid.msh");
    ASSERT_TRUE(body);
    ASSERT_TRUE(body->SetAnimation("walk"));
    Matrix a, b;
    body->Update(0.0f, nullptr, false);
    ASSERT_TRUE(body->GetFrameMatrix("NECK", a));
    body->Update(0.3f, nullptr, false);
    ASSERT_TRUE(body->GetFrameMatrix("NECK", b));
    EXPECT_NE(a, b);
    body->Update(0.3f, nullptr, true);   // the manager only: the pose stays
    Matrix c;
    ASSERT_TRUE(body->GetFrameMatrix("NECK", c));
    EXPECT_EQ(b, c);
    for (float dt : {-1.0f, std::nanf(""), INFINITY, -INFINITY, 1e30f}) body->Update(dt, nullptr, false);
    body->SetAnimationSpeed(-5);
    body->Update(0.5f, nullptr, false);
    EXPECT_TRUE(body->SetAnimationInterpolated("run", -0.5f, -1));
    body->Update(0.5f, nullptr, false);
    EXPECT_GE(body->GetFramePosition(), 0.0f);
    Draw({body.get()});
    // An object without a hierarchy: nothing to pose or draw.
    DkObject3dPtr empty = new DkObject3d_Animated_SW(Device());
    empty->Update(0.5f, nullptr, false);
    EXPECT_FALSE(empty->GetFrameMatrix("NECK", c));
    Draw({empty.get()});
}

TEST_F(Object3dTest, NeckLooksTowardsAPointAndResets) {
    DkObject3dPtr body = LoadMsh("humanoid.msh");
    ASSERT_TRUE(body);
    Matrix rest, turned, back;
    ASSERT_TRUE(body->GetFrameMatrix("NECK", rest));
    // The body stands at the origin facing +z. The neck turns by the shortest arc from the
    // forward to the target (a target behind is mirrored through the position); targets on the
    // side the position frame's first row points to (+x here) leave it as it is.
    // A neck turns at most 70 degrees sideways and 35 up or down: targets farther round or
    // higher turn it that far and no farther.
    const float quarter = 3.14159265f / 4, degree = 3.14159265f / 180;
    const struct {
        Vec3 target;
        bool turns;
        float yaw, pitch = 0;
    } cases[] = {
        {{-1, 0, 1}, true, quarter},
        {{-1, 0, -1}, true, -quarter},
        {{-3, 0, 3}, true, quarter},
        {{1, 0, 1}, false, 0},
        {{-10, 0, 0.1f}, true, 70 * degree},       // almost square to the side
        {{-10, 0, -0.1f}, true, -70 * degree},
        {{0, 10, 1}, true, 0, 35 * degree},        // nearly straight up
        {{0, -10, 1}, true, 0, -35 * degree},      // at the feet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.x << "," << c.target.z);
        ASSERT_TRUE(body->NeckReset());
        ASSERT_TRUE(body->NeckLookAt(c.target.x, c.target.y, c.target.z));
        ASSERT_TRUE(body->GetFrameMatrix("NECK", turned));
        Matrix expected = rest;
        if (c.turns) {
            DkObject3dPtr reference = LoadMsh("humanoid.msh");
            ASSERT_TRUE(reference->SetFrameMatrix("NECK", math::MatrixRotationX(c.pitch) * math::MatrixRotationY(c.yaw)));
            ASSERT_TRUE(reference->GetFrameMatrix("NECK", expected));
            EXPECT_NE(rest, expected);
        }
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(turned.m[r][k], expected.m[r][k], 1e-4f) << r << k;
    }
    ASSERT_TRUE(body->NeckReset());
    ASSERT_TRUE(body->GetFrameMatrix("NECK", back));
    EXPECT_EQ(rest, back);
    EXPECT_FALSE(LoadMsh("crate.msh")->NeckLookAt(1, 1, 1));
}

TEST_F(Object3dTest, OtherExportersSkinnedFilesLoadIntoObjects) {
    const std::string folder = "/usr/share/assimp/models/X/";
    if (::access((folder + "anim_test.x").c_str(), R_OK) != 0) GTEST_SKIP() << "assimp-testmodels is not installed";
    // Its skin names a bone "joint3" that no frame of the file has: refused with the name.
    EXPECT_FALSE(DkObject3d::CreateFromX(Device(), XSource::File(folder + "anim_test.x"), 0));
    EXPECT_NE(kav::LastErrorText().find("joint3"), std::string::npos) << kav::LastErrorText();
    for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x",
                             "kwxport_test_cubewithvcolors.x", "fromtruespace_bin32.x", "test.x", "Testwuson.X", "BCN_Epileptic.X"}) {
        const std::string path = folder + name;
        for (uint32_t policy : {0u, 1u}) {
            SCOPED_TRACE(std::string(name) + " policy " + std::to_string(policy));
            const unsigned long errors = kav::ErrorCount();
            DkObject3dPtr o = DkObject3d::CreateFromX(Device(), XSource::File(path), policy);
            ASSERT_TRUE(o) << kav::LastErrorText();
            // Textures named by another machine's path are found beside the file.
            EXPECT_EQ(kav::ErrorCount(), errors) << kav::LastErrorText();
            o->Update(0.1f, nullptr, false);
            Draw({o.get()});
        }
    }
}

TEST_F(Object3dTest, TheLocationsLodModelIsAnOccluderFromTheFactory) {
    RegisterLocationLodFactory();
    LocationServices services;
    services.engine = engine_;
    cLocation location(services, Fixture("location_lod/test.loc"));
    ASSERT_TRUE(location.LodModel());
    DkObject3d* body = LodModelBody(location.LodModel().get());
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->IsOccluder());
    location.Update(0.1f);
    EXPECT_TRUE(location.LoadLodMesh(Fixture("lamp.chr")));
    ASSERT_TRUE(location.LodModel());
    body = LodModelBody(location.LodModel().get());
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->IsOccluder());   // loaded by script: drawn
}
