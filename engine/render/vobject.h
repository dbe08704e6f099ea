// VObject: the base of everything the render queue draws. Drawables are reference-counted
// intrusively (plain counts: only the interpreter's thread touches them).
#pragma once
#include <cassert>
#include <cstdint>
#include <utility>

namespace math { class MatrixStack; }  // gfx::MatrixStack
class ZuRavave;
class DkCamera;

// What a drawable's Render receives: the engine and this frame's matrix stack.
struct RenderContext {
    ZuRavave* engine = nullptr;
    math::MatrixStack* matrixStack = nullptr;
};

enum VObjectKind : int32_t {
    VOBJECT_ORDINARY = 0,
    VOBJECT_MESH = 2,
    VOBJECT_SHADOW_VOLUME = 4,  // stencil-shadow mesh, never drawn by the render loop
    VOBJECT_BACKGROUND = 5,
};

class VObject {
public:
    VObject() = default;
    VObject(const VObject&) = delete;
    VObject& operator=(const VObject&) = delete;

    // Virtual operations, in the engine's slot order.
    virtual bool UsesStencilBlend() { return false; }
    virtual ~VObject() = default;
    virtual void SetPriority(short p) { priority = p; }
    virtual short GetPriority() { return priority; }
    virtual void Render(RenderContext& context) {}
    virtual float GetSortDepth(DkCamera* camera) { return 0.0f; }
    virtual void ShowObject(const char* part) {}
    virtual void SetVisible(bool v) { visible = v; }
    virtual bool IsVisible() { return visible; }
    virtual bool IsMesh() { return false; }
    virtual bool IsDeferred() { return false; }
    virtual bool GetExtraFlag2() { return extraFlag2; }
    virtual void RaiseReflectionFlag() { reflectionFlag = true; }
    virtual void EnableLight() {}
    virtual void DisableLight() {}
    virtual void HideObject(const char* part) {}
    virtual bool SetOccluder() { return false; }
    virtual bool ClearOccluder() { return true; }
    virtual bool IsOccluder() { return true; }

    void AddRef() { ++refCount; }
    void Release() {
        assert(refCount > 0);
        if (--refCount == 0) delete this;
    }
    int16_t RefCount() const { return refCount; }

    int16_t priority = 8;
    int16_t refCount = 0;
    bool visible = true;
    int32_t kind = VOBJECT_ORDINARY;
    bool shadowSuppressed = false;
    bool extraFlag2 = false;
    bool reflectionFlag = false;
    bool extraFlag4 = false;
    bool texturesEnabled = true;
};

// Intrusive pointer that adjusts a VObject's reference count.
template <class T>
class VPtr {
public:
    VPtr() = default;
    VPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    VPtr(const VPtr& o) : VPtr(o.p_) {}
    VPtr(VPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    VPtr(const VPtr<U>& o) : VPtr(o.get()) {}
    ~VPtr() { if (p_) p_->Release(); }
    VPtr& operator=(VPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { VPtr().swap(*this); }
    void swap(VPtr& o) noexcept { std::swap(p_, o.p_); }

private:
    T* p_ = nullptr;
};
