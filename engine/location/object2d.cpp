/*
 * Turns parsed OBJ data into drawable 2D objects and reads tiled backgrounds. Build makes each
 * image a rectangle plus sprite patches whose source rectangles are fractions of their texture.
 * The creators then give the object's animation manager a table, and the manager's current frame
 * key picks the image that CurrentImage, CurrentFrameRect and Render use. Copy shares the image
 * list through its shared pointer. DkBackground reads a header, then one TEX texture per tile, row
 * by row, each tile placed at a multiple of the tile size.
 */
#include "location/object2d.h"

#include <algorithm>
#include <cmath>

#include "anim/anm_reader.h"
#include "frame/diagnostics.h"
#include "render/zuravave.h"

// --- DkObject ---

VPtr<DkObject> DkObject::Build(const kav::ObjData& data, const std::vector<DkTexturePtr>& textures) {
    VPtr<DkObject> object(new DkObject);
    object->position_ = data.position;
    auto images = std::make_shared<ImageList>();
    images->reserve(data.images.size());
    for (const kav::ObjImage& in : data.images) {
        DkObjectImage image;
        image.rect = {in.left, in.top, in.right, in.bottom};
        for (const kav::ObjPatch& p : in.patches) {
            const DkTexturePtr& texture = textures[p.texture];  // checked by the reader
            VPtr<DkObjectSprite> sprite(new DkObjectSprite);
            sprite->SetTexture(texture);
            // A null or zero-sized texture counts as 1 pixel, so the division below never divides
            // by zero; e.g. a 256-pixel-wide texture and patch left 64 give a source left of 0.25.
            const float tw = float(std::max<uint32_t>(texture ? texture->Width() : 1, 1));
            const float th = float(std::max<uint32_t>(texture ? texture->Height() : 1, 1));
            sprite->SetSourceRect(p.left / tw, p.top / th, p.right / tw, p.bottom / th);
            sprite->SetPosition(float(p.x), float(p.y), 0);
            image.patches.push_back(std::move(sprite));
        }
        images->push_back(std::move(image));
    }
    object->images_ = std::move(images);
    return object;
}

VPtr<DkObject> DkObject::CreateFromOBJ(kav::Reader& read, const std::vector<DkTexturePtr>& textures,
                                       const std::vector<AnimSoundPtr>& sounds) {
    std::optional<kav::ObjData> data = kav::ReadObjData(read, textures.size());
    if (!data) return {};
    VPtr<DkObject> object = Build(*data, textures);
    auto table = std::make_shared<AnimationTable>();
    // A negative count is a failed read and drops the object; with zero animations the table is
    // set but no animation is started.
    const int32_t count = kav::ReadAnimationBlock(read, *table, &sounds);
    if (count < 0) return {};
    object->manager_.SetTable(std::move(table));
    if (count > 0) object->manager_.SetAnimation(0, -1);
    return object;
}

VPtr<DkObject> DkObject::CreateFromFRMAndOBJ(kav::Reader& read, gfx::Device* device,
                                             const std::vector<AnimSoundPtr>& sounds) {
    std::vector<DkTexturePtr> bank;
    if (!DkTexture::CreateBankFromFRM(read, device, bank)) return {};
    return CreateFromOBJ(read, bank, sounds);
}

VPtr<DkObject> DkObject::CreateFromTexture(DkTexturePtr texture, uint32_t width, uint32_t height) {
    if (!texture) return {};
    kav::ObjData data;
    kav::ObjImage image;
    image.right = int32_t(width);
    image.bottom = int32_t(height);
    kav::ObjPatch patch;
    // The patch fields are 16-bit, so sizes are capped at 65535 here and the source rectangle is
    // redone below from the full width and height.
    patch.right = uint16_t(std::min<uint32_t>(width, 0xFFFF));
    patch.bottom = uint16_t(std::min<uint32_t>(height, 0xFFFF));
    image.patches.push_back(patch);
    data.images.push_back(image);
    VPtr<DkObject> object = Build(data, {std::move(texture)});
    // The patch shows exactly width x height pixels even past 65535.
    DkObjectSprite& sprite = *(*object->images_)[0].patches[0];
    const DkTexturePtr& t = sprite.GetTexture();
    // Source fractions of width over the texture's own size, e.g. 300 pixels of a 512-wide texture
    // give 0.5859375; the divisor is again held at 1 or more.
    sprite.SetSourceRect(0, 0, float(width) / float(std::max<uint32_t>(t->Width(), 1)),
                         float(height) / float(std::max<uint32_t>(t->Height(), 1)));
    auto table = std::make_shared<AnimationTable>();
    AnimationRecord still;
    // A single frame with key 0, naming the only image, so the still always shows it.
    still.frames.push_back({0, {}});
    table->Append(std::move(still));
    object->manager_.SetTable(std::move(table));
    object->manager_.SetAnimation(0, -1);
    return object;
}

