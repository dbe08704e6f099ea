// Vertex and index buffers: lock ranges and flags, draws from buffers and user memory, and
// the bounds checks that keep GL from reading past a buffer.
#include <cstring>

#include "gfx_test_env.h"

using namespace gfx;
using namespace gfxtest;

namespace {

// Writes two triangles, a-b-d and b-e-d, into 6 vertices. The -0.5 offset puts the edges on pixel
// boundaries, so the quad covers pixels x0..x1-1 and y0..y1-1 exactly.
void Quad(RhwVertex* v, float x0, float y0, float x1, float y1, Color c) {  // triangle list, 6 vertices
    const RhwVertex a{x0 - 0.5f, y0 - 0.5f, 0, 1, c, 0, 0}, b{x1 - 0.5f, y0 - 0.5f, 0, 1, c, 0, 0};
    const RhwVertex d{x0 - 0.5f, y1 - 0.5f, 0, 1, c, 0, 0}, e{x1 - 0.5f, y1 - 0.5f, 0, 1, c, 0, 0};
    v[0] = a; v[1] = b; v[2] = d; v[3] = b; v[4] = e; v[5] = d;
}

}  // namespace

class GfxBuffers : public GfxTest {};

TEST_F(GfxBuffers, LockRangesAreChecked) {
    std::shared_ptr<VertexBuffer> vb;
    // 280 bytes gives 10 vertices of the 28-byte step the cases use. For example, 252 + 28 = 280
    // ends exactly at the end of the buffer.
    ASSERT_EQ(dev_->CreateVertexBuffer(280, USAGE_WRITEONLY | USAGE_DYNAMIC, kRhwFvf, POOL_DEFAULT, &vb), OK);
    EXPECT_EQ(vb->Length(), 280u);
    EXPECT_EQ(vb->Fvf(), kRhwFvf);
    void* p = nullptr;
    struct Case { uint32_t offset, size; Result expected; };
    // A range passes only if offset plus size is at most 280. 252 + 29 is refused. 281 is refused
    // even with size 0. 4 + 0xFFFFFFFF would wrap to 3 in 32 bits and is still refused, so the sum
    // cannot overflow past the check.
    const Case cases[] = {
        {0, 0, OK}, {0, 280, OK}, {252, 28, OK}, {280, 0, OK},
        {252, 29, ERR_INVALIDCALL}, {281, 0, ERR_INVALIDCALL}, {4, 0xFFFFFFFF, ERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
        EXPECT_EQ(vb->Lock(c.offset, c.size, &p, LOCK_NOOVERWRITE), c.expected);
        if (c.expected == OK) {
            EXPECT_NE(p, nullptr);
            EXPECT_EQ(vb->Unlock(), OK);
        } else {
            // A refused lock also sets the output pointer to null.
            EXPECT_EQ(p, nullptr);
        }
    }
    ASSERT_EQ(vb->Lock(0, 28, &p, 0), OK);
    // While one lock is open, a second lock is refused, and a second Unlock is also refused.
    EXPECT_EQ(vb->Lock(28, 28, &p, 0), ERR_INVALIDCALL);  // one lock at a time
    EXPECT_EQ(vb->Unlock(), OK);
    EXPECT_EQ(vb->Unlock(), ERR_INVALIDCALL);
    std::shared_ptr<VertexBuffer> tooSmall;
    EXPECT_EQ(dev_->CreateVertexBuffer(10, 0, kRhwFvf, POOL_MANAGED, &tooSmall), ERR_INVALIDCALL);
}

TEST_F(GfxBuffers, NoOverwriteLocksOfDifferentRangesAreBothDrawn) {
    // Like a ring buffer: each lock appends after the previous one, the first draw is still
    // pending on the GPU when the second range is written.
    std::shared_ptr<VertexBuffer> vb;
    ASSERT_EQ(dev_->CreateVertexBuffer(12 * sizeof(RhwVertex), USAGE_WRITEONLY | USAGE_DYNAMIC, kRhwFvf,
                                       POOL_DEFAULT, &vb), OK);
    dev_->SetVertexShader(kRhwFvf);
    const Color colors[2] = {0xFFFF0000, 0xFF00FF00};
    // Iteration i locks vertices i*6..i*6+5 and draws from start vertex i*6. Quad 0 covers x 0..7
    // and quad 1 covers x 10..17, so pixels 4 and 14 show one each.
    for (int i = 0; i < 2; ++i) {
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(uint32_t(i * 6 * sizeof(RhwVertex)), 6 * sizeof(RhwVertex), &p, LOCK_NOOVERWRITE), OK);
        Quad(static_cast<RhwVertex*>(p), float(i * 10), 0, float(i * 10 + 8), 8, colors[i]);
        ASSERT_EQ(vb->Unlock(), OK);
        dev_->SetStreamSource(0, vb, sizeof(RhwVertex));
        ASSERT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, uint32_t(i * 6), 2), OK);
    }
    ExpectPixel(4, 4, colors[0], 0);
    ExpectPixel(14, 4, colors[1], 0);
    // A discard lock starts over; what was drawn stays drawn.
    void* p = nullptr;
    // The discard lock rewrites vertices 0..5 for a blue quad at x 30..37. The green quad at 14
    // must still be in the framebuffer.
    ASSERT_EQ(vb->Lock(0, 6 * sizeof(RhwVertex), &p, LOCK_DISCARD), OK);
    Quad(static_cast<RhwVertex*>(p), 30, 0, 38, 8, 0xFF0000FF);
    ASSERT_EQ(vb->Unlock(), OK);
    ASSERT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 0, 2), OK);
    ExpectPixel(34, 4, 0xFF0000FF, 0);
    ExpectPixel(14, 4, colors[1], 0);
}

