// Deferred and merged draws: a run sent as one draw call gives the same pixels as its draws
// sent one by one; array-texture layers sample like plain textures; anything that changes
// what a waiting run reads (texture updates, buffer locks, state changes) sends it first.
// Every case runs on the persistently mapped path, on the fallback without buffer storage,
// and with managed textures kept out of arrays.
#include <cmath>
#include <cstring>
#include <set>

#include "gfx_test_env.h"
#include "platform/gfx/gl_device.h"

using namespace gfx;
using namespace gfxtest;

namespace {

enum class Path { kPersistent, kNoBufferStorage, kNoTextureArrays };

struct Image {
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
};

class GfxBatch : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        PrepareWindowAttributes();
        window_ = SDL_CreateWindow("batch", 0, 0, int(kWidth), int(kHeight), SDL_WINDOW_OPENGL);
        ASSERT_NE(window_, nullptr);
        AdapterLimits limits;
        limits.noBufferStorage = GetParam() == Path::kNoBufferStorage;
        limits.noTextureArrays = GetParam() == Path::kNoTextureArrays;
        SetAdapterLimits(limits);
        std::string error;
        adapter_ = OpenAdapter(window_, &error);
        SetAdapterLimits(AdapterLimits{});
        ASSERT_NE(adapter_, nullptr) << error;
        PresentParameters p;
        p.backBufferWidth = kWidth;
        p.backBufferHeight = kHeight;
        p.backBufferFormat = FMT_A8R8G8B8;
        ASSERT_EQ(adapter_->CreateDevice(p, &dev_), OK) << LastErrorText();
        gl_ = dynamic_cast<GlDevice*>(dev_.get());
        ASSERT_NE(gl_, nullptr);
        ClearAll();
    }

    void TearDown() override {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        dev_.reset();
        adapter_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    void ClearAll() { ASSERT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040, 1.0f, 0), OK); }

    // Sends the waiting run: a clear of a rectangle outside the viewport draws nothing.
    void Separate() {
        const Rect outside{int32_t(kWidth) + 5, 0, int32_t(kWidth) + 9, 4};
        ASSERT_EQ(dev_->Clear(1, &outside, CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), OK);
    }

    Image Grab() {
        Image i;
        EXPECT_EQ(dev_->GetBackBufferData(&i.bgra, &i.w, &i.h), OK);
        return i;
    }

    Bgra At(const Image& i, int x, int y) {
        const uint8_t* p = i.bgra.data() + (size_t(y) * i.w + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    uint64_t GlDraws() const { return gl_->GetCounters().glDraws; }

    // A texture with a colour gradient and partial alpha, so filtering, blending and the
    // layer all show in the pixels.
    std::shared_ptr<Texture> Gradient(uint32_t size, int seed, Pool pool = POOL_MANAGED, uint32_t levels = 1) {
        std::shared_ptr<Texture> tex;
        EXPECT_EQ(dev_->CreateTexture(size, size, levels, 0, FMT_A8R8G8B8, pool, &tex), OK);
        if (!tex) return nullptr;
        for (uint32_t l = 0; l < tex->LevelCount(); ++l) {
            LockedRect lr;
            EXPECT_EQ(tex->Lock(l, &lr, nullptr, 0), OK);
            const uint32_t n = tex->Width(l);
            for (uint32_t y = 0; y < n; ++y)
                for (uint32_t x = 0; x < n; ++x) {
                    const uint32_t v = ColorARGB(uint8_t(128 + 127 * ((x + y + l) & 1)), uint8_t(40 * seed + 30 * l),
                                                 uint8_t(x * 255 / n), uint8_t(y * 255 / n));
                    std::memcpy(static_cast<uint8_t*>(lr.bits) + y * uint32_t(lr.pitch) + x * 4, &v, 4);
                }
            EXPECT_EQ(tex->Unlock(l), OK);
        }
        return tex;
    }

    std::shared_ptr<Texture> MakeSolid(Color c) {
        std::shared_ptr<Texture> tex;
        EXPECT_EQ(dev_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex), OK);
        LockedRect lr;
        EXPECT_EQ(tex->Lock(0, &lr, nullptr, 0), OK);
        for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(lr.bits)[i] = c;
        EXPECT_EQ(tex->Unlock(0), OK);
        return tex;
    }

    void DrawRect(float x0, float y0, float x1, float y1, float z, Color color) {
        const RhwVertex v[4] = {
            {x0 - 0.5f, y0 - 0.5f, z, 1, color, 0, 0}, {x1 - 0.5f, y0 - 0.5f, z, 1, color, 1, 0},
            {x0 - 0.5f, y1 - 0.5f, z, 1, color, 0, 1}, {x1 - 0.5f, y1 - 0.5f, z, 1, color, 1, 1},
        };
        ASSERT_EQ(dev_->SetVertexShader(kRhwFvf), OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), OK);
    }

    void BlendAndFilter() {
        dev_->SetRenderState(RS_ALPHABLENDENABLE, 1);
        dev_->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        dev_->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        dev_->SetRenderState(RS_CULLMODE, CULL_NONE);
        dev_->SetRenderState(RS_LIGHTING, 0);
        dev_->SetTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR);
        dev_->SetTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
        dev_->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        dev_->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        dev_->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
        dev_->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    }

    // A quad turned by angle about (cx, cy), corners in strip order.
    static void Quad(float cx, float cy, float half, float angle, Color color, RhwVertex* v) {
        const float c = std::cos(angle) * half, s = std::sin(angle) * half;
        const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            const float x = corners[i][0], y = corners[i][1];
            v[i] = {cx + x * c - y * s, cy + x * s + y * c, 0.5f, 1, color, corners[i][2], corners[i][3]};
        }
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<Adapter> adapter_;
    std::unique_ptr<Device> dev_;
    GlDevice* gl_ = nullptr;
};

