// The particle systems on a real engine (offscreen video driver, software GL): each kind in a
// picture, batches past the vertex buffer, device resets, clones, screen rectangles and
// damaged files through the script classes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine_window.h"
#include "tool_fixtures.h"
#include "particles/particle_script.h"
#include "render/zuravave.h"

namespace {

using kav::test::Fixture;
using kav::test::ReadWhole;

// Looks from (0, 2, -10) at (0, 2, 0), 45 degrees high.
class TestCamera : public DkCamera {
public:
    // Sets the view and projection on each call; these must stay equal to the matrices `Project`
    // rebuilds below, or every screen-position check in this file would look at the wrong pixels.
    void SetTransforms(gfx::Device* d) override {
        d->SetTransform(gfx::TS_VIEW, gfx::MatrixLookAtLH({0, 2, -10}, {0, 2, 0}, {0, 1, 0}));
        d->SetTransform(gfx::TS_PROJECTION, gfx::MatrixPerspectiveFovLH(3.14159265f / 4, 4.0f / 3, 0.5f, 100));
    }
    // The render offset is ignored, so the picture depends only on the fixed view and projection.
    void SetRenderOffset(float, float) override {}
};

// A PNG of B, G, R, A rows (stored as RGB), for looking at the pictures.
void WritePng(const std::string& path, const std::vector<uint8_t>& bgra, uint32_t w, uint32_t h) {
    // Each PNG scanline starts with filter byte 0 (none), followed by R, G, B triplets taken from
    // the B, G, R, A input as p[2], p[1], p[0]; alpha is dropped.
    std::string raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
            raw += {char(p[2]), char(p[1]), char(p[0])};
        }
    }
    // `compressBound` gives the worst-case output size, `compress` writes the real size back into
    // `size`, and `resize` trims the buffer to it.
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(size);
    std::ofstream out(path, std::ios::binary);
    // PNG stores lengths, dimensions and CRCs as big-endian 32-bit values, most significant byte
    // first.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // A chunk's length counts only its data, while its CRC covers the four type letters plus the
    // data, so both are taken over `body`.
    auto chunk = [&](const char* type, const std::string& data) {
        const std::string body = type + data;
        out << be32(uint32_t(data.size())) << body
            << be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    out << "\x89PNG\r\n\x1a\n";
    // After width and height come bit depth 8, colour type 2 (truecolour RGB), and zero for
    // compression, filter and interlace, which matches the unfiltered RGB rows above.
    chunk("IHDR", be32(w) + be32(h) + std::string{8, 2, 0, 0, 0});
    chunk("IDAT", packed);
    chunk("IEND", "");
}

class ParticleDeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;

    // The services point at this fixture's engine, registry, clock and seeded random, so every
    // particle object built from `services_` shares them.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(kav::test::OpenEngineWindow("particles", kWidth, kHeight, window_, engine_));
        engine_->SetCamera(std::make_shared<TestCamera>());
        services_.engine = engine_;
        services_.registry = &registry_;
        services_.clock = &clock_;
        services_.random = &random_;
    }
    // The engine is released from both holders before the window it draws into is destroyed.
    void TearDown() override {
        services_.engine.reset();
        engine_.reset();
        if (window_) SDL_DestroyWindow(window_);
    }
    gfx::Device* Device() const { return engine_->GetDevice(); }

    // Renders one frame and copies the front buffer into `picture_`; every pixel check reads the
    // picture from the most recent call.
    void Frame() {
        ASSERT_EQ(engine_->Frame(false), gfx::OK);
        ASSERT_EQ(Device()->GetFrontBufferData(&picture_, &width_, &height_), gfx::OK);
    }
    // Counts pixels in the half-open box [x0,x1)×[y0,y1) where blue, green or red exceeds the
    // threshold. The box is clamped to the picture, so off-screen or inverted boxes give 0. For
    // example, Lit(x-1,y-1,x+2,y+2) covers the 3×3 block around (x,y).
    int Lit(int x0, int y0, int x1, int y1, int threshold = 40) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min<int>(y1, height_); ++y)
            for (int x = std::max(0, x0); x < std::min<int>(x1, width_); ++x) {
                const uint8_t* p = &picture_[(size_t(y) * width_ + x) * 4];
                n += p[0] > threshold || p[1] > threshold || p[2] > threshold;
            }
        return n;
    }
    int LitAll() const { return Lit(0, 0, kWidth, kHeight); }
    // Bytes come in B, G, R, A order, so p[0] is blue and p[2] is red.
    const uint8_t* Pixel(int x, int y) const { return &picture_[(size_t(y) * width_ + x) * 4]; }
    void Save(const std::string& name) const { WritePng(name, picture_, width_, height_); }

    SDL_Window* window_ = nullptr;
    std::shared_ptr<ZuRavave> engine_;
    kav::ParticleRegistry registry_;
    kav::ManualClock clock_;
    // The fixed seed makes particle launches repeat from run to run.
    math::Random random_{11};
    kav::ParticleServices services_;
    std::vector<uint8_t> picture_;
    uint32_t width_ = 0, height_ = 0;
};