TEST_F(GfxBuffers, DrawsPastTheEndAreRefused) {
    std::shared_ptr<VertexBuffer> vb;
    ASSERT_EQ(dev_->CreateVertexBuffer(6 * sizeof(RhwVertex), 0, kRhwFvf, POOL_MANAGED, &vb), OK);
    dev_->SetVertexShader(kRhwFvf);
    dev_->SetStreamSource(0, vb, sizeof(RhwVertex));
    // The buffer holds 6 vertices. Two triangles from vertex 0 fit. From vertex 1 they would need
    // vertex 6, and three triangles would need 9.
    EXPECT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 0, 2), OK);
    EXPECT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 1, 2), ERR_INVALIDCALL);
    EXPECT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 0, 3), ERR_INVALIDCALL);
    // PrimitiveType(9) is an out-of-range type and is refused before drawing.
    EXPECT_EQ(dev_->DrawPrimitive(PrimitiveType(9), 0, 1), ERR_INVALIDCALL);
    dev_->SetStreamSource(0, vb, 8);  // stride below the format's vertex size
    EXPECT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 0, 1), ERR_INVALIDCALL);
    dev_->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 0, 1), ERR_INVALIDCALL);
}

TEST_F(GfxBuffers, IndexedDrawsWithBaseVertexAndIndexChecks) {
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
    // There are 8 vertices, red at x 0..7 and green at x 20..27, and 12 16-bit indices. Indices
    // 0..5 make one quad, and 6..11 repeat it with a final 9 that has no vertex.
    ASSERT_EQ(dev_->CreateVertexBuffer(8 * sizeof(RhwVertex), 0, kRhwFvf, POOL_MANAGED, &vb), OK);
    ASSERT_EQ(dev_->CreateIndexBuffer(12 * 2, 0, POOL_MANAGED, &ib), OK);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), OK);
    auto* v = static_cast<RhwVertex*>(p);
    const float quads[2][2] = {{0, 0}, {20, 0}};
    for (int q = 0; q < 2; ++q) {
        const float x = quads[q][0];
        const Color c = q ? 0xFF00FF00 : 0xFFFF0000;
        v[q * 4 + 0] = {x - 0.5f, -0.5f, 0, 1, c, 0, 0};
        v[q * 4 + 1] = {x + 7.5f, -0.5f, 0, 1, c, 0, 0};
        v[q * 4 + 2] = {x - 0.5f, 7.5f, 0, 1, c, 0, 0};
        v[q * 4 + 3] = {x + 7.5f, 7.5f, 0, 1, c, 0, 0};
    }
    ASSERT_EQ(vb->Unlock(), OK);
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), OK);
    const uint16_t indices[12] = {0, 1, 2, 1, 3, 2, 0, 1, 2, 1, 3, 9};  // the last one is bad
    std::memcpy(p, indices, sizeof indices);
    ASSERT_EQ(ib->Unlock(), OK);
    dev_->SetVertexShader(kRhwFvf);
    dev_->SetStreamSource(0, vb, sizeof(RhwVertex));
    // With base vertex 4, indices 0..3 read vertices 4..7, so only the green quad is drawn and
    // pixel 4 stays black.
    dev_->SetIndices(ib, 4);  // base vertex 4: the second quad
    ASSERT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), OK);
    ExpectPixel(24, 4, 0xFF00FF00, 0);
    ExpectPixel(4, 4, 0xFF000000, 0);
    dev_->SetIndices(ib, 0);
    ASSERT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), OK);
    ExpectPixel(4, 4, 0xFFFF0000, 0);
    // Starting at index 6 reaches the index 9, outside 0..3. Starting at 8 with two triangles
    // needs indices 8..13, but the buffer ends at 11.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 6, 2), ERR_INVALIDCALL);  // index 9
    EXPECT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 8, 2), ERR_INVALIDCALL);  // past the end
    // Base vertex 5 plus index 3 gives vertex 8, past the buffer's last vertex, 7.
    dev_->SetIndices(ib, 5);  // 5 + 3 = vertex 8 does not exist
    EXPECT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), ERR_INVALIDCALL);
}