TEST_P(GfxBatch, MergedDrawsGiveThePixelsOfSeparateDraws) {
    std::shared_ptr<Texture> textures[4];
    for (int t = 0; t < 4; ++t) textures[t] = Gradient(8, t);
    std::shared_ptr<VertexBuffer> vb;
    ASSERT_EQ(dev_->CreateVertexBuffer(64 * sizeof(RhwVertex), USAGE_DYNAMIC | USAGE_WRITEONLY, kRhwFvf,
                                       POOL_DEFAULT, &vb), OK);
    // Strips (user pointer), fans and split triangle lists (one dynamic buffer), neighbours
    // alternating between textures, overlapping, with blending: order and layers both show.
    auto scene = [&](bool separate) {
        BlendAndFilter();
        dev_->SetVertexShader(kRhwFvf);
        for (int i = 0; i < 10; ++i) {
            RhwVertex v[4];
            Quad(10.0f + 4.5f * float(i), 12.0f + float(i % 3), 7.3f, 0.3f * float(i), 0xFFFFFFFF - 0x10000000u * uint32_t(i), v);
            dev_->SetTexture(0, textures[i % 4]);
            ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), OK);
            if (separate) Separate();
        }
        dev_->SetStreamSource(0, vb, sizeof(RhwVertex));
        for (int i = 0; i < 6; ++i) {
            void* data = nullptr;
            ASSERT_EQ(vb->Lock(uint32_t(i) * 6 * sizeof(RhwVertex), 6 * sizeof(RhwVertex), &data, LOCK_NOOVERWRITE), OK);
            auto* v = static_cast<RhwVertex*>(data);
            const float cx = 8.0f + 9.0f * float(i), cy = 34.0f;
            v[0] = {cx, cy, 0.5f, 1, 0xE0FFFFFF, 0.5f, 0.5f};
            for (int k = 0; k < 5; ++k) {
                const float a = 1.2566f * float(k) + 0.2f * float(i);
                v[k + 1] = {cx + 7.0f * std::cos(a), cy + 7.0f * std::sin(a), 0.5f, 1, 0xC0FFFFFF,
                            0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)};
            }
            ASSERT_EQ(vb->Unlock(), OK);
            dev_->SetTexture(0, textures[(i + 1) % 4]);
            ASSERT_EQ(dev_->DrawPrimitive(PT_TRIANGLEFAN, uint32_t(i) * 6, 4), OK);
            if (separate) Separate();
        }
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(36 * sizeof(RhwVertex), 12 * sizeof(RhwVertex), &data, LOCK_NOOVERWRITE), OK);
        auto* v = static_cast<RhwVertex*>(data);
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < 3; ++k)
                v[t * 3 + k] = {2.0f + 15.0f * float(t) + 11.0f * float(k == 1), 40.0f + 7.0f * float(k == 2),
                                0.5f, 1, 0xFFFFFFFF, float(k == 1), float(k == 2)};
        ASSERT_EQ(vb->Unlock(), OK);
        for (int t = 0; t < 4; t += 2) {  // vertices 36..38 and 42..44: not contiguous
            dev_->SetTexture(0, textures[t]);
            ASSERT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 36 + uint32_t(t) * 3, 1), OK);
            if (separate) Separate();
        }
    };
    const uint64_t d0 = GlDraws();
    scene(false);
    const Image merged = Grab();
    const uint64_t mergedDraws = GlDraws() - d0;
    ClearAll();
    const uint64_t d1 = GlDraws();
    scene(true);
    const Image separate = Grab();
    const uint64_t separateDraws = GlDraws() - d1;
    EXPECT_EQ(separateDraws, 18u);
    if (GetParam() == Path::kNoTextureArrays) EXPECT_EQ(mergedDraws, separateDraws);  // no neighbours share a texture
    else EXPECT_EQ(mergedDraws, 3u);  // one per primitive type
    ASSERT_EQ(merged.bgra.size(), separate.bgra.size());
    size_t differing = 0;
    for (size_t i = 0; i < merged.bgra.size(); ++i) differing += merged.bgra[i] != separate.bgra[i];
    EXPECT_EQ(differing, 0u);
    // The scene did draw: the background is gone in places.
    EXPECT_NE(At(merged, 10, 12).r, 0x20);
}