VPtr<DkObject> DkObject::Copy(const DkObject& source) {
    VPtr<DkObject> copy(new DkObject);
    copy->priority = source.priority;
    copy->visible = source.visible;
    copy->images_ = source.images_;
    copy->manager_ = source.manager_;
    copy->position_ = source.position_;
    copy->offset_ = source.offset_;
    return copy;
}

void DkObject::MovePositionIntoOffset() {
    offset_ += position_;
    position_ = {};
}

const DkObjectImage* DkObject::CurrentImage() const {
    // A negative frame position means the manager shows no frame.
    if (manager_.GetFramePosition() < 0) return nullptr;
    const int32_t key = manager_.GetCurrentFrameKey();
    // A frame naming an image the object does not have shows nothing.
    if (key < 0 || size_t(key) >= images_->size()) return nullptr;
    return &(*images_)[size_t(key)];
}

gfx::Rect DkObject::CurrentFrameRect() const {
    const DkObjectImage* image = CurrentImage();
    if (!image) return {};
    gfx::Rect r = image->rect;
    // A rectangle with no width or no height is reported as all zeros rather than moved.
    if (r.top == r.bottom || r.left == r.right) return {};
    // Position and offset are truncated separately, so 1.6 plus 1.6 shifts by 2, not 3.
    const int32_t dx = int32_t(position_.x) + int32_t(offset_.x);
    const int32_t dy = int32_t(position_.y) + int32_t(offset_.y);
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

void DkObject::Render(RenderContext& context) {
    if (!visible) return;
    const DkObjectImage* image = CurrentImage();
    if (!image) return;
    context.engine->GetDevice()->SetRenderState(gfx::RS_MULTISAMPLEANTIALIAS, 0);
    gfx::MatrixStack& stack = *context.matrixStack;
    stack.Push();
    // Patches are screen polygons: their depth is the object's z held to the depth range, as
    // the device does for vertices already in screen space (a z of 3 sorts, it is not clipped).
    const float z = std::clamp(position_.z + offset_.z, 0.0f, 1.0f);
    // Only this translation carries depth; the offset's z goes into the clamped value above, so
    // the second translation uses 0.
    stack.MultMatrixLocal(math::MatrixTranslation(position_.x, position_.y, z));
    stack.MultMatrixLocal(math::MatrixTranslation(offset_.x, offset_.y, 0));
    for (const VPtr<DkObjectSprite>& patch : image->patches) patch->Render(context);
    stack.Pop();
}

// --- DkBackground ---

VPtr<DkBackground> DkBackground::CreateFromBKG(kav::Reader& read, gfx::Device* device) {
    std::optional<kav::BkgHeader> header = kav::ReadBkgHeader(read);
    if (!header) return {};
    VPtr<DkBackground> background(new DkBackground);
    background->width_ = header->width;
    background->height_ = header->height;
    // The header decides how many TEX textures follow; they must come in row-major order to match
    // the placement below.
    const uint64_t columns = header->Columns(), rows = header->Rows();
    for (uint64_t row = 0; row < rows; ++row)
        for (uint64_t column = 0; column < columns; ++column) {
            DkTexturePtr texture = DkTexture::CreateFromTEX(read, device);
            // Tiles already read are dropped with the unfinished background.
            if (!texture) return {};  // the TEX loader said why
            VPtr<DkBackgroundSprite> tile(new DkBackgroundSprite);
            tile->SetTexture(std::move(texture));
            // The product is taken in 64 bits before the float conversion, e.g. column 3 with
            // 256-pixel tiles gives x 768.
            tile->SetPosition(float(column * header->tileWidth), float(row * header->tileHeight), 0);
            background->tiles_.push_back(std::move(tile));
        }
    return background;
}

void DkBackground::Render(RenderContext& context) {
    gfx::MatrixStack& stack = *context.matrixStack;
    stack.Push();
    // The whole tile grid moves by the translation given through SetTranslation.
    stack.MultMatrixLocal(math::MatrixTranslation(x_, y_, 0));
    for (const VPtr<DkBackgroundSprite>& tile : tiles_) tile->Render(context);
    stack.Pop();
}
