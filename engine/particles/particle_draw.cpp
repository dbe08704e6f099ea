// The device half of the particle systems: device objects, the particle state block, points
// through the ring vertex buffer, billboards through the module's billboard array, and the
// screen rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/matrix.h"
#include "particles/dk_particle_system.h"
#include "render/camera.h"
#include "render/state_block.h"

namespace kav {

namespace {

// The flags must describe ParticleVertex's field order: position, then packed colour, then one u,v
// pair.
constexpr uint32_t kFvf = gfx::FVF_XYZ | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;  // 0x142
constexpr uint32_t kBillboardVertices = _psystem::kVertexCapacity;
// Whole squares only: 341 squares of 6 vertices.
constexpr uint32_t kBillboardBatch = kBillboardVertices / 6 * 6;

// Shared by every system, like the device states they set.
DkStateBlock& ParticleStateBlock() {
    // Function-local statics are built on first use and shared by every system; each Recreate
    // records this block again.
    static DkStateBlock block;
    return block;
}
std::vector<ParticleVertex>& BillboardArray() {
    // One scratch array of kVertexCapacity vertices, shared by every system's billboard drawing.
    static std::vector<ParticleVertex> array(kBillboardVertices);
    return array;
}

void RecordParticleStateBlock() {
    using namespace gfx;
    DkStateBlock& b = ParticleStateBlock();
    // Clearing before Begin keeps a re-recorded block from piling up on the previous states.
    b.Clear();
    b.Begin();
    b.SetRenderState(RS_LIGHTING, 0);
    b.SetRenderState(RS_POINTSPRITEENABLE, 1);
    b.SetRenderState(RS_POINTSCALEENABLE, 1);
    b.SetRenderState(RS_POINTSIZE_MIN, FloatBits(0.0f));
    b.SetRenderState(RS_POINTSCALE_A, FloatBits(0.0f));
    b.SetRenderState(RS_POINTSCALE_B, FloatBits(0.0f));
    b.SetRenderState(RS_POINTSCALE_C, FloatBits(1.0f));
    // Colour is texture times vertex colour, while alpha comes from the vertex alone, so the
    // texture's own alpha plays no part.
    b.SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    b.SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    b.SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    b.SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    b.SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    b.SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
    b.SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_WRAP);
    b.SetTextureStageState(0, TSS_ADDRESSV, TADDRESS_WRAP);
    b.SetRenderState(RS_COLORVERTEX, 1);
    b.SetRenderState(RS_ALPHABLENDENABLE, 1);
    b.SetRenderState(RS_ZENABLE, 1);
    b.SetRenderState(RS_ZWRITEENABLE, 1);
    b.SetRenderState(RS_DITHERENABLE, 1);
    b.SetRenderState(RS_LIGHTING, 0);
    b.SetRenderState(RS_AMBIENTMATERIALSOURCE, MCS_COLOR1);
    b.SetRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
    b.SetRenderState(RS_SPECULARMATERIALSOURCE, MCS_COLOR1);
    b.SetRenderState(RS_EMISSIVEMATERIALSOURCE, MCS_COLOR1);
    // Source weighted by its alpha plus destination at full weight is additive blending, so
    // overlapping particles brighten.
    b.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    b.SetRenderState(RS_DESTBLEND, BLEND_ONE);
    b.End();
}

// Screen coordinates of points just in front of the camera can be huge; keep them integers.
int32_t ScreenInt(float v) { return int32_t(std::clamp(v, -1.0e9f, 1.0e9f)); }

math::Matrix ToMath(const gfx::Matrix& m) {
    math::Matrix out;
    // Copies the whole element array as bytes, so both matrix types must share the same layout.
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

uint32_t Channel(float v) {
    // Truncates rather than rounds: 0.5 gives 127, 1.2 gives 255, and -0.1 or NaN gives 0.
    const float scaled = v * 255.0f;
    if (!(scaled > 0)) return 0;  // also NaN
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

}  // namespace

uint32_t PackParticleColor(const math::Vec3& rgb, float alpha) {
    // Example: alpha 1 and colour (1, 0.5, 0) pack to 0xFF7F0000.
    return (Channel(alpha) << 24) | (Channel(rgb.x) << 16) | (Channel(rgb.y) << 8) | Channel(rgb.z);
}

void _psystem::ReleaseDeviceObjects() { vertexBuffer.reset(); }

bool _psystem::CreateDeviceObjects(gfx::Device* device) {
    vertexBuffer.reset();
    // A fresh buffer starts its ring at 0, so the first lock discards; a null device fails with no
    // buffer left.
    writePosition = 0;
    if (!device) return false;
    const gfx::Result r = device->CreateVertexBuffer(vertexCapacity * sizeof(ParticleVertex),
                                                     gfx::USAGE_DYNAMIC | gfx::USAGE_WRITEONLY, kFvf,
                                                     gfx::POOL_DEFAULT, &vertexBuffer);
    return !gfx::Failed(r) && vertexBuffer;
}

void _psystem::DrawParticle(const Particle& p, ParticleVertex* out) {
    *out = {p.position.x, p.position.y, p.position.z, PackParticleColor(p.drawnColor, p.drawnAlpha), 0, 0};
}

// Applies the shared block as last recorded by any system's Recreate.
void DkParticleSystem::SetRenderStates(gfx::Device* dev) { ParticleStateBlock().Apply(dev); }

bool DkParticleSystem::Recreate(gfx::Device* dev) {
    device = dev;
    RecordParticleStateBlock();
    return CreateDeviceObjects(dev);
}

void DkParticleSystem::Draw(gfx::Device* dev) {
    if (particles.empty() || !dev) return;
    gfx::Matrix view;
    // The view is read before anything changes so the billboard path can put it back.
    dev->GetTransform(gfx::TS_VIEW, &view);
    SetRenderStates(dev);
    dev->SetTexture(0, textures.empty() ? nullptr : textures.front()->Get());
    if (params_.system.fixSize) DrawPoints(dev);
    else DrawBillboards(dev, view);
    // Depth writes end on whichever path ran, since the billboard path turns them off.
    dev->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
}

void DkParticleSystem::DrawPoints(gfx::Device* dev) {
    if (!vertexBuffer) return;
    dev->SetRenderState(gfx::RS_POINTSIZE, gfx::FloatBits(params_.system.fixSizeValue));
    dev->SetVertexShader(kFvf);
    dev->SetStreamSource(0, vertexBuffer, sizeof(ParticleVertex));
    // Batches fill the ring in batchSize steps: with 2048 and 512 the locks start at 0, 512, 1024,
    // 1536, then wrap to 0; a write position left at or past the end restarts at 0.
    if (writePosition >= vertexCapacity) writePosition = 0;

    auto lock = [&]() -> ParticleVertex* {
        void* data = nullptr;
        // Offset 0 discards the buffer for fresh memory; later batches promise not to touch
        // vertices that a pending draw may still read.
        const uint32_t flags = writePosition == 0 ? gfx::LOCK_DISCARD : gfx::LOCK_NOOVERWRITE;
        if (gfx::Failed(vertexBuffer->Lock(writePosition * sizeof(ParticleVertex), batchSize * sizeof(ParticleVertex),
                                           &data, flags)))
            return nullptr;
        return static_cast<ParticleVertex*>(data);
    };
    auto advance = [&] {
        writePosition += batchSize;
        if (writePosition >= vertexCapacity) writePosition = 0;
    };

    ParticleVertex* out = lock();
    if (!out) return;
    uint32_t n = 0;
    for (Particle& p : particles) {
        if (!p.live || p.age < 0) continue;
        // Points draw the current alpha, replacing the drawnAlpha the update left (for snow, the
        // flakeAlpha it set).
        p.drawnAlpha = p.alpha;
        DrawParticle(p, out + n);
        if (++n < batchSize) continue;
        vertexBuffer->Unlock();
        dev->DrawPrimitive(gfx::PT_POINTLIST, writePosition, n);
        advance();
        n = 0;
        // If a later lock fails, the remaining particles are not drawn this frame.
        if (!(out = lock())) return;
    }
    vertexBuffer->Unlock();
    if (n > 0) dev->DrawPrimitive(gfx::PT_POINTLIST, writePosition, n);
    advance();
}

void DkParticleSystem::DrawBillboards(gfx::Device* dev, const gfx::Matrix& view) {
    if (!vertexBuffer) return;
    std::vector<ParticleVertex>& array = BillboardArray();
    // The length of the view's first row is its scale; multiplying it into the half size keeps a
    // quad's size in world units, e.g. an unscaled view and size 2 give a 2 by 2 square.
    const float rowLength = std::sqrt(view.m[0][0] * view.m[0][0] + view.m[0][1] * view.m[0][1] +
                                      view.m[0][2] * view.m[0][2]);
    const math::Matrix v = ToMath(view);

    // One call per full array; the states are set once and the view is put back at the end.
    bool statesSet = false;
    auto flush = [&](uint32_t count, bool first) {
        if (count == 0) return;
        if (!statesSet) {
            const gfx::Matrix identity = gfx::Matrix::Identity();
            dev->SetTransform(gfx::TS_WORLD, identity);
            dev->SetTransform(gfx::TS_VIEW, identity);
            dev->SetVertexShader(kFvf);
            dev->SetStreamSource(0, vertexBuffer, sizeof(ParticleVertex));
            dev->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
            dev->SetRenderState(gfx::RS_ZENABLE, 1);
            dev->SetRenderState(gfx::RS_ZWRITEENABLE, 0);
            statesSet = true;
        }
        void* data = nullptr;
        // The first flush of a call does not discard; each later one does, so it writes into fresh
        // memory while the previous draw may still be reading.
        const uint32_t flags = first ? gfx::LOCK_NOOVERWRITE : gfx::LOCK_DISCARD;
        if (gfx::Failed(vertexBuffer->Lock(0, count * sizeof(ParticleVertex), &data, flags))) return;
        std::memcpy(data, array.data(), count * sizeof(ParticleVertex));
        vertexBuffer->Unlock();
        dev->DrawPrimitive(gfx::PT_TRIANGLELIST, 0, count / 3);
    };

    uint32_t n = 0;
    bool first = true;
    for (const Particle& p : particles) {
        // Particles of age 0, just born, and NaN ages are left out.
        if (!p.live || !(p.age > 0)) continue;
        // Flushes before a square that would not fit, so no square is ever split across two draws.
        if (n + 6 > kBillboardBatch) {
            flush(n, first);
            first = false;
            n = 0;
        }
        // Centres go to view space on the CPU; the quads are then drawn with identity world and
        // view, so they face the camera.
        const math::Vec3 c = math::TransformCoord(p.position, v);
        const float h = p.size * 0.5f * rowLength;
        const uint32_t color = PackParticleColor(p.drawnColor, p.drawnAlpha);
        const float corners[6][4] = {{-h, -h, 0, 0}, {-h, h, 0, 1}, {h, -h, 1, 0},
                                     {-h, h, 0, 1},  {h, h, 1, 1},  {h, -h, 1, 0}};
        for (const auto& k : corners) array[n++] = {c.x + k[0], c.y + k[1], c.z, color, k[2], k[3]};
    }
    flush(n, first);
    // Restores only when something was drawn; culling comes back as counter-clockwise whatever it
    // was before.
    if (statesSet) {
        dev->SetTransform(gfx::TS_VIEW, view);
        dev->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
        dev->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW);
    }
}

void DkParticleSystem::ScreenRect(DkCamera* camera, gfx::Device* dev, int32_t rect[4]) const {
    // Zeroed first, so every early return reports an empty rectangle.
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (!dev) return;
    gfx::Matrix view, proj;
    dev->GetTransform(gfx::TS_VIEW, &view);
    dev->GetTransform(gfx::TS_PROJECTION, &proj);
    gfx::Matrix camView = view, camProj = proj;
    // The camera's transforms are set on the device only to read them back, and the device's own
    // view and projection are then restored; without a camera the current ones are used.
    if (camera) {
        camera->SetTransforms(dev);
        dev->GetTransform(gfx::TS_VIEW, &camView);
        dev->GetTransform(gfx::TS_PROJECTION, &camProj);
        dev->SetTransform(gfx::TS_VIEW, view);
        dev->SetTransform(gfx::TS_PROJECTION, proj);
    }
    gfx::Viewport vp;
    dev->GetViewport(&vp);
    const math::Matrix toClip = ToMath(camView * camProj);

    // Screen position of a world point; false when it is behind the camera.
    auto project = [&](const math::Vec3& w, float* x, float* y) {
        // Example: viewport x 0, width 800 and a normalised x of 0 give screen x 400; y is flipped
        // so normalised +1 is the top edge.
        const math::Vec4 c = math::Transform(math::Vec4{w.x, w.y, w.z, 1}, toClip);
        // A non-positive w means behind the camera or on its plane, which ends with the zero
        // rectangle.
        if (!(c.w > 0)) return false;
        *x = float(vp.x) + (c.x / c.w + 1.0f) * 0.5f * float(vp.width);
        *y = float(vp.y) + (1.0f - c.y / c.w) * 0.5f * float(vp.height);
        return true;
    };
    const math::Vec3 at = Position();
    float x, y;
    if (!project(at, &x, &y)) return;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 8; ++i) {
        const float* k = params_.system.corners[i];
        // Corners are offsets from Position(), which for snow is the origin; any corner behind the
        // camera gives the zero rectangle.
        if (!project(at + math::Vec3{k[0], k[1], k[2]}, &x, &y)) return;
        if (i == 0 || x < x0) x0 = x;
        if (i == 0 || y < y0) y0 = y;
        if (i == 0 || x > x1) x1 = x;
        if (i == 0 || y > y1) y1 = y;
    }
    rect[0] = ScreenInt(x0);
    rect[1] = ScreenInt(y0);
    rect[2] = ScreenInt(x1);
    rect[3] = ScreenInt(y1);
}

}  // namespace kav