TEST_P(GfxBatch, SpriteRunGivesThePixelsOfQuadByQuad) {
    auto tex = Gradient(16, 2);
    std::unique_ptr<Sprite> sprite;
    ASSERT_EQ(CreateSprite(dev_.get(), &sprite), OK);
    std::vector<Sprite::Quad> quads;
    for (int i = 0; i < 8; ++i) {
        const Matrix m = MatrixScaling(1.0f + 0.25f * float(i % 3), 1.5f, 1) * MatrixRotationZ(0.2f * float(i)) *
                         MatrixTranslation(4.0f + 7.0f * float(i), 6.0f + 3.0f * float(i % 4), 0);
        quads.push_back({Rect{i % 4, 1, 9 + i % 5, 12}, m});
    }
    ASSERT_EQ(sprite->Begin(), OK);
    ASSERT_EQ(sprite->DrawTransformRun(tex, quads.data(), uint32_t(quads.size()), 0xE0FFC080), OK);
    ASSERT_EQ(sprite->End(), OK);
    const Image run = Grab();
    ClearAll();
    ASSERT_EQ(sprite->Begin(), OK);
    for (const Sprite::Quad& q : quads) {
        ASSERT_EQ(sprite->DrawTransform(tex, &q.src, q.transform, 0xE0FFC080), OK);
        Separate();
    }
    ASSERT_EQ(sprite->End(), OK);
    const Image single = Grab();
    EXPECT_TRUE(run.bgra == single.bgra);
    EXPECT_NE(At(run, 5, 8).r, 0x20);
    EXPECT_EQ(dev_->GetTexture(0), nullptr);  // states restored by End as for single draws
}

TEST_P(GfxBatch, ArrayLayersSampleLikePlainTextures) {
    // Mipmapped and filtered both ways: a managed texture (an array layer unless arrays are
    // off) against the same texels in the default pool (always a plain texture).
    auto first = Gradient(16, 1);  // takes layer 0, so the compared one is a later layer
    auto managed = Gradient(16, 3, POOL_MANAGED, 3);
    auto plain = Gradient(16, 3, POOL_DEFAULT, 3);
    auto* gm = dynamic_cast<GlTexture*>(managed.get());
    auto* gp = dynamic_cast<GlTexture*>(plain.get());
    ASSERT_TRUE(gm && gp);
    EXPECT_EQ(gm->InArray(), GetParam() != Path::kNoTextureArrays);
    EXPECT_FALSE(gp->InArray());
    auto draw = [&](const std::shared_ptr<Texture>& tex) {
        ClearAll();
        BlendAndFilter();
        dev_->SetTextureStageState(0, TSS_MIPFILTER, TEXF_LINEAR);
        dev_->SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_MIRROR);
        dev_->SetTexture(0, tex);
        dev_->SetVertexShader(kRhwFvf);
        RhwVertex v[4];
        Quad(12, 12, 10, 0.4f, 0xFFFFFFFF, v);  // magnified
        for (RhwVertex& x : v) x.u *= 2.5f;      // wraps by mirroring
        dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex));
        Quad(40, 30, 3, 0.1f, 0xFFFFFFFF, v);   // minified: lower levels
        dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex));
        return Grab();
    };
    const Image a = draw(managed), b = draw(plain);
    EXPECT_TRUE(a.bgra == b.bgra);
    EXPECT_NE(At(a, 12, 12).g, 0x30);
}

