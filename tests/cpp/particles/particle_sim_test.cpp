// The simulation without a device: time steps on a hand-moved clock, births, deaths, the
// three kinds' rules, and the faults that must not happen (NaN, division by zero, colours
// jumping, packed colours wrapping).
#include <gtest/gtest.h>

#include <cmath>

#include "particles/dk_particle_system.h"
#include "particles/particle_objects.h"

namespace {

using kav::ParticleKind;
using kav::ParticleParams;

void Set3(float* a, float x, float y, float z) {
    a[0] = x, a[1] = y, a[2] = z;
}

// A spray with a fixed life, no spread and a straight-up launch.
ParticleParams SprayParams(uint32_t slots = 100) {
    // With 10 births a second and a 1 s life, a 0.5 s step gives 5 births. speedValue 2 launches
    // each one at 2 units a second along +y from y = 2 (see the death test).
    ParticleParams p;
    p.system.maxSprite = slots;
    p.emitter.lifeMax = 1.0f;
    p.emitter.sizeSpriteStart = 0.5f;
    p.emitter.sizeSpriteEnd = 0.5f;
    p.emitter.alphaStart = 1.0f;
    p.emitter.alphaEnd = 0.0f;
    Set3(p.emitter.position, 1, 2, 3);
    p.spray.spriteForSec = 10;
    p.spray.loop = 1;
    p.spray.speedValue = 2.0f;
    for (int c = 0; c < 3; ++c) p.spray.srcColor[c] = 1.0f;
    return p;
}

// Builds one system wired to a hand-moved clock and a generator seeded with 7, so every run draws
// the same numbers and the test alone decides how much time passes.
struct Fixture {
    explicit Fixture(ParticleKind kind, const ParticleParams& params) : system(kav::CreateParticleSystem(kind)) {
        system->SetClock(&clock);
        system->SetRandom(random);
        system->SetParams(params, nullptr);
    }
    std::vector<math::Vec3> Positions() const {
        std::vector<math::Vec3> out;
        for (const kav::Particle& p : system->particles) out.push_back(p.position);
        return out;
    }
    int Alive() const {
        int n = 0;
        // A slot counts when its age is not negative and it is live; dead slots carry age -1 (see
        // the death test).
        for (const kav::Particle& p : system->particles) n += p.age >= 0 && p.live;
        return n;
    }
    // clock and random are declared before system, so they already exist when the constructor body
    // hands them over. They are destroyed only after system, which was given &clock.
    kav::ManualClock clock;
    math::Random random{7};
    std::unique_ptr<kav::DkParticleSystem> system;
};

// Any NaN or infinity in position, velocity, alpha, size, gravity or their rates fails the check;
// of the colour fields only x of color and colorRate is looked at.
bool Finite(const kav::Particle& p) {
    const float values[] = {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y,
                            p.velocity.z, p.alpha,      p.alphaRate,  p.size,       p.sizeRate,
                            p.color.x,    p.colorRate.x, p.gravity,   p.gravityRate};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// R() must stay within [-1, 1] and U() within [0, 1). 20000 draws from seed 1 also show that R
// reaches near both ends.
TEST(ParticleRandom, RangesOfTheRandomFunctions) {
    math::Random g(1);
    kav::ParticleRandom r(g);
    float rMin = 1, rMax = -1, uMin = 1, uMax = 0;
    for (int i = 0; i < 20000; ++i) {
        const float a = r.R(), b = r.U();
        rMin = std::min(rMin, a), rMax = std::max(rMax, a);
        uMin = std::min(uMin, b), uMax = std::max(uMax, b);
    }
    EXPECT_GE(rMin, -1.0f);
    EXPECT_LE(rMax, 1.0f);
    EXPECT_LT(rMin, -0.9f);  // both signs come up
    EXPECT_GT(rMax, 0.9f);
    EXPECT_GE(uMin, 0.0f);
    EXPECT_LE(uMax, 0.9999f);
    const math::Vec3 flat = r.InBox({1, 5, 3}, {2, 5, 0});  // min >= max keeps min
    EXPECT_FLOAT_EQ(flat.y, 5.0f);
    EXPECT_FLOAT_EQ(flat.z, 3.0f);
    // On x, min 1 is below max 2, so that axis is drawn from [1, 2).
    EXPECT_GE(flat.x, 1.0f);
    EXPECT_LT(flat.x, 2.0f);
}

TEST(SprayTime, AFreshSystemIsDeadUntilStart) {
    // Without Start nothing is born however much time passes; after Start, 0.5 s at 10 a second
    // gives 5 births.
    Fixture f(ParticleKind::Spray, SprayParams());
    EXPECT_FALSE(f.system->emitting);
    f.system->Update(0.5f);
    EXPECT_EQ(f.Alive(), 0);
    f.system->Start();
    f.system->Update(0.5f);
    EXPECT_EQ(f.Alive(), 5);
}

TEST(SprayTime, APauseOfMoreThanASecondMovesNothing) {
    Fixture f(ParticleKind::Spray, SprayParams());
    f.system->Start();
    f.clock.Set(10.0);
    // For spray, a step of 0 means the time is taken from the clock; the first reading makes no
    // step.
    f.system->Update(0);  // first reading of the clock
    for (int i = 0; i < 10; ++i) {
        // Ten clock steps of 0.05 s give 0.5 s of emission, about 5 births, so there is something
        // to watch.
        f.clock.Advance(0.05);
        f.system->Update(0);
    }
    ASSERT_GT(f.Alive(), 0);
    const auto before = f.Positions();
    const float elapsed = f.system->elapsed;
    // A 1.5 s gap is over the one-second limit and is dropped whole: no position moves and elapsed
    // stays the same.
    f.clock.Advance(1.5);
    f.system->Update(0);
    EXPECT_EQ(f.Positions().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(f.Positions()[i], before[i]) << i;
    EXPECT_EQ(f.system->elapsed, elapsed);

    // A second of pause exactly still counts as a step, and steps never exceed a second.
    f.clock.Advance(1.0);
    f.system->Update(0);
    EXPECT_FLOAT_EQ(f.system->elapsed, elapsed + 1.0f);
}

TEST(SprayTime, AScriptStepOverridesTheClockAndIsCapped) {
    Fixture f(ParticleKind::Spray, SprayParams());
    f.system->Start();
    f.clock.Advance(0.3);  // the clock moved, the script's step wins
    f.system->Update(0.25f);
    EXPECT_FLOAT_EQ(f.system->elapsed, 0.25f);
    // 5.0 is capped to one second, so elapsed goes from 0.25 to 1.25.
    f.system->Update(5.0f);
    EXPECT_FLOAT_EQ(f.system->elapsed, 1.25f);
}

TEST(SprayBirths, RemainderCarriesBetweenSmallSteps) {
    // firstDue lists the births expected from the first updates; total is the expected sum over
    // all updates, give or take one.
    struct Case { uint32_t perSecond; float step; int updates; std::vector<uint32_t> firstDue; uint32_t total; };
    const Case cases[] = {
        // 10 per second in steps of 1/32 s: one birth every 3.2 steps on average.
        {10, 1.0f / 32, 32, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 10},
        // 10 per second in steps of 0.03 s: 3 births per 0.1 s on average.
        {10, 0.03f, 100, {0, 0, 0, 1, 0, 0, 1}, 30},
        {64, 1.0f / 32, 32, {2, 2, 2, 2}, 64},
    };
    // In the first case each step adds 10 x 1/32 = 0.3125, so the remainder runs 0.3125, 0.625,
    // 0.9375, then 1.25 gives a birth and keeps 0.25. Births fall at steps 3, 6, 9, 12 and 15, and
    // 10 come in 32 steps. In the third case each step adds exactly 2.
    for (const Case& c : cases) {
        ParticleParams p = SprayParams(1000);
        p.spray.spriteForSec = c.perSecond;
        // A 10 s life outlasts every run, so no particle dies and Alive must equal the births
        // counted.
        p.emitter.lifeMax = 10.0f;
        Fixture f(ParticleKind::Spray, p);
        f.system->Start();
        uint32_t total = 0;
        for (int i = 0; i < c.updates; ++i) {
            f.system->Update(c.step);
            if (size_t(i) < c.firstDue.size()) {
                EXPECT_EQ(f.system->due, c.firstDue[i]) << c.perSecond << " step " << i;
            }
            total += f.system->due;
            // The remainder keeps only the fraction; every whole particle becomes due.
            EXPECT_GE(f.system->remainder, 0.0f);
            EXPECT_LT(f.system->remainder, 1.0f);
        }
        EXPECT_NEAR(double(total), double(c.total), 1.0) << c.perSecond;
        EXPECT_EQ(f.Alive(), int(total));
    }
}

TEST(SprayBirths, TheEmissionStartsWithTheSavedRemainder) {
    // 10 a second in steps of 0.03 s: 0.3 of a particle a step. A saved 0.75 brings the first
    // birth forward to the first step; a value that is no fraction of a particle counts as 0.
    const struct { float saved; std::vector<uint32_t> due; } cases[] = {
        {0.0f, {0, 0, 0, 1}}, {0.75f, {1, 0, 0, 0}}, {0.5f, {0, 1, 0, 0}},
        {-0.5f, {0, 0, 0, 1}}, {7.0f, {0, 0, 0, 1}}, {NAN, {0, 0, 0, 1}}};
    // With 0 saved the remainder runs 0.3, 0.6, 0.9, 1.2, so the birth comes at the fourth step.
    // With 0.5 saved it runs 0.8, then 1.1, so the birth comes at the second.
    for (const auto& c : cases) {
        ParticleParams p = SprayParams(100);
        p.spray.remainder = c.saved;
        Fixture f(ParticleKind::Spray, p);
        f.system->Start();
        std::vector<uint32_t> due;
        for (size_t i = 0; i < c.due.size(); ++i) {
            f.system->Update(0.03f);
            due.push_back(f.system->due);
        }
        EXPECT_EQ(due, c.due) << c.saved;
    }
}

// 100 births are due in the first 0.1 s, but only 4 slots exist. The 1 s life keeps all 4 alive
// through both steps, so the second step's births find no free slot and the count stays 4.
TEST(SprayBirths, MoreBirthsThanFreeSlotsFillTheSlotsAndGoOn) {
    ParticleParams p = SprayParams(4);
    p.spray.spriteForSec = 1000;
    Fixture f(ParticleKind::Spray, p);
    f.system->Start();
    f.system->Update(0.1f);  // 100 due, 4 slots
    EXPECT_EQ(f.Alive(), 4);
    f.system->Update(0.1f);
    EXPECT_EQ(f.Alive(), 4);
}

TEST(SprayTime, EmissionStopsAfterItsTimeWithoutLoop) {
    // Emission runs 2 s at 20 a second, so about 40 births. Without loop it then stops, and the 1
    // s life clears every slot before the run ends at 3.125 s.
    ParticleParams p = SprayParams(500);
    p.spray.loop = 0;
    p.spray.timeEmission = 2.0f;
    p.spray.spriteForSec = 20;
    p.emitter.lifeMax = 1.0f;
    Fixture f(ParticleKind::Spray, p);
    f.system->Start();
    uint32_t born = 0;
    float t = 0;
    for (int i = 0; i < 100; ++i) {  // 3.125 s in steps of 1/32 s
        f.system->Update(1.0f / 32);
        t += 1.0f / 32;
        // due is added only on steps that end with emitting still set.
        if (f.system->emitting) born += f.system->due;
        // The 0.01 s margins on each side of 2 s leave the step that crosses 2 s unchecked.
        if (t < 1.99f) {
            EXPECT_TRUE(f.system->emitting) << t;
        }
        if (t > 2.01f) {
            EXPECT_FALSE(f.system->emitting) << t;
        }
    }
    EXPECT_NEAR(double(born), 40.0, 1.0);
    EXPECT_EQ(f.Alive(), 0);  // the last ones lived their second and died
}

TEST(SprayStep, ParticlesDieAtTheEndOfTheirLife) {
    // A 0.5 s life at 2 births a second: the first 0.5 s step makes exactly one particle.
    ParticleParams p = SprayParams(10);
    p.emitter.lifeMax = 0.5f;
    p.spray.spriteForSec = 2;  // one birth per half second
    Fixture f(ParticleKind::Spray, p);
    f.system->Start();
    f.system->Update(0.5f);
    ASSERT_EQ(f.Alive(), 1);
    const kav::Particle& first = f.system->particles[0];
    // A particle born in an update is not aged in that same update.
    EXPECT_FLOAT_EQ(first.age, 0.0f);
    EXPECT_FLOAT_EQ(first.life, 0.5f);
    f.system->Update(0.25f);
    EXPECT_FLOAT_EQ(first.age, 0.25f);
    EXPECT_NEAR(first.alpha, 0.5f, 1e-5);  // halfway from 1 to 0
    // Launched straight up at speedValue 2 from y = 2.
    EXPECT_NEAR(first.position.y, 2.0f + 0.25f * 2.0f, 1e-5);
    f.system->Stop();  // no birth takes the slot again
    // Age reaches the 0.5 s life in this step, which ends the particle and sets its slot back to
    // age -1.
    f.system->Update(0.25f);
    EXPECT_EQ(first.age, -1.0f);
}

// forceCoord[1] pins y to force[1], 7.5.
TEST(SprayStep, PinnedCoordinateAndPullStayFinite) {
    ParticleParams p = SprayParams(50);
    p.spray.forceCoord[1] = 1;
    p.spray.force[1] = 7.5f;
    p.spray.movToDir = 1;  // with a zero direction: no pull, and no NaN
    p.spray.theta = 45;
    p.spray.gravityStart = 1.0f;
    Fixture f(ParticleKind::Spray, p);
    f.system->Start();
    for (int i = 0; i < 40; ++i) f.system->Update(0.05f);
    ASSERT_GT(f.Alive(), 5);
    for (const kav::Particle& q : f.system->particles) {
        // Skips dead slots (age -1) and particles born in the last update (age 0).
        if (q.age <= 0) continue;
        EXPECT_FLOAT_EQ(q.position.y, 7.5f);
        EXPECT_TRUE(Finite(q));
    }
    // A zero direction comes back as zero rather than being divided by its length; directionViewX
    // of -3 comes back scaled to length 1 as -1.
    EXPECT_EQ(f.system->Direction(), (math::Vec3{0, 0, 0}));
    f.system->MutableParams().system.directionViewX = -3;
    EXPECT_EQ(f.system->Direction(), (math::Vec3{-1, 0, 0}));
}

TEST(SprayStep, PullAlongTheDirection) {
    // With no launch speed, any velocity along z comes only from the pull.
    ParticleParams p = SprayParams(10);
    p.spray.movToDir = 1;
    Set3(p.emitter.direction, 0, 0, -2);  // pulls towards +z at 25 per second squared
    p.spray.speedValue = 0;
    p.spray.spriteForSec = 10;
    Fixture f(ParticleKind::Spray, p);
    f.system->Start();
    f.system->Update(0.1f);
    // The first update births particles[0]; this one steps it 0.1 s, giving 25 x 0.1 = 2.5.
    f.system->Update(0.1f);
    EXPECT_NEAR(f.system->particles[0].velocity.z, 2.5f, 1e-4);
}

// Every slot fades from colour 1 to 0.2 and from alpha 1 to 0, and grows from size 0.2 to 0.4.
ParticleParams ExplosionParams(float life) {
    ParticleParams p;
    p.system.maxSprite = 50;
    p.emitter.lifeMax = life;
    p.emitter.speed[0] = 4;
    p.emitter.alphaStart = 1;
    p.emitter.alphaEnd = 0;
    p.emitter.sizeSpriteStart = 0.2f;
    p.emitter.sizeSpriteEnd = 0.4f;
    p.emitter.direction[0] = 3;
    for (int c = 0; c < 3; ++c) p.spray.srcColor[c] = 1.0f, p.spray.dstColor[c] = 0.2f;
    return p;
}

TEST(Explosion, EndsWhenItsLastParticleDies) {
    Fixture f(ParticleKind::Explosion, ExplosionParams(1.0f));
    f.system->Start();
    // Start alone births all 50 slots at once, before any Update.
    ASSERT_EQ(f.Alive(), 50);
    float maxLife = 0;
    for (const kav::Particle& p : f.system->particles) {
        // With lifeMax 1, each life lands between 0.8 and 1.
        EXPECT_GE(p.life, 0.8f);
        EXPECT_LE(p.life, 1.0f);
        maxLife = std::max(maxLife, p.life);
    }
    float t = 0;
    bool finished = false;
    while (!finished && t < 3) {
        // Update returns true once the explosion is over; until then emitting stays set.
        finished = f.system->Update(0.05f);
        t += 0.05f;
        if (!finished) {
            EXPECT_TRUE(f.system->emitting);
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_FALSE(f.system->emitting);
    // The update after the last death reports the end.
    EXPECT_GT(t, maxLife);
    // 0.11 leaves room for two 0.05 steps plus float drift in t.
    EXPECT_LT(t, maxLife + 0.11f);
}

TEST(Explosion, ColourFadingDownStopsAtItsEndColourGradually) {
    Fixture f(ParticleKind::Explosion, ExplosionParams(1.0f));
    f.system->Start();
    f.system->Update(0.1f);
    for (const kav::Particle& p : f.system->particles) {
        // 1.0 towards 0.2 over 0.8..1 s: after 0.1 s between 0.9 and 0.92, not at 0.2.
        EXPECT_GT(p.color.x, 0.89f);
        EXPECT_LT(p.color.x, 0.93f);
    }
    // 1.5 s more runs past every life; the colour must not pass below 0.2 on the way.
    for (int i = 0; i < 30; ++i) f.system->Update(0.05f);
    for (const kav::Particle& p : f.system->particles) EXPECT_GE(p.color.x, 0.2f - 1e-6f);
}

// Zero life and zero speed must still leave every value finite, both right after Start and after
// stepping.
TEST(Explosion, ZeroLifeAndZeroSpeedStayFinite) {
    ParticleParams p = ExplosionParams(0.0f);
    p.emitter.speed[0] = 0;
    Fixture f(ParticleKind::Explosion, p);
    f.system->Start();
    for (const kav::Particle& q : f.system->particles) EXPECT_TRUE(Finite(q));
    // The second Update runs only if the first did not already report the end; one of the two must
    // report it.
    EXPECT_TRUE(f.system->Update(0.05f) || f.system->Update(0.05f));
    for (const kav::Particle& q : f.system->particles) EXPECT_TRUE(Finite(q));
}

// The flake box is 2 x 4 x 2, from y 0 to 4, with the wind pulling down at 2 a second on y.
ParticleParams SnowParams() {
    ParticleParams p;
    p.system.maxSprite = 40;
    Set3(p.emitter.flakeBoxMin, -1, 0, -1);
    Set3(p.emitter.flakeBoxMax, 1, 4, 1);
    Set3(p.emitter.wind, 0, -2, 0);
    p.emitter.sizeSpriteStart = 0.1f;
    p.emitter.flakeAlpha = 0.6f;
    p.emitter.alphaStart = 0.5f;
    p.emitter.flakeColor[0] = 0.9f;
    p.emitter.flakeColor[3] = 0.4f;
    return p;
}

TEST(Snow, FlakesBelowTheBoxAreBornAgainAtTheTop) {
    Fixture f(ParticleKind::Snow, SnowParams());
    f.system->Update(0.1f);  // nothing live: every slot is born inside the box
    ASSERT_EQ(f.Alive(), 40);
    for (const kav::Particle& p : f.system->particles) {
        EXPECT_GE(p.position.y, 0.0f);
        EXPECT_LE(p.position.y, 4.0f);
        // spread[0] is drawn from [0.3, 1) and scales the fall: a flake drops 2 x spread[0] a
        // second.
        EXPECT_GE(p.spread[0], 0.3f);
        EXPECT_LT(p.spread[0], 1.0f);
        // The drawn colour comes from flakeColor, not from the spray colours.
        EXPECT_FLOAT_EQ(p.drawnColor.x, 0.9f);
    }
    int reborn = 0;
    std::vector<float> before;
    for (const kav::Particle& p : f.system->particles) before.push_back(p.position.y);
    for (int i = 0; i < 80; ++i) {
        f.system->Update(0.05f);
        for (size_t k = 0; k < before.size(); ++k) {
            const kav::Particle& p = f.system->particles[k];
            // A flake can only rise by being reborn, since the wind only pulls it down.
            if (p.position.y > before[k]) {  // moved up: born again at the top
                EXPECT_FLOAT_EQ(p.position.y, 4.0f);
                EXPECT_FLOAT_EQ(p.age, 0.0f);
                ++reborn;
            }
            before[k] = p.position.y;
        }
    }
    EXPECT_GT(reborn, 40);  // 4 s of falling at 0.6..2 per second through a 4-high box
    // drawnAlpha takes flakeAlpha (0.6), not alphaStart (0.5).
    EXPECT_FLOAT_EQ(f.system->particles[0].drawnAlpha, 0.6f);
}

TEST(Snow, UsesTheClockOnlyForNegativeSteps) {
    Fixture f(ParticleKind::Snow, SnowParams());
    f.clock.Set(5.0);
    f.system->Update(-1);  // births, and the first reading of the clock (a pause: no step)
    size_t k = 0;
    while (f.system->particles[k].position.y < 2) ++k;  // a flake that stays in the box
    // A flake at y 2 or above falls at most 2 x 0.3 = 0.6 in the 0.3 s tested, so it stays above
    // the bottom of the box.
    const kav::Particle& flake = f.system->particles[k];
    const float y = flake.position.y;
    f.clock.Advance(0.2);
    f.system->Update(0);  // a zero step is a step of zero, whatever the clock did
    EXPECT_FLOAT_EQ(flake.position.y, y);
    f.system->Update(0.1f);  // a given step
    // The zero step and the given step leave the clock reading from the first Update(-1) alone, so
    // the next Update(-1) sees the whole 0.2 s.
    EXPECT_NEAR(flake.position.y, y - 0.1f * 2 * flake.spread[0], 1e-5);
    f.system->Update(-1);  // the clock: 0.2 s since it was last read
    // 0.1 s given plus 0.2 s from the clock makes 0.3 s of fall in all.
    EXPECT_NEAR(flake.position.y, y - 0.3f * 2 * flake.spread[0], 1e-5);
}

TEST(Systems, NoSlotsNeverShowAnything) {
    for (ParticleKind kind : {ParticleKind::Spray, ParticleKind::Explosion, ParticleKind::Snow}) {
        // Spray parameters with 0 slots serve every kind here; no kind allocates a slot or counts
        // one live.
        ParticleParams p = SprayParams(0);
        Fixture f(kind, p);
        f.system->Start();
        for (int i = 0; i < 5; ++i) f.system->Update(0.1f);
        EXPECT_TRUE(f.system->particles.empty());
        EXPECT_EQ(f.system->liveCount, 0u);
    }
}

// Packs alpha, red, green and blue from the top byte down, each as clamp(v, 0, 1) x 255 truncated.
// So 0.5 gives 127 (0x7F) and 0.999 gives 254 (0xFE); out-of-range values stick at 0x00 or 0xFF,
// and NaN gives 0.
TEST(PackedColour, ChannelsClampInsteadOfWrapping) {
    struct Case { math::Vec3 rgb; float a; uint32_t packed; };
    const Case cases[] = {
        {{1, 0.5f, 0}, 1, 0xFFFF7F00u},
        {{1.5f, -0.25f, 2}, 1.2f, 0xFFFF00FFu},
        {{0, 0, 0}, -3, 0x00000000u},
        {{NAN, 0.999f, 1}, 0.5f, 0x7F00FEFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(kav::PackParticleColor(c.rgb, c.a), c.packed) << std::hex << c.packed;
}

// Each object adds itself to the registry on creation and leaves it when destroyed, so the count
// falls to 0 once the scope closes.
TEST(Registry, KeepsOnlyLiveDrawablesAndClones) {
    kav::ParticleRegistry registry;
    {
        auto spray = kav::MakeParticleObject(kav::CreateParticleSystem(ParticleKind::Spray), &registry);
        auto snow = kav::MakeParticleObject(kav::CreateParticleSystem(ParticleKind::Snow), &registry);
        EXPECT_EQ(registry.Count(), 2u);
        EXPECT_EQ(registry.List(ParticleKind::Snow).size(), 1u);
        spray->System()->MutableParams().emitter.lifeMax = 3;
        spray->System()->SetPosition({4, 5, 6});
        spray->SetPriority(3);
        // The clone gets its own system with copies of the params, position and priority, and it
        // registers itself as well.
        auto clone = kav::CloneParticleObject(*spray);
        EXPECT_EQ(registry.List(ParticleKind::Spray).size(), 2u);
        EXPECT_NE(clone->System(), spray->System());
        EXPECT_EQ(clone->Kind(), ParticleKind::Spray);
        EXPECT_FLOAT_EQ(clone->System()->Params().emitter.lifeMax, 3.0f);
        EXPECT_EQ(clone->System()->Position(), (math::Vec3{4, 5, 6}));
        EXPECT_EQ(clone->GetPriority(), 3);
        // The clone's parameters are its own.
        clone->System()->SetPosition({0, 0, 0});
        EXPECT_EQ(spray->System()->Position(), (math::Vec3{4, 5, 6}));
    }
    EXPECT_EQ(registry.Count(), 0u);
}

}  // namespace
