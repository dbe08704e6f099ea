/*
 * Checks DkStateBlock recording and replay, the engine's default state block, and the DkDynamicVB
 * vertex ring buffer. A block records its set calls between Begin and End, and Apply replays them
 * onto a device. The ring buffer hands out vertex ranges with Lock and returns to vertex 0 when
 * the space left is too short.
 */
#include "frame/diagnostics.h"
#include "render_fixture.h"

TEST_F(RenderTest, StateBlockReplaysInRecordingOrderWithDuplicates) {
    gfx::Device* d = engine_->GetDevice();
    DkStateBlock block;
    block.Begin();
    block.SetRenderState(gfx::RS_ALPHAREF, 7);
    block.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG2);
    block.SetRenderState(gfx::RS_ALPHAREF, 9);  // kept and replayed after the first
    block.End();
    // Replay keeps the recording order, so the later value 9 overwrites 7.
    block.Apply(d);
    uint32_t ref = 0, op = 0;
    d->GetRenderState(gfx::RS_ALPHAREF, &ref);
    d->GetTextureStageState(0, gfx::TSS_COLOROP, &op);
    EXPECT_EQ(ref, 9u);
    EXPECT_EQ(op, uint32_t(gfx::TOP_SELECTARG2));
}

// End is never called, so Apply only reports the open block and leaves the device's value 1 alone.
TEST_F(RenderTest, OpenStateBlockChangesNothing) {
    gfx::Device* d = engine_->GetDevice();
    d->SetRenderState(gfx::RS_ALPHAREF, 1);
    DkStateBlock block;
    block.Begin();
    block.SetRenderState(gfx::RS_ALPHAREF, 200);
    kav::CaptureDebugOutput(true);
    block.Apply(d);
    EXPECT_EQ(kav::TakeCapturedDebugOutput(), "Missing close state block\n");
    kav::CaptureDebugOutput(false);
    uint32_t ref = 0;
    d->GetRenderState(gfx::RS_ALPHAREF, &ref);
    EXPECT_EQ(ref, 1u);
}

// The default block holds the fixed drawable defaults and the fresh device's stage-0 and
// blend values, and is replayed at every bucket change.
TEST_F(RenderTest, DefaultStateBlockRestoresFreshDeviceValues) {
    gfx::Device* d = engine_->GetDevice();
    d->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_ADD);
    d->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_DESTCOLOR);
    d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    // All three values were changed away from their fresh-device values just before the block is
    // applied, so each check proves the block restored it.
    engine_->DefaultStateBlock().Apply(d);
    uint32_t op = 0, src = 0, blend = 0;
    d->GetTextureStageState(0, gfx::TSS_COLOROP, &op);
    d->GetRenderState(gfx::RS_SRCBLEND, &src);
    d->GetRenderState(gfx::RS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(op, uint32_t(gfx::TOP_MODULATE));
    EXPECT_EQ(src, uint32_t(gfx::BLEND_ONE));
    EXPECT_EQ(blend, 1u);
}

TEST_F(RenderTest, RingBufferWrapsToTheStartWhenTheRestIsTooShort) {
    DkDynamicVB vb;
    // A ring of 8 vertices in the screen vertex format.
    ASSERT_TRUE(vb.Create(engine_->GetDevice(), ZuRavave::kScreenFvf, 8));
    // 28 bytes = seven 4-byte fields: x, y, z, rhw, colour, u, v.
    EXPECT_EQ(vb.VertexSize(), 28u);
    uint32_t first = 99;
    ASSERT_NE(vb.Lock(4, &first), nullptr);
    EXPECT_EQ(first, 0u);
    // Continues after the first range: vertices 4..6, which leaves the write position at 7.
    ASSERT_NE(vb.Lock(3, &first), nullptr);
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(vb.WritePosition(), 7u);
    ASSERT_NE(vb.Lock(1, &first), nullptr);  // 7 + 1 is not below 8: wrap
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(vb.WritePosition(), 1u);
    // A request larger than the whole ring fails rather than wrapping.
    EXPECT_EQ(vb.Lock(9, &first), nullptr) << "more than the whole buffer";
}

// Geometry written into a wrapped range is what gets drawn.
TEST_F(RenderTest, RingBufferDrawsWhatWasWrittenAfterWrapping) {
    DkDynamicVB* vb = engine_->GetScreenVB();
    gfx::Device* d = engine_->GetDevice();
    struct V { float x, y, z, rhw; uint32_t c; float u, v; };
    auto quad = [&](float x0, float x1, uint32_t color) {
        uint32_t first = 0;
        V* v = static_cast<V*>(vb->Lock(4, &first));
        EXPECT_NE(v, nullptr);
        if (!v) return;
        v[0] = {x0, 0, 0.5f, 1, color, 0, 0};
        v[1] = {x1, 0, 0.5f, 1, color, 0, 0};
        v[2] = {x0, 120, 0.5f, 1, color, 0, 0};
        v[3] = {x1, 120, 0.5f, 1, color, 0, 0};
        d->SetTexture(0, nullptr);
        EXPECT_TRUE(vb->DrawPrimitive(gfx::PT_TRIANGLESTRIP, first, 2));
    };
    // Draws straight on the device, outside the engine's Frame, onto a black target.
    d->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000, 1, 0);
    d->BeginScene();
    d->SetRenderState(gfx::RS_LIGHTING, 0);
    d->SetRenderState(gfx::RS_ZENABLE, 0);
    d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    // Quads one pixel wide move the write position forward without covering the sampled pixels at
    // x 40 and 120.
    for (uint32_t i = 0; i < ZuRavave::kHelperVertices / 4 - 1; ++i) quad(0, 1, 0xFF000000);
    quad(0, 80, gfx::ColorARGB(255, 255, 0, 0));   // fills the ring up to its last slot
    quad(80, 160, gfx::ColorARGB(255, 0, 255, 0)); // wraps to vertex 0
    d->EndScene();
    // Pixel reads the front buffer, so the frame must be presented before the checks.
    d->Present();
    EXPECT_TRUE(NearColor(Pixel(40, 60), 255, 0, 0));
    EXPECT_TRUE(NearColor(Pixel(120, 60), 0, 255, 0));
}
