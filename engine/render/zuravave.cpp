/*
 * Queues drawables for a frame and draws them. AddObject appends each drawable to its priority
 * bucket's linked list; all entries live in one pool vector that holds a reference to each. Frame
 * checks the device, then RenderFrame sets base states and the camera and walks the buckets twice,
 * from 15 down through the non-empty ones: first an occluder pass drawing only occluding meshes,
 * then a main pass for the rest. Each bucket is sorted by sort depth before it is drawn.
 * EmptyQueue releases the references unless the frame keeps the queue.
 */
#include "render/zuravave.h"

#include <algorithm>
#include <cassert>

#include "frame/diagnostics.h"
#include "input/input.h"

using namespace gfx;

namespace {

// The render states saved before the passes and set back after every drawable, in order.
constexpr RenderState kSavedStateList[] = {
    RS_ZENABLE,     RS_ALPHABLENDENABLE, RS_STENCILENABLE,     RS_ALPHABLENDENABLE, RS_SRCBLEND,
    RS_DESTBLEND,   RS_STENCILENABLE,    RS_STENCILFUNC,       RS_STENCILREF,       RS_STENCILMASK,
    RS_STENCILWRITEMASK, RS_STENCILZFAIL, RS_STENCILFAIL,      RS_STENCILPASS,
};

void SetDrawableDefaults(Device* d) {
    d->SetRenderState(RS_LIGHTING, 1);
    d->SetRenderState(RS_DITHERENABLE, 1);
    d->SetRenderState(RS_SPECULARENABLE, 0);
    d->SetRenderState(RS_NORMALIZENORMALS, 1);
    d->SetRenderState(RS_COLORVERTEX, 0);
}

}  // namespace

ZuRavave::~ZuRavave() {
    // The queue is emptied first, so drawables are released while the device still exists. Clients
    // drop their device objects before the device and adapter go.
    EmptyQueue();
    if (device_) {
        device_->SetStreamSource(0, nullptr, 0);
        device_->SetIndices(nullptr, 0);
        device_->SetTexture(0, nullptr);
    }
    kav::WarningMessage("call OnReleaseHelperInterfaces");
    sprite_.reset();
    screenVB_.Release();
    worldVB_.Release();
    for (DeviceObjectClient* c : deviceClients_) c->OnLostDevice();
    input_.reset();
    device_.reset();
    adapter_.reset();
    camera_.reset();
    staticLights_.clear();
    dynamicLights_.clear();
}

// --- queue ---

void ZuRavave::AddObject(VObject* object) {
    if (!object) return;
    int p = object->GetPriority();
    assert(p >= 0 && p < kBuckets && "drawable priority out of range");
    if (p < 0 || p >= kBuckets) return;  // caller error; never corrupt the queue
    // Example: with an empty queue, A and B at priority 8 become pool entries 0 and 1. Bucket 8
    // then has head 0 and tail 1, and entry 0's next is 1.
    int32_t index = int32_t(pool_.size());
    pool_.push_back({VPtr<VObject>(object), 0.0f, -1});
    Bucket& b = buckets_[p];
    if (b.tail < 0) b.head = index;
    else pool_[b.tail].next = index;
    b.tail = index;
    ++b.count;
}

void ZuRavave::EmptyQueue() {
    pool_.clear();  // releases every entry's reference; capacity is kept for the next frame
    for (Bucket& b : buckets_) b = Bucket{};
}

size_t ZuRavave::QueuedCount(int bucket) const { return buckets_[bucket].count; }

int ZuRavave::NextNonEmptyBucket(int below) const {
    // Returns the highest non-empty bucket strictly below `below`, or -1. The passes use it to
    // skip empty buckets.
    for (int b = below - 1; b >= 0; --b)
        if (buckets_[b].count) return b;
    return -1;
}

// Stable merge sort of a linked bucket, larger depth first; relinks entries, allocates nothing.
int32_t ZuRavave::MergeSort(int32_t head) {
    if (head < 0 || pool_[head].next < 0) return head;
    int32_t slow = head, fast = pool_[head].next;
    // fast moves two links per step, so slow stops at the last node of the first half: 5 entries
    // split 3 + 2, and 4 entries split 2 + 2.
    while (fast >= 0 && pool_[fast].next >= 0) {
        slow = pool_[slow].next;
        fast = pool_[pool_[fast].next].next;
    }
    int32_t right = pool_[slow].next;
    pool_[slow].next = -1;
    int32_t a = MergeSort(head), b = MergeSort(right);
    int32_t first = -1, last = -1;
    while (a >= 0 && b >= 0) {
        int32_t take;
        // On equal depths the left entry is taken first, which keeps queue order.
        if (pool_[a].depth >= pool_[b].depth) {
            take = a;
            a = pool_[a].next;
        } else {
            take = b;
            b = pool_[b].next;
        }
        if (last < 0) first = take;
        else pool_[last].next = take;
        last = take;
    }
    int32_t rest = a >= 0 ? a : b;
    if (last < 0) first = rest;
    else pool_[last].next = rest;
    return first;
}