TEST_F(GfxBuffers, UserPointerIndexedDrawAndStreamReset) {
    RhwVertex v[8];
    for (int i = 0; i < 8; ++i) v[i] = {0, 0, 0, 1, 0, 0, 0};
    // Vertices 4..7 form a quad at x 10..17; 0..3 are never referenced.
    v[4] = {9.5f, -0.5f, 0, 1, 0xFF0000FF, 0, 0};
    v[5] = {17.5f, -0.5f, 0, 1, 0xFF0000FF, 0, 0};
    v[6] = {9.5f, 7.5f, 0, 1, 0xFF0000FF, 0, 0};
    v[7] = {17.5f, 7.5f, 0, 1, 0xFF0000FF, 0, 0};
    const uint16_t idx[6] = {4, 5, 6, 5, 7, 6};
    dev_->SetVertexShader(kRhwFvf);
    std::shared_ptr<VertexBuffer> vb;
    // A 3-vertex buffer is bound, yet the user-pointer draw reads the array v, not this buffer.
    ASSERT_EQ(dev_->CreateVertexBuffer(sizeof(RhwVertex) * 3, 0, kRhwFvf, POOL_MANAGED, &vb), OK);
    dev_->SetStreamSource(0, vb, sizeof(RhwVertex));
    // minIndex 4 with 4 vertices admits indices 4..7. All six indices fall in that range, so the
    // blue quad at x 10..17 is drawn.
    ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 4, 4, 2, idx, v, sizeof(RhwVertex)), OK);
    ExpectPixel(12, 4, 0xFF0000FF, 0);
    // The user-pointer draw leaves stream 0 unset, so a buffer draw now fails.
    EXPECT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 0, 1), ERR_INVALIDCALL);
    // Indices outside [minIndex, minIndex + numVertices) are refused.
    EXPECT_EQ(dev_->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 4, 3, 2, idx, v, sizeof(RhwVertex)), ERR_INVALIDCALL);
    // Range 4..6 leaves out index 7, and range 5..7 leaves out index 4, so both draws are refused.
    EXPECT_EQ(dev_->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 5, 3, 2, idx, v, sizeof(RhwVertex)), ERR_INVALIDCALL);
}

TEST_F(GfxBuffers, ManyUserPointerDrawsWrapTheStreamBuffer) {
    // More data than the streaming ring holds, so it is orphaned and restarted on the way.
    std::vector<RhwVertex> big(6 * 4000);
    // Every quad is a grey 2x2 square except the last, which is a white quad at 40..43. That gives
    // 24000 vertices per draw, sent ten times.
    for (size_t q = 0; q < 4000; ++q) Quad(&big[q * 6], 0, 0, 2, 2, 0xFF808080);
    Quad(&big[3999 * 6], 40, 40, 44, 44, 0xFFFFFFFF);
    dev_->SetVertexShader(kRhwFvf);
    for (int round = 0; round < 10; ++round)
        ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 2 * 4000, big.data(), sizeof(RhwVertex)), OK);
    // The white pixel shows the end of each draw arrived, and the grey pixel shows its start did.
    ExpectPixel(42, 42, 0xFFFFFFFF, 0);
    ExpectPixel(1, 1, 0xFF808080, 0);
}

TEST_F(GfxBuffers, BuffersReplacedBetweenDrawsAreBoundAfresh) {
    // A released buffer's GL name is reused by the next one; the draw must still see the
    // new buffer's vertices and indices.
    dev_->SetVertexShader(kRhwFvf);
    const Color colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // Each round's buffers go out of scope at the end of the round, after stream 0 and the indices
    // are unbound. The next round's buffers can therefore get the same GL names.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::shared_ptr<VertexBuffer> vb;
        std::shared_ptr<IndexBuffer> ib;
        ASSERT_EQ(dev_->CreateVertexBuffer(6 * sizeof(RhwVertex), 0, kRhwFvf, POOL_MANAGED, &vb), OK);
        ASSERT_EQ(dev_->CreateIndexBuffer(6 * 2, 0, POOL_MANAGED, &ib), OK);
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), OK);
        Quad(static_cast<RhwVertex*>(p), float(round * 10), 0, float(round * 10 + 8), 8, colors[round]);
        ASSERT_EQ(vb->Unlock(), OK);
        ASSERT_EQ(ib->Lock(0, 0, &p, 0), OK);
        for (uint16_t i = 0; i < 6; ++i) static_cast<uint16_t*>(p)[i] = i;
        ASSERT_EQ(ib->Unlock(), OK);
        dev_->SetStreamSource(0, vb, sizeof(RhwVertex));
        dev_->SetIndices(ib, 0);
        ASSERT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 6, 0, 2), OK);
        dev_->SetStreamSource(0, nullptr, 0);
        dev_->SetIndices(nullptr, 0);
    }
    // Each round's quad sits at x round*10..round*10+7. Checking all three afterwards shows each
    // draw used that round's own vertices.
    for (int round = 0; round < 3; ++round) ExpectPixel(round * 10 + 4, 4, colors[round], 0);
}
