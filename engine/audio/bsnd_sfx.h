// Sound effects: decoded completely into one buffer. BSndSfx3D adds a position in space.
#pragma once
#include <memory>
#include <string>

#include "audio/bsnd_buffer.h"

class BSndSfx : public BSndBuffer {
public:
    explicit BSndSfx(std::shared_ptr<BSoundState> sound) : BSndBuffer(std::move(sound)) {}

    int GetMaxVolume() override;
    uint32_t GetBufferFlags() override;
    virtual bool LoadFromFile(const std::string& path);
    virtual bool LoadFromFileInMemory(const std::string& name, const void* data, int length);
    virtual std::shared_ptr<BSndSfx> Duplicate();

    bool Play() override;
    bool Pause(bool pause) override;
    bool IsPlaying() override;
    void SetRandomFrequency(bool on) { m_randomFrequency = on; }
    bool GetRandomFrequency() const { return m_randomFrequency; }
    int GetBaseFrequency() const { return m_baseFrequency; }

protected:
    bool Load(const std::string& name, const std::string* path, const void* data, int length);
    // Shares this effect's sound data with `copy`.
    bool DuplicateInto(BSndSfx& copy);
    bool StartWithFrequency();

    bool m_randomFrequency = true;
    int m_baseFrequency = 0;
    uint32_t m_startTime = 0;
    uint32_t m_pauseStartTime = 0;
};

class BSndSfx3D : public BSndSfx {
public:
    explicit BSndSfx3D(std::shared_ptr<BSoundState> sound) : BSndSfx(std::move(sound)) {}

    uint32_t GetBufferFlags() override;
    bool LoadFromFile(const std::string& path) override;
    bool LoadFromFileInMemory(const std::string& name, const void* data, int length) override;
    std::shared_ptr<BSndSfx> Duplicate() override;

    void SetPosition_3D(float x, float y, float z);
    void SetVelocity_3D(float x, float y, float z);
    void SetMinDistance_3D(float distance);
    void SetMaxDistance_3D(float distance);
    bool Has3DInterface() const { return m_has3D; }

private:
    void Init3D();
    bool m_has3D = false;
};