// The screen point of a world point with the test camera.
void Project(float x, float y, float z, int* sx, int* sy) {
    // Builds the same view-times-projection as `TestCamera`. With row vectors, a point times the
    // matrix gives clip x, y and w from columns 0, 1 and 3.
    const gfx::Matrix m = gfx::MatrixLookAtLH({0, 2, -10}, {0, 2, 0}, {0, 1, 0}) *
                          gfx::MatrixPerspectiveFovLH(3.14159265f / 4, 4.0f / 3, 0.5f, 100);
    const float cx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    const float cy = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    const float cw = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
    *sx = int((cx / cw + 1) * 0.5f * 320);
    *sy = int((1 - cy / cw) * 0.5f * 240);
}

TEST_F(ParticleDeviceTest, EachKindShowsInItsPicture) {
    struct Case { const char* file; kav::ParticleKind kind; int frames; int minLit; };
    const Case cases[] = {
        {"fountain.psb", kav::ParticleKind::Spray, 40, 300},
        {"burst.psb", kav::ParticleKind::Explosion, 12, 300},
        {"flakes.psb", kav::ParticleKind::Snow, 10, 150},
        {"points.psb", kav::ParticleKind::Spray, 40, 100},  // no bounding box
    };
    for (const Case& c : cases) {
        std::array<int32_t, 4> rect{};
        int insideRect = 0;
        // The generic lambda takes each concrete system by value. It steps the system 1/32 s and
        // renders once per step, leaving the last frame in `picture_`.
        auto run = [&](auto ps) {
            ASSERT_TRUE(ps.loaded) << c.file;
            ps.Start();
            for (int i = 0; i < c.frames; ++i) {
                ps.Update(1.0f / 32);
                Frame();
            }
            // Snow has no object rectangle, so this branch is compiled out for `PS_Snow`.
            if constexpr (!std::is_same_v<decltype(ps), kav::PS_Snow>) {
                rect = ps.GetObjectRectangle2D(nullptr);
                // The rectangle's right and bottom edges are inclusive, hence the +1 on both.
                insideRect = Lit(rect[0], rect[1], rect[2] + 1, rect[3] + 1);
            }
        };
        const std::string path = Fixture(c.file);
        if (c.kind == kav::ParticleKind::Spray) run(kav::PS_Spray(services_, nullptr, path));
        if (c.kind == kav::ParticleKind::Explosion) run(kav::PS_Explosion(services_, nullptr, path));
        if (c.kind == kav::ParticleKind::Snow) run(kav::PS_Snow(services_, nullptr, path));
        Save(std::string(c.file) + ".png");
        const int lit = LitAll();
        EXPECT_GT(lit, c.minLit) << c.file;
        // Snow and points.psb have no bounding box, so their rectangle stays zeroed and the box
        // checks are skipped.
        if (c.kind != kav::ParticleKind::Snow && std::string(c.file) != "points.psb") {
            EXPECT_LT(rect[0], rect[2]) << c.file;
            // The box stands on the emitter: the fountain stays inside it, the burst's
            // centre is on its bottom face.
            if (c.kind == kav::ParticleKind::Spray)
                EXPECT_GT(insideRect, lit * 9 / 10) << c.file << " rect " << rect[0] << "," << rect[1] << " "
                                                    << rect[2] << "," << rect[3];
            else
                EXPECT_GT(insideRect, lit / 4) << c.file;
        }
    }
    // Nothing queued: nothing drawn.
    Frame();
    // Every system from the loop is destroyed by now, so a fresh frame must have no pixel above
    // the threshold.
    EXPECT_EQ(LitAll(), 0);
}

TEST_F(ParticleDeviceTest, FountainRisesAboveItsEmitterAndIsBlue) {
    kav::PS_Spray ps(services_, nullptr, Fixture("fountain.psb"));
    ASSERT_TRUE(ps.loaded);
    ps.Start();
    for (int i = 0; i < 30; ++i) ps.Update(1.0f / 32);
    Frame();
    // Launched at most at 7 per second against 4.8 per second squared: at most 5.1 high.
    int x, yBase, yTop, yAbove;
    // A higher world point gets a smaller screen y, so yTop < yBase. The peak is 7²/(2·4.8) ≈ 5.1,
    // so 5.6 leaves a margin above which nothing may be lit.
    Project(0, 0, 0, &x, &yBase);
    Project(0, 1.5f, 0, &x, &yTop);
    Project(0, 5.6f, 0, &x, &yAbove);
    EXPECT_GT(Lit(x - 10, yTop, x + 10, yBase), 40);
    EXPECT_EQ(Lit(0, 0, kWidth, yAbove), 0);
    // Additive blending of a blue-white colour: blue is the strongest channel.
    const uint8_t* p = Pixel(x, (yTop + yBase) / 2);
    EXPECT_GE(p[0], p[2]);
}