void ZuRavave::StoreDepthsAndSort(int bucket) {
    Bucket& b = buckets_[bucket];
    DkCamera* camera = camera_.get();
    // Depths are stored even for a single entry. The tail is found again after sorting because the
    // sort relinks the list and later AddObject calls append at the tail.
    for (int32_t i = b.head; i >= 0; i = pool_[i].next) pool_[i].depth = pool_[i].object->GetSortDepth(camera);
    if (b.count < 2) return;
    b.head = MergeSort(b.head);
    int32_t i = b.head;
    while (pool_[i].next >= 0) i = pool_[i].next;
    b.tail = i;
}

void ZuRavave::EnterBucket(int bucket) {
    Device* d = device_.get();
    // Bucket 15 clears only the colour target and turns depth testing off. Buckets 8 and 9 turn
    // depth test and write on with less-or-equal, and bucket 7 turns depth testing off. Other
    // buckets keep the current states.
    switch (bucket) {
        case 15:
            d->Clear(0, nullptr, CLEAR_TARGET, clearColor_, 1.0f, 0);
            d->SetRenderState(RS_ZENABLE, 0);
            break;
        case 8:
        case 9:
            d->SetRenderState(RS_ZENABLE, 1);
            d->SetRenderState(RS_ZWRITEENABLE, 1);
            d->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
            break;
        case 7:
            d->SetRenderState(RS_ZENABLE, 0);
            break;
        default:
            break;
    }
}

void ZuRavave::SaveStates() {
    // Runs once per frame, after the default block is applied. RestoreStates writes these values
    // back after every drawable in the main pass.
    for (int i = 0; i < kSavedStates; ++i) device_->GetRenderState(kSavedStateList[i], &savedValues_[i]);
}

void ZuRavave::RestoreStates() {
    for (int i = 0; i < kSavedStates; ++i) device_->SetRenderState(kSavedStateList[i], savedValues_[i]);
}

void ZuRavave::OccluderPass() {
    Device* d = device_.get();
    RenderContext context{this, matrixStack_.get()};
    // Bucket 15 is always visited, even when empty. After each bucket, the next non-empty bucket's
    // states are entered and then the default state block is applied.
    for (int bucket = 15;;) {
        d->SetRenderState(RS_CULLMODE, CULL_CW);
        StoreDepthsAndSort(bucket);
        for (int32_t i = buckets_[bucket].head; i >= 0; i = pool_[i].next) {
            VObject* o = pool_[i].object.get();
            if (o->kind == VOBJECT_MESH && o->IsOccluder()) {
                d->SetRenderState(RS_CULLMODE, CULL_CW);
                d->SetRenderState(RS_COLORWRITEENABLE, 15);
                o->Render(context);
            }
        }
        int next = NextNonEmptyBucket(bucket);
        if (next >= 0) EnterBucket(next);
        defaultStateBlock_.Apply(d);
        if (next < 0) break;
        bucket = next;
    }
}

void ZuRavave::DrawEntry(VObject* o) {
    Device* d = device_.get();
    SetDrawableDefaults(d);
    d->SetRenderState(RS_STENCILENABLE, 0);
    d->SetRenderState(RS_ALPHABLENDENABLE, 0);
    d->SetRenderState(RS_CULLMODE, CULL_CW);
    // Occluding meshes return at once because the occluder pass already drew them. Shadow volumes
    // skip Render but still get the saved states restored.
    if (o->kind == VOBJECT_MESH && o->IsOccluder()) return;  // drawn by the occluder pass
    if (o->kind != VOBJECT_SHADOW_VOLUME) {
        if (o->UsesStencilBlend()) {
            stencilBlend_ = true;
            d->SetRenderState(RS_ALPHABLENDENABLE, 1);
            d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
            d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
            d->SetRenderState(RS_STENCILENABLE, 1);
            // The stencil buffer is cleared to 0 each frame and every passing pixel increments it.
            // Once one stencil-blend drawable has written a pixel, later ones fail the equal-to-0
            // test there.
            d->SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
            d->SetRenderState(RS_STENCILREF, 0);
            d->SetRenderState(RS_STENCILMASK, 0xFFFFFFFFu);
            d->SetRenderState(RS_STENCILWRITEMASK, 0xFFFFFFFFu);
            d->SetRenderState(RS_STENCILZFAIL, STENCILOP_KEEP);
            d->SetRenderState(RS_STENCILFAIL, STENCILOP_KEEP);
            d->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
            d->SetRenderState(RS_ZENABLE, 1);
        }
        d->SetRenderState(RS_CULLMODE, CULL_CW);
        RenderContext context{this, matrixStack_.get()};
        o->Render(context);
    }
    stencilBlend_ = false;
    RestoreStates();
    d->SetTexture(0, nullptr);
}

