// DkObject: an animated 2D object of a location view or a standalone item: images cut from a
// texture bank as patches, played by a DkAnimationManager whose frame keys are image indexes.
// DkBackground: the tiled picture of a view.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "2d/dk_sprite.h"
#include "anim/dk_animation_manager.h"
#include "location/view_data.h"
#include "math/vector.h"
#include "platform/gfx/gfx_types.h"

struct DkObjectImage {
    gfx::Rect rect;  // screen pixels relative to the position
    std::vector<VPtr<DkObjectSprite>> patches;
};

class DkObject : public VObject {
public:
    // OBJ data then its ANM block with sounds; the texture indexes refer to `textures`, the
    // sound indexes to `sounds`. Animation 0 starts at its own speed. Empty (logged) on failure.
    static VPtr<DkObject> CreateFromOBJ(kav::Reader& read, const std::vector<DkTexturePtr>& textures,
                                        const std::vector<AnimSoundPtr>& sounds);
    // An FRM texture bank followed by OBJ data; the patches keep the textures they use.
    static VPtr<DkObject> CreateFromFRMAndOBJ(kav::Reader& read, gfx::Device* device,
                                              const std::vector<AnimSoundPtr>& sounds);
    // One image of one patch showing width x height pixels of the texture; one still animation.
    static VPtr<DkObject> CreateFromTexture(DkTexturePtr texture, uint32_t width, uint32_t height);
    // A copy sharing the images and the animation table, with its own drawable settings,
    // animation state, position and offset.
    static VPtr<DkObject> Copy(const DkObject& source);

    void Render(RenderContext& context) override;
    float GetSortDepth(DkCamera*) override { return position_.z + offset_.z; }

    DkAnimationManager& Animation() { return manager_; }
    const DkAnimationManager& Animation() const { return manager_; }
    const math::Vec3& Position() const { return position_; }
    void SetPosition(const math::Vec3& p) { position_ = p; }
    const math::Vec3& Offset() const { return offset_; }
    void SetOffset(const math::Vec3& o) { offset_ = o; }
    // offset += position, position := 0: later positions are relative to the file's.
    void MovePositionIntoOffset();
    const std::vector<DkObjectImage>& Images() const { return *images_; }

    // The image of the frame shown; null while nothing is shown (or the frame names no image).
    const DkObjectImage* CurrentImage() const;
    // The current image's rectangle moved by the position and the offset (each truncated);
    // (0, 0, 0, 0) when nothing is shown or the rectangle is empty.
    gfx::Rect CurrentFrameRect() const;

private:
    DkObject() = default;
    using ImageList = std::vector<DkObjectImage>;
    static VPtr<DkObject> Build(const kav::ObjData& data, const std::vector<DkTexturePtr>& textures);

    std::shared_ptr<const ImageList> images_ = std::make_shared<ImageList>();
    DkAnimationManager manager_;
    math::Vec3 position_, offset_;
};

class DkBackground : public VObject {
public:
    // Empty (logged) on failure; the first tile that fails fails the background.
    static VPtr<DkBackground> CreateFromBKG(kav::Reader& read, gfx::Device* device);

    void Render(RenderContext& context) override;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    void SetTranslation(float x, float y) { x_ = x, y_ = y; }
    const std::vector<VPtr<DkBackgroundSprite>>& Tiles() const { return tiles_; }

private:
    DkBackground() { kind = VOBJECT_BACKGROUND; }
    uint32_t width_ = 0, height_ = 0;
    float x_ = 0, y_ = 0;
    std::vector<VPtr<DkBackgroundSprite>> tiles_;
};