// A system whose slots are set by hand on a grid in the plane z = 0.
std::unique_ptr<kav::DkParticleSystem> GridSystem(gfx::Device* device, int columns, int rows, bool points) {
    // `maxSprite` sizes the slot array to exactly the grid, and `fixSize` follows `points`,
    // choosing between the two drawing paths the batch test covers.
    auto s = kav::CreateParticleSystem(kav::ParticleKind::Spray);
    kav::ParticleParams p;
    p.system.maxSprite = uint32_t(columns * rows);
    p.system.fixSize = points ? 1 : 0;
    p.system.fixSizeValue = 0.05f;
    s->SetParams(p, device);
    s->Recreate(device);
    // Column is i % columns and row is i / columns, placed at cell centres across x in [-5,5] and
    // y in [-1.5,5.5]. With 40 columns, particle 0 sits at x = -5 + 10·0.5/40 = -4.875.
    for (int i = 0; i < columns * rows; ++i) {
        kav::Particle& q = s->particles[size_t(i)];
        q.live = true;
        q.age = 0.5f;
        q.position = {-5.0f + 10.0f * (i % columns + 0.5f) / columns, -1.5f + 7.0f * (i / columns + 0.5f) / rows, 0};
        q.size = 0.08f;
        q.alpha = 1;
        q.drawnAlpha = 1;
        q.drawnColor = {1, 1, 1};
    }
    return s;
}

TEST_F(ParticleDeviceTest, BatchesPastTheBufferDrawEveryParticle) {
    for (bool points : {true, false}) {
        // 1200 points: batches of 512 through the 2048-vertex buffer; 1200 billboards: four
        // calls of at most 341 squares through the 2048-vertex array.
        constexpr int kColumns = 40, kRows = 30;
        // The object is queued with `AddObject` before each `Frame`, so both frames draw it.
        auto object = kav::MakeParticleObject(GridSystem(Device(), kColumns, kRows, points), &registry_);
        engine_->AddObject(object.get());
        Frame();
        engine_->AddObject(object.get());  // a second frame continues round the ring buffer
        Frame();
        Save(points ? "grid_points.png" : "grid_billboards.png");
        // A particle counts as missing when the 3×3 block around its projected centre is
        // completely dark.
        int missing = 0;
        for (const kav::Particle& q : object->System()->particles) {
            int x, y;
            Project(q.position.x, q.position.y, q.position.z, &x, &y);
            missing += Lit(x - 1, y - 1, x + 2, y + 2) == 0;
        }
        EXPECT_EQ(missing, 0) << (points ? "points" : "billboards");
    }
}

TEST_F(ParticleDeviceTest, DeviceResetRecreatesEverySystem) {
    kav::PS_Spray spray(services_, nullptr, Fixture("fountain.psb"));
    kav::PS_Snow snow(services_, nullptr, Fixture("flakes.psb"));
    ASSERT_TRUE(spray.loaded && snow.loaded);
    // Constructing each script object adds one system to the shared registry.
    EXPECT_EQ(registry_.Count(), 2u);
    const gfx::VertexBuffer* before = spray.System()->vertexBuffer.get();
    ASSERT_NE(before, nullptr);
    // After the reset, each registered system must have a new vertex buffer and point at the
    // current device, and drawing must work again.
    ASSERT_TRUE(engine_->ResetDevice());
    EXPECT_NE(spray.System()->vertexBuffer, nullptr);
    EXPECT_NE(snow.System()->vertexBuffer, nullptr);
    EXPECT_EQ(spray.System()->device, Device());
    spray.Start();
    for (int i = 0; i < 20; ++i) spray.Update(1.0f / 32);
    Frame();
    EXPECT_GT(LitAll(), 100);
}