void ZuRavave::MainPass() {
    for (int bucket = 15;;) {
        StoreDepthsAndSort(bucket);
        for (int32_t i = buckets_[bucket].head; i >= 0; i = pool_[i].next) DrawEntry(pool_[i].object.get());
        int next = NextNonEmptyBucket(bucket);
        if (next >= 0) EnterBucket(next);
        defaultStateBlock_.Apply(device_.get());
        if (next < 0) break;
        bucket = next;
    }
}

Result ZuRavave::RenderFrame() {
    Device* d = device_.get();
    d->SetRenderState(RS_FILLMODE, fillMode_);
    d->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, clearColor_, 1.0f, 0);
    // A fresh matrix stack is built for every frame and handed to each drawable through
    // RenderContext.
    matrixStack_ = std::make_unique<MatrixStack>();

    SetDrawableDefaults(d);
    d->SetRenderState(RS_CULLMODE, CULL_CW);
    d->SetRenderState(RS_STENCILENABLE, 0);
    d->SetRenderState(RS_ZENABLE, 1);
    d->SetRenderState(RS_ZWRITEENABLE, 1);
    d->SetRenderState(RS_ALPHABLENDENABLE, 0);
    for (auto& light : dynamicLights_) light->Apply(d);

    d->SetRenderState(RS_AMBIENT, ambient_);
    d->BeginScene();
    if (camera_) camera_->SetTransforms(d);

    // Bucket 15's states and the default block come before SaveStates, so the saved values are the
    // ones each drawable starts from. Bucket 15 is entered again before the main pass because the
    // occluder pass ends in the lowest bucket's states.
    EnterBucket(15);
    defaultStateBlock_.Apply(d);
    SaveStates();
    OccluderPass();
    EnterBucket(15);
    MainPass();

    d->EndScene();
    d->SetRenderState(RS_ZBIAS, 0);
    if (input_) input_->Read();
    // A failed present marks the device unusable. The next Frame's DeviceCheck then waits for the
    // device or resets it.
    Result r = d->Present();
    if (Failed(r)) {
        deviceUsable_ = false;
        return r;
    }
    matrixStack_.reset();
    return OK;
}

Result ZuRavave::Frame(bool keepQueue) {
    Result check = DeviceCheck();
    // When the device check fails, nothing is drawn and the queue is kept as well.
    if (Failed(check)) return check;
    Result r = RenderFrame();
    if (!keepQueue) EmptyQueue();
    return r;
}

// --- shared state ---

void ZuRavave::SetCamera(std::shared_ptr<DkCamera> camera) { camera_ = std::move(camera); }

void ZuRavave::SetAmbient(uint32_t color) {
    ambient_ = color;
    if (device_) device_->SetRenderState(RS_AMBIENT, color);
}

void ZuRavave::SetAmbient(float r, float g, float b) {
    // Each channel is scaled to 0..255, truncated and masked to one byte, giving 0x00RRGGBB. For
    // example, (1, 0.5, 0) packs to 0x00FF7F00, since 0.5 * 255 = 127.5 truncates to 127.
    auto pack = [](float c) { return uint32_t(int(c * 255.0f)) & 0xFF; };
    SetAmbient((pack(r) << 16) | (pack(g) << 8) | pack(b));
}

void ZuRavave::SetRenderOffset(float x, float y) {
    renderOffsetX_ = x;
    renderOffsetY_ = y;
    // The offset is stored even without a camera, but only a camera set at this moment receives
    // it.
    if (camera_) camera_->SetRenderOffset(x, y);
}

// Clients are raw, unowned pointers. A pointer registered twice is notified twice, and
// unregistering removes every copy.
void ZuRavave::RegisterDeviceClient(DeviceObjectClient* client) { deviceClients_.push_back(client); }

void ZuRavave::UnregisterDeviceClient(DeviceObjectClient* client) {
    deviceClients_.erase(std::remove(deviceClients_.begin(), deviceClients_.end(), client), deviceClients_.end());
}
