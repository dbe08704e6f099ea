/*
 * Builds script-facing items around a single DkObject, from three sources: an item file read as
 * one stream, raw R8G8B8 pixels turned into a texture, or a zip container. The container loads its
 * sound bank and texture bank once, then builds each "<name>.OBJ" entry on demand against the
 * shared textures. Every failure goes through Report and leaves the object null instead of
 * throwing. Items keep only a weak reference to the engine, so Update still advances the animation
 * but queues nothing once the engine is gone.
 */
#include "3d/standalone_item.h"

#include "frame/diagnostics.h"
#include "core/services.h"
#include "location/sfx_sound.h"
#include "render/zuravave.h"
#include "resources/game_file.h"
#include "resources/search_roots.h"

namespace {

// Every failure in this file ends here: it sets the pending script error under the source
// "cstandaloneitem" and returns, with no exception.
void Report(unsigned line, const std::string& message) { kav::SetPendingError("cstandaloneitem", line, message); }

// Reads a u16 length followed by that many bytes; a length of 3 followed by V, E, R yields "VER".
// A zero length succeeds without touching the reader.
bool ReadString(kav::Reader& read, std::string& value) {
    uint16_t length = 0;
    if (!kav::ReadU16(read, length)) return false;
    // Sizes the string first so ReadExact can fill its existing storage in place.
    value.assign(length, '\0');
    return length == 0 || kav::ReadExact(read, value.data(), length);
}

// With no engine the loaders below receive a null device.
gfx::Device* DeviceOf(const StandaloneItemServices& services) {
    return services.engine ? services.engine->GetDevice() : nullptr;
}

// Falls back to the path exactly as given when the search roots cannot resolve it.
std::string Resolve(const std::string& path) {
    std::optional<std::string> full = kav::ResolvePath(path, true);
    return full ? *full : path;
}

}  // namespace

// --- cStandaloneItem ---

cStandaloneItem::cStandaloneItem(const StandaloneItemServices& services, const std::string& path)
    : engine_(services.engine) {
    // Tag, version, sound bank and object all come from this one reader in this order, so each
    // step depends on the previous one having consumed its bytes.
    kav::Reader read = kav::OpenGameFile(path);
    if (!read) {
        Report(81, "Cannot open file '" + path + "'");
        return;
    }
    std::string tag;
    if (!ReadString(read, tag) || tag != "VER") {
        Report(121, "Cannot load view names from file " + path + ", its old version");
        return;
    }
    uint32_t version = 0;
    // Any nonzero version is accepted; only a zero value or a short read is rejected.
    if (!kav::ReadU32(read, version) || version == 0) {
        Report(133, "Cannot load file " + path + ", its old version");
        return;
    }
    SoundBank bank;
    // Without a sound system the bank stays default-constructed and the object gets its animation
    // sounds from that bank.
    if (services.sound) bank = LoadSound(*services.sound, read);
    object_ = DkObject::CreateFromFRMAndOBJ(read, DeviceOf(services), kav::AnimSoundsOf(bank));
    if (!object_) {
        Report(138, "Error loading file '" + path + "'");
        return;
    }
    object_->MovePositionIntoOffset();
}

cStandaloneItem::cStandaloneItem(const StandaloneItemServices& services, const std::string& pixels,
                                 uint32_t width, uint32_t height)
    : engine_(services.engine) {
    // The pixels must hold the whole picture: a shorter string would be read past its end.
    const unsigned __int128 needed = (unsigned __int128)width * height * 3;
    if (pixels.size() < needed) {
        const std::string count = needed > UINT64_MAX ? "more than 2^64" : std::to_string(uint64_t(needed));
        Report(190, "CreateFromRawImage - Cannot create standalone item: the pixels hold " +
                        std::to_string(pixels.size()) + " bytes, " + std::to_string(width) + " x " +
                        std::to_string(height) + " x 3 = " + count + " are needed");
        return;
    }
    DkTexturePtr texture = kav::CreateFromRawImage(DeviceOf(services), reinterpret_cast<const uint8_t*>(pixels.data()),
                                                   width, height, width * 3, gfx::FMT_R8G8B8);
    if (!texture) {
        Report(190, "CreateFromRawImage - Cannot create standalone item: " + kav::LastErrorText());
        return;
    }
    object_ = DkObject::CreateFromTexture(std::move(texture), width, height);
    if (!object_) Report(198, "CreateFromStaticTexture - Cannot create standalone item: " + kav::LastErrorText());
}

void cStandaloneItem::Update(float dt) {
    if (!object_) return;
    // The animation advances even after the engine is gone; only queuing depends on the lock. The
    // object is queued for one frame per call, so it is drawn only while Update keeps being
    // called.
    object_->Animation().Update(dt);
    if (std::shared_ptr<ZuRavave> engine = engine_.lock()) engine->AddObject(object_.get());
}