TEST_F(ParticleDeviceTest, CloneDrawsOnItsOwn) {
    kav::cItemExplosion item(services_);
    ASSERT_TRUE(item.Load(Fixture("burst.psb")));
    item.SetPosition(-3, 2, 0);
    // The clone registers its own system, so the count rises to 2. Destroying the clone brings it
    // back to 1.
    std::unique_ptr<kav::cItemExplosion> clone = item.Clone();
    EXPECT_EQ(registry_.Count(), 2u);
    clone->SetPosition(3, 2, 0);
    EXPECT_EQ(item.GetRealPosition(), (std::array<float, 3>{-3, 2, 0}));
    // Only the clone is started, so the box around the original at x = -3 must stay dark while the
    // box around the clone at x = +3 lights up.
    clone->Start();  // only the clone bursts
    for (int i = 0; i < 6; ++i) {
        item.Update(1.0f / 32);
        clone->Update(1.0f / 32);
    }
    Frame();
    int left, right, y;
    Project(-3, 2, 0, &left, &y);
    Project(3, 2, 0, &right, &y);
    EXPECT_EQ(Lit(left - 30, y - 30, left + 30, y + 30), 0);
    EXPECT_GT(Lit(right - 30, y - 30, right + 30, y + 30), 50);
    clone.reset();
    EXPECT_EQ(registry_.Count(), 1u);
}

TEST_F(ParticleDeviceTest, ScreenRectangleBehindTheCameraIsZero) {
    kav::cItemSpray item(services_);
    // An item that has not loaded a file gives an all-zero rectangle.
    EXPECT_EQ(item.ComputeScreenRect(nullptr), (std::array<float, 4>{}));  // not loaded
    ASSERT_TRUE(item.Load(Fixture("fountain.psb")));
    const std::array<float, 4> r = item.ComputeScreenRect(nullptr);
    int x0, y0, x1, y1;
    // The box spans ±1.5 in x and z and 0 to 4 in y. Its front face at z = -1.5 is nearest the
    // eye, so those corners set the rectangle's extents.
    Project(-1.5f, 4, -1.5f, &x0, &y0);  // nearest top-left corner
    Project(1.5f, 0, -1.5f, &x1, &y1);   // nearest bottom-right corner
    EXPECT_NEAR(r[0], x0, 1);
    EXPECT_NEAR(r[1], y0, 1);
    EXPECT_NEAR(r[2], x1, 1);
    EXPECT_NEAR(r[3], y1, 1);
    // Moved to z = -9, the front corners sit at z = -10.5, behind the eye at z = -10, which must
    // give an all-zero rectangle.
    item.SetPosition(0, 2, -9);  // the front corners are behind the eye
    EXPECT_EQ(item.ComputeScreenRect(nullptr), (std::array<float, 4>{}));
}

TEST_F(ParticleDeviceTest, DamagedFilesLeaveTheObjectUnusable) {
    const std::string good = ReadWhole(Fixture("fountain.psb"));
    // The fixture embeds a PNG image; overwriting its 8-byte signature leaves a file whose image
    // cannot be decoded.
    const size_t pngAt = good.find("\x89PNG");
    ASSERT_NE(pngAt, std::string::npos);
    struct Case { const char* name; std::string bytes; bool enabled; };
    std::string badImage = good;
    badImage.replace(pngAt, 8, "NOTANIMG");
    // The first three bytes are the tag. An unknown tag or an empty file leave the object
    // disabled, while the other cases stay enabled, yet none of them may report `loaded`.
    const Case cases[] = {
        {"unknown_tag.psb", "XYZ" + good.substr(3), false},
        {"cut.psb", good.substr(0, 200), true},
        {"no_end.psb", good.substr(0, good.size() - 8), true},
        {"bad_image.psb", badImage, true},
        {"empty.psb", "", false},
        {"snow_tag.psb", "SNW" + good.substr(3), true},  // a spray class cannot load snow
    };
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of the statement, so the whole file is written
        // before the loader opens it.
        std::ofstream(c.name, std::ios::binary) << c.bytes;
        kav::PS_Spray ps(services_, nullptr, c.name);
        EXPECT_EQ(ps.IsEnable(), c.enabled) << c.name;
        EXPECT_FALSE(ps.loaded) << c.name;
        ps.Start();
        ps.Update(0.1f);  // harmless
        kav::cItemSpray item(services_);
        EXPECT_FALSE(item.Load(c.name)) << c.name;
        // An item that failed to load still accepts `Update` and `Start`, and its `Update` returns
        // true.
        EXPECT_TRUE(item.Update(0.1f));
        item.Start();
        EXPECT_EQ(item.GetRealPosition(), (std::array<float, 3>{}));
    }
    // A path that does not exist leaves the system disabled.
    kav::cParticleSystem missing(services_, "no/such/file.psb");
    EXPECT_FALSE(missing.IsEnable());
    kav::cItemSnow snow(services_);
    EXPECT_FALSE(snow.Load("no/such/file.psb"));
    // A last frame is rendered after the failed loads.
    Frame();
}

}  // namespace
