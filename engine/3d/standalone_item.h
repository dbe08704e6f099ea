// Standalone items: animated 2D pictures that live outside any location (the mouse cursor,
// inventory and dialogue icons, save-game thumbnails). Each wraps one DkObject; the scripts
// draw it by calling Update every frame. Items come from an item file, from a container
// archive sharing one texture bank and one sound bank, or from raw 24-bit pixels.
//
// Failures set the pending script error (source cstandaloneitem); a constructor that failed
// leaves an item without an object (Ok() false), which the binding never hands to a script.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "2d/dk_texture.h"
#include "audio/sound_bank.h"
#include "location/object2d.h"
#include "resources/file_zip_archive.h"

class BSound;
class ZuRavave;

// What items are made with and drawn into.
struct StandaloneItemServices {
    std::shared_ptr<ZuRavave> engine;  // the device to load on and the queue to draw into
    BSound* sound = nullptr;           // the sound system that loads sound banks
};

class cStandaloneItem {
public:
    // Loads an item file (plain or gzip): "VER", version >= 1, SND bank, FRM bank, OBJ + ANM.
    cStandaloneItem(const StandaloneItemServices& services, const std::string& path);
    // A second handle on the same object.
    cStandaloneItem(const cStandaloneItem& other) = default;
    cStandaloneItem& operator=(const cStandaloneItem&) = delete;
    // A one-picture item from width x height R8G8B8 pixels (3 bytes each, no row padding).
    cStandaloneItem(const StandaloneItemServices& services, const std::string& pixels, uint32_t width,
                    uint32_t height);

    bool Ok() const { return object_.get() != nullptr; }

    // Moves the animation on by dt and queues the object for this frame.
    void Update(float dt);
    void SetPosition(float x, float y, float z);
    void SetPriority(unsigned priority);
    void SetAnimation(const std::string& name);
    void ResetAnimation();
    bool DoesAnimationExists(const std::string& name);
    bool IsAnimationFinished();
    std::string GetCurrentAnimation() const { return currentAnimation_; }
    // An independent copy (own position, animation state and drawable settings); null after
    // reporting when no copy could be made.
    std::unique_ptr<cStandaloneItem> Clone() const;
    void __getstate__();

    const std::string& Name() const { return name_; }
    DkObject* Object() const { return object_.get(); }

private:
    friend class cStandaloneItemContainer;
    cStandaloneItem() = default;

    VPtr<DkObject> object_;
    std::string name_;
    std::string currentAnimation_;
    std::weak_ptr<ZuRavave> engine_;
};

class cStandaloneItemContainer {
public:
    cStandaloneItemContainer(const StandaloneItemServices& services, const std::string& path);
    // Null after reporting when the item cannot be made.
    std::unique_ptr<cStandaloneItem> CreateItem(const std::string& name);

    bool Ok() const { return ok_; }
    size_t TextureCount() const { return textures_.size(); }
    size_t SoundCount() const { return sounds_.sounds.size(); }

private:
    SoundBank sounds_;
    std::vector<DkTexturePtr> textures_;
    std::unique_ptr<kav::FileZipArchive> archive_;
    std::weak_ptr<ZuRavave> engine_;
    bool ok_ = false;
};