TEST_P(GfxBatch, TextureNeverLockedSamplesItsZeroedTexels) {
    // A new texture's levels reach GL when unlocked or before its first draw; one never
    // locked must not show what a texture before it left in the same array layer.
    auto keeper = MakeSolid(0xFF00FF00);  // keeps the array when the red texture goes
    {
        auto old = MakeSolid(0xFFFF0000);
        dev_->SetRenderState(RS_LIGHTING, 0);
        dev_->SetTexture(0, old);
        DrawRect(2, 2, 10, 10, 0.5f, 0xFFFFFFFF);
        dev_->SetTexture(0, nullptr);
    }
    std::shared_ptr<Texture> fresh;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, FMT_X8R8G8B8, POOL_MANAGED, &fresh), OK);
    std::shared_ptr<Texture> same;  // the freed layer's kind: the red texture's format
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &same), OK);
    dev_->SetTexture(0, same);
    DrawRect(12, 2, 20, 10, 0.5f, 0xFFFFFFFF);
    dev_->SetTexture(0, fresh);
    DrawRect(22, 2, 30, 10, 0.5f, 0xFFFFFFFF);
    const Image i = Grab();
    EXPECT_EQ(At(i, 5, 5).r, 255);
    for (int x : {15, 25}) {
        const Bgra p = At(i, x, 5);
        EXPECT_EQ(p.r, 0) << x;
        EXPECT_EQ(p.g, 0) << x;
        EXPECT_EQ(p.b, 0) << x;
    }
}

TEST_P(GfxBatch, FillReplacesAWholeLevelAndRefusesAnythingElse) {
    auto tex = MakeSolid(0xFFFF0000);
    dev_->SetRenderState(RS_LIGHTING, 0);
    dev_->SetTexture(0, tex);
    DrawRect(2, 2, 10, 10, 0.5f, 0xFFFFFFFF);  // waits in the run while the level changes
    auto pixels = [](Color c, size_t count) {
        std::vector<uint8_t> bytes(count * 4);
        for (size_t i = 0; i < count; ++i) std::memcpy(&bytes[i * 4], &c, 4);
        return bytes;
    };
    struct Case {
        size_t texels;
        bool locked;
    } refused[] = {{15, false}, {17, false}, {0, false}, {16, true}};
    for (const Case& c : refused) {
        std::vector<uint8_t> bytes = pixels(0xFF0000FF, c.texels);
        LockedRect lr;
        if (c.locked) {
            ASSERT_EQ(tex->Lock(0, &lr, nullptr, LOCK_READONLY), OK);
        }
        EXPECT_EQ(tex->Fill(0, std::move(bytes)), ERR_INVALIDCALL) << c.texels;
        EXPECT_EQ(bytes.size(), c.texels * 4) << c.texels;  // left where it was
        if (c.locked) {
            ASSERT_EQ(tex->Unlock(0), OK);
        }
    }
    EXPECT_EQ(tex->Fill(1, pixels(0xFF0000FF, 4)), ERR_INVALIDCALL);  // no such level
    ASSERT_EQ(tex->Fill(0, pixels(0xFF00FF00, 16)), OK);
    DrawRect(12, 2, 20, 10, 0.5f, 0xFFFFFFFF);
    LockedRect lr;
    ASSERT_EQ(tex->Lock(0, &lr, nullptr, LOCK_READONLY), OK);
    EXPECT_EQ(static_cast<const uint32_t*>(lr.bits)[15], 0xFF00FF00u);  // the CPU copy is the filled level
    ASSERT_EQ(tex->Unlock(0), OK);
    const Image i = Grab();
    EXPECT_EQ(At(i, 5, 5).r, 255);  // drawn before the fill
    EXPECT_EQ(At(i, 5, 5).g, 0);
    EXPECT_EQ(At(i, 15, 5).g, 255);
    EXPECT_EQ(At(i, 15, 5).r, 0);
}