void cStandaloneItem::SetPosition(float x, float y, float z) {
    if (object_) object_->SetPosition({x, y, z});
}

void cStandaloneItem::SetPriority(unsigned priority) {
    // Only priorities 0 to 15 are applied; larger ones are reported and ignored.
    if (priority >= 16) {
        Report(0, "Invalid priority " + std::to_string(priority));
        return;
    }
    if (object_) object_->SetPriority(short(priority));
}

void cStandaloneItem::SetAnimation(const std::string& name) {
    // Asking for the current animation again returns silently, and currentAnimation_ changes only
    // when the switch succeeds.
    if (!object_ || name == currentAnimation_) return;
    if (object_->Animation().SetAnimation(name, -1))
        currentAnimation_ = name;
    else
        Report(274, "Invalid animation " + name);
}

void cStandaloneItem::ResetAnimation() {
    // Index 0 is recorded under the name "default"; a missing object is reported the same way as a
    // refused reset.
    if (object_ && object_->Animation().SetAnimation(0, -1))
        currentAnimation_ = "default";
    else
        Report(263, "Invalid animation reset");
}

bool cStandaloneItem::DoesAnimationExists(const std::string& name) {
    return object_ && object_->Animation().HasAnimation(name);
}

bool cStandaloneItem::IsAnimationFinished() { return object_ && object_->Animation().IsAnimationFinished(); }

std::unique_ptr<cStandaloneItem> cStandaloneItem::Clone() const {
    // The private default constructor lets the copy share name, animation name and engine while
    // getting its own DkObject; an item without an object therefore fails to clone.
    std::unique_ptr<cStandaloneItem> copy(new cStandaloneItem);
    copy->name_ = name_;
    copy->currentAnimation_ = currentAnimation_;
    copy->engine_ = engine_;
    if (object_) copy->object_ = DkObject::Copy(*object_);
    if (!copy->object_) {
        Report(228, "Error cloning object");
        return nullptr;
    }
    return copy;
}

void cStandaloneItem::__getstate__() {
    // Always reports, so a script that tries to pickle an item gets the pending error.
    Report(149, "Class cStandaloneItem " + name_ +
                    " cannot be pickled (saved) to disk. You must remove it in the __getstate__ method of the "
                    "object holding an instance to it.");
}

// --- cStandaloneItemContainer ---

cStandaloneItemContainer::cStandaloneItemContainer(const StandaloneItemServices& services, const std::string& path)
    : archive_(std::make_unique<kav::FileZipArchive>(Resolve(path))), engine_(services.engine) {
    if (!archive_->IsOpen()) {
        Report(28, "Cannot open file '" + path + "'");
        return;
    }
    // The "soundbank" entry must exist; its absence is reported as an export from an old editor.
    if (!archive_->OpenEntry("soundbank")) {
        Report(35, "File '" + path + "' has been exported by an old version of the editor");
        return;
    }
    sounds_ = {};
    {
        // The reader is scoped so it is gone before CloseEntry releases the entry it reads from.
        kav::Reader read = kav::MakeReader(*archive_);
        if (services.sound) sounds_ = LoadSound(*services.sound, read);
    }
    archive_->CloseEntry();
    if (!archive_->OpenEntry("textures")) {
        Report(46, "Cannot find textures in " + path);
        return;
    }
    kav::Reader read = kav::MakeReader(*archive_);
    if (!DkTexture::CreateBankFromFRM(read, DeviceOf(services), textures_)) {
        Report(53, "Error creating textures from " + path);
        return;
    }
    archive_->CloseEntry();
    // ok_ is set only after both banks have loaded.
    ok_ = true;
}

std::unique_ptr<cStandaloneItem> cStandaloneItemContainer::CreateItem(const std::string& name) {
    // An item named "cursor" is read from the entry "cursor.OBJ", which also becomes its name.
    const std::string entry = name + ".OBJ";
    if (!archive_ || !archive_->IsOpen()) {
        Report(160, "Cannot open file '" + entry + "'");
        return nullptr;
    }
    if (!archive_->OpenEntry(entry)) {
        Report(166, "Cannot load object " + entry);
        return nullptr;
    }
    std::unique_ptr<cStandaloneItem> item(new cStandaloneItem);
    item->name_ = entry;
    item->engine_ = engine_;
    {
        kav::Reader read = kav::MakeReader(*archive_);
        // Each item plays its own copies of the bank's sounds.
        item->object_ = DkObject::CreateFromOBJ(read, textures_, kav::DuplicateAnimSounds(sounds_));
    }
    // The entry is closed before the result is checked, so a failed load also leaves it closed.
    archive_->CloseEntry();
    if (!item->object_) {
        Report(177, "Error loading file '" + entry + "'");
        return nullptr;
    }
    item->object_->MovePositionIntoOffset();
    return item;
}
