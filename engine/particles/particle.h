// One particle slot and the random helpers every kind births with.
#pragma once
#include "math/random.h"
#include "math/vector.h"

namespace kav {

struct Particle {
    math::Vec3 position, previousPosition;
    math::Vec3 velocity;            // per second
    float gravity = 0, gravityRate = 0;
    float life = 0;
    float age = -1;                 // -1: the slot is dead
    float size = 0, sizeRate = 0;
    float alpha = 0, alphaRate = 0;
    math::Vec3 color, colorRate;    // red, green, blue
    math::Vec3 drawnColor;          // what the last update left for drawing
    float drawnAlpha = 0;
    float spread[3] = {};           // snow: per-flake drift factors
    float angle = 0;                // explosion: flight angle in degrees
    bool live = false;              // set by every birth; explosions clear it at death
    bool bornBefore = false;        // snow: later births start at the top of the box
};

// The random functions of the particle code, on the 15-bit generator.
class ParticleRandom {
public:
    explicit ParticleRandom(math::Random& generator) : g_(&generator) {}
    void Use(math::Random& generator) { g_ = &generator; }
    math::Random& Generator() const { return *g_; }
    // (rand() - rand()) / 32767: -1..1.
    float R() {
        const int a = g_->Next();
        const int b = g_->Next();
        return float(a - b) / 32767.0f;
    }
    // (rand() mod 10000) * 0.0001: 0..0.9999.
    float U() { return float(g_->Next() % 10000) * 0.0001f; }
    // Per axis min + u() * (max - min) when min < max, else min.
    math::Vec3 InBox(const math::Vec3& min, const math::Vec3& max) {
        return {Axis(min.x, max.x), Axis(min.y, max.y), Axis(min.z, max.z)};
    }

private:
    float Axis(float min, float max) { return min < max ? min + U() * (max - min) : min; }
    math::Random* g_;
};

}  // namespace kav