TEST_P(GfxBatch, ManyTexturesOfOneKindEachSampleTheirOwnTexels) {
    // More than the first array holds: later textures go to further arrays, and the earlier
    // ones keep their layers and texels.
    std::vector<std::shared_ptr<Texture>> textures;
    auto colour = [](int t) { return ColorARGB(255, uint8_t(18 * t), uint8_t(255 - 15 * t), uint8_t(7 * t)); };
    for (int t = 0; t < 14; ++t) textures.push_back(MakeSolid(colour(t)));
    dev_->SetRenderState(RS_LIGHTING, 0);
    for (int t = 0; t < 14; ++t) {
        dev_->SetTexture(0, textures[size_t(t)]);
        DrawRect(float(2 + 4 * t), 2, float(5 + 4 * t), 6, 0.5f, 0xFFFFFFFF);
    }
    const Image i = Grab();
    for (int t = 0; t < 14; ++t) {
        const Bgra p = At(i, 3 + 4 * t, 4);
        EXPECT_EQ(p.r, 18 * t) << t;
        EXPECT_EQ(p.g, 255 - 15 * t) << t;
        EXPECT_EQ(p.b, 7 * t) << t;
    }
    if (GetParam() == Path::kNoTextureArrays) return;
    std::set<GLuint> arrays;
    for (const auto& t : textures) arrays.insert(static_cast<GlTexture*>(t.get())->Id());
    EXPECT_EQ(arrays.size(), 3u);  // 4 + 8 + 16 layers
}

TEST_P(GfxBatch, TextureUpdatedBetweenDrawsKeepsItsOldTexelsForTheFirst) {
    auto tex = MakeSolid(0xFFFF0000);
    auto other = MakeSolid(0xFF0000FF);  // another layer of the same array
    dev_->SetRenderState(RS_LIGHTING, 0);
    dev_->SetTexture(0, tex);
    DrawRect(2, 2, 10, 10, 0.5f, 0xFFFFFFFF);
    dev_->SetTexture(0, other);
    DrawRect(12, 2, 20, 10, 0.5f, 0xFFFFFFFF);
    LockedRect lr;
    ASSERT_EQ(tex->Lock(0, &lr, nullptr, 0), OK);
    for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(lr.bits)[i] = 0xFF00FF00;
    ASSERT_EQ(tex->Unlock(0), OK);
    dev_->SetTexture(0, tex);
    DrawRect(22, 2, 30, 10, 0.5f, 0xFFFFFFFF);
    const Image i = Grab();
    EXPECT_EQ(At(i, 5, 5).r, 255);  // drawn before the update
    EXPECT_EQ(At(i, 5, 5).g, 0);
    EXPECT_EQ(At(i, 15, 5).b, 255);
    EXPECT_EQ(At(i, 25, 5).g, 255);  // after it
    EXPECT_EQ(At(i, 25, 5).r, 0);
}

TEST_P(GfxBatch, BufferRangeLockedAgainBetweenDrawsKeepsTheFirstDraw) {
    std::shared_ptr<VertexBuffer> vb;
    ASSERT_EQ(dev_->CreateVertexBuffer(8 * sizeof(RhwVertex), USAGE_DYNAMIC | USAGE_WRITEONLY, kRhwFvf,
                                       POOL_DEFAULT, &vb), OK);
    dev_->SetRenderState(RS_LIGHTING, 0);
    dev_->SetVertexShader(kRhwFvf);
    dev_->SetStreamSource(0, vb, sizeof(RhwVertex));
    auto quadAt = [&](float x0, Color color, uint32_t flags) {
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 4 * sizeof(RhwVertex), &data, flags), OK);
        auto* v = static_cast<RhwVertex*>(data);
        v[0] = {x0 - 0.5f, 1.5f, 0.5f, 1, color, 0, 0};
        v[1] = {x0 + 7.5f, 1.5f, 0.5f, 1, color, 1, 0};
        v[2] = {x0 - 0.5f, 9.5f, 0.5f, 1, color, 0, 1};
        v[3] = {x0 + 7.5f, 9.5f, 0.5f, 1, color, 1, 1};
        ASSERT_EQ(vb->Unlock(), OK);
        ASSERT_EQ(dev_->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), OK);
    };
    quadAt(2, 0xFFFF0000, LOCK_NOOVERWRITE);
    quadAt(12, 0xFF00FF00, LOCK_NOOVERWRITE);  // same range: the red quad must be drawn first
    quadAt(22, 0xFF0000FF, LOCK_DISCARD);
    quadAt(32, 0xFFFFFF00, 0);
    const Image i = Grab();
    EXPECT_EQ(At(i, 5, 5).r, 255);
    EXPECT_EQ(At(i, 15, 5).g, 255);
    EXPECT_EQ(At(i, 15, 5).r, 0);
    EXPECT_EQ(At(i, 25, 5).b, 255);
    EXPECT_EQ(At(i, 35, 5).r, 255);
    EXPECT_EQ(At(i, 35, 5).g, 255);
    // Persistent mapping unless the adapter was told there is none.
    auto* store = &static_cast<GlVertexBuffer*>(vb.get())->Store();
    if (GetParam() == Path::kNoBufferStorage) EXPECT_FALSE(store->Persistent());
    else if (!(epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage")))
        GTEST_SKIP() << "no buffer storage on this context";
    else EXPECT_TRUE(store->Persistent());
}

TEST_P(GfxBatch, StateChangesSendTheRunAndEqualStatesJoinIt) {
    auto a = MakeSolid(0xFFFFFFFF), b = MakeSolid(0xFFFFFFFF);
    dev_->SetRenderState(RS_LIGHTING, 0);
    dev_->SetTexture(0, a);
    uint64_t d0 = GlDraws();
    DrawRect(2, 2, 10, 10, 0.5f, 0xFF808080);
    // States set and set back, the same texture set again: nothing GL sees changes.
    dev_->SetRenderState(RS_ALPHABLENDENABLE, 1);
    dev_->SetRenderState(RS_ALPHABLENDENABLE, 0);
    dev_->SetRenderState(RS_ZFUNC, CMP_ALWAYS);
    dev_->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(0, a);
    DrawRect(12, 2, 20, 10, 0.5f, 0xFF808080);
    Separate();
    EXPECT_EQ(GlDraws() - d0, 1u);
    // A real change: the first quad is drawn opaque, the second blended over it.
    d0 = GlDraws();
    DrawRect(22, 2, 30, 10, 0.5f, 0xFFFF0000);
    dev_->SetRenderState(RS_ALPHABLENDENABLE, 1);
    dev_->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    dev_->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    dev_->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    dev_->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    DrawRect(22, 2, 30, 10, 0.5f, 0x800000FF);
    // Another texture: the same array's next layer joins, a plain texture does not.
    dev_->SetTexture(0, b);
    DrawRect(32, 2, 40, 10, 0.5f, 0x800000FF);
    Separate();
    EXPECT_EQ(GlDraws() - d0, GetParam() == Path::kNoTextureArrays ? 3u : 2u);
    const Image i = Grab();
    EXPECT_EQ(At(i, 5, 5).r, 0x80);
    EXPECT_NEAR(At(i, 25, 5).r, 0x7F, 1);
    EXPECT_NEAR(At(i, 25, 5).b, 0x80, 1);
    EXPECT_NEAR(At(i, 35, 5).b, 0x80 + 0x40 * 0x7F / 255, 2);  // over the background
}

TEST_P(GfxBatch, RunsLongerThanTheIndexRingGrowIt) {
    // 12,288 strips of one pixel each in one run: their indices outgrow the index ring.
    auto a = MakeSolid(0xFFFF8000), b = MakeSolid(0xFF0080FF);
    dev_->SetRenderState(RS_LIGHTING, 0);
    auto scene = [&](bool separate) {
        for (int pass = 0; pass < 4; ++pass)
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    dev_->SetTexture(0, (x + y + uint32_t(pass)) % 2 ? a : b);
                    const uint8_t shade = uint8_t(64 * pass + x);
                    DrawRect(float(x), float(y), float(x + 1), float(y + 1), 0.5f, ColorARGB(255, shade, shade, 255));
                    if (separate && x % 16 == 15) Separate();
                }
    };
    scene(false);
    const Image merged = Grab();
    ClearAll();
    scene(true);
    const Image separate = Grab();
    EXPECT_TRUE(merged.bgra == separate.bgra);
    const Bgra p = At(merged, 3, 2);  // last pass: (3 + 2 + 3) even, texture b, shade 195
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.g, 0x80 * 195 / 255, 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, GfxBatch,
                         ::testing::Values(Path::kPersistent, Path::kNoBufferStorage, Path::kNoTextureArrays),
                         [](const ::testing::TestParamInfo<Path>& info) {
                             switch (info.param) {
                             case Path::kPersistent: return std::string("Persistent");
                             case Path::kNoBufferStorage: return std::string("NoBufferStorage");
                             default: return std::string("NoTextureArrays");
                             }
                         });

}  // namespace
