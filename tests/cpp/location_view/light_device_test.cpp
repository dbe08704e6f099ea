// Light groups read from their records and applied to a real engine: dynamic lights, their
// device descriptions, the ambient colour.
#include <gtest/gtest.h>

#include <cstring>

#include "location/light.h"
#include "view_device_fixture.h"

namespace {

// Writes test data little-endian: u16 puts the low byte first, i32 the low half first, and f32
// writes the float's bit pattern. light() emits a 'LIG' record: kind, name length and name,
// vector, colour, then value1 as a float, value2 as u16, value3 as a byte and value4 as u16.
struct Bytes {
    std::string b;
    Bytes& raw(const std::string& s) { b += s; return *this; }
    Bytes& u8(uint8_t v) { b.push_back(char(v)); return *this; }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    // Converting to uint32_t before the shift keeps the top half well defined for negative values.
    Bytes& i32(int32_t v) { return u16(uint16_t(v)).u16(uint16_t(uint32_t(v) >> 16)); }
    Bytes& f32(float v) { int32_t u; std::memcpy(&u, &v, 4); return i32(u); }
    Bytes& light(uint16_t kind, const std::string& name, float x, float y, float z, float r, float g, float bl) {
        raw("LIG").u16(kind).u16(uint16_t(name.size())).raw(name);
        return f32(x).f32(y).f32(z).f32(r).f32(g).f32(bl).f32(9).u16(7).u8(6).u16(5);
    }
};

// Reads one group, checks the result code and returns the group whatever that code was.
cLight ReadGroup(const std::string& bytes, LightReadResult expected = LightReadResult::Ok) {
    cLight group;
    kav::Reader read = kav::MakeMemoryReader(bytes);
    EXPECT_EQ(cLight::Read(read, group), expected);
    return group;
}

// A group is an i32 light count, the lights, then three floats for the ambient red, green and
// blue; kind 0 reads as a point light and kind 4 does not.
TEST(LightRecord, FieldsInFileOrderAndDamagedGroups) {
    Bytes b;
    b.i32(2).light(0, "lamp", 1, 2, 3, 0.5f, 0.25f, 1).light(4, "sun", 0, -1, 0, 1, 1, 1).f32(1).f32(0.5f).f32(0);
    cLight group = ReadGroup(b.b);
    ASSERT_EQ(group.lights.size(), 2u);
    const Light& lamp = *group.lights[0];
    EXPECT_TRUE(lamp.IsPoint());
    EXPECT_EQ(lamp.name, "lamp");
    EXPECT_FLOAT_EQ(lamp.vector.z, 3);
    EXPECT_FLOAT_EQ(lamp.green, 0.25f);
    EXPECT_FLOAT_EQ(lamp.value1, 9);
    EXPECT_EQ(lamp.value2, 7);
    EXPECT_EQ(lamp.value3, 6);
    EXPECT_EQ(lamp.value4, 5);
    EXPECT_FALSE(group.lights[1]->IsPoint());
    EXPECT_FLOAT_EQ(group.ambientGreen, 0.5f);

    Bytes noTag;
    // The count promises one light, but the tag that follows is 'LIX'.
    noTag.i32(1).raw("LIX");
    ReadGroup(noTag.b, LightReadResult::NoTag);
    Bytes pastTheData;
    // After the one light written, the next tag read hits the end of the data, which reports NoTag
    // rather than CutShort.
    pastTheData.i32(0x7FFFFFFF).light(0, "a", 0, 0, 0, 0, 0, 0);
    ReadGroup(pastTheData.b, LightReadResult::NoTag);
    // Dropping two bytes cuts the last ambient float, which gives CutShort.
    ReadGroup(b.b.substr(0, b.b.size() - 2), LightReadResult::CutShort);
}

class LightDeviceTest : public ViewDeviceTest {};

TEST_F(LightDeviceTest, ApplyingAGroupReplacesTheDynamicLightsAndSetsTheAmbient) {
    Bytes b;
    b.i32(2).light(0, "lamp", 1, 2, 3, 0.5f, 0.25f, 1).light(1, "sun", 4, 5, 6, 1, 0.5f, 0).f32(1).f32(0.5f).f32(0);
    cLight group = ReadGroup(b.b);
    engine_->DynamicLights().push_back(std::make_shared<DkLightDynamic>(Device(), "old", 0, true));
    // Apply drops the "old" light pushed before it and leaves only the group's two.
    group.Apply(*engine_);
    ASSERT_EQ(engine_->DynamicLights().size(), 2u);
    // Ambient (1, 0.5, 0) scales each channel by 255: 255 gives 0xFF, 127.5 becomes 0x7F, 0 stays
    // 0x00, with a zero top byte.
    EXPECT_EQ(engine_->GetAmbient(), 0x00FF7F00u);

    auto* lamp = dynamic_cast<DkLightDynamic*>(engine_->DynamicLights()[0].get());
    auto* sun = dynamic_cast<DkLightDynamic*>(engine_->DynamicLights()[1].get());
    ASSERT_TRUE(lamp && sun);
    EXPECT_EQ(lamp->Name(), "lamp");
    EXPECT_EQ(sun->Index(), 1u);
    // A point light: its position, attenuation (1, 0, 1), range 0, the creation direction.
    const gfx::Light& l = lamp->Description();
    EXPECT_EQ(l.type, gfx::LIGHT_POINT);
    EXPECT_FLOAT_EQ(l.position.y, 2);
    EXPECT_FLOAT_EQ(l.direction.z, 1);
    EXPECT_FLOAT_EQ(l.range, 0);
    EXPECT_FLOAT_EQ(l.attenuation0, 1);
    EXPECT_FLOAT_EQ(l.attenuation1, 0);
    EXPECT_FLOAT_EQ(l.attenuation2, 1);
    EXPECT_FLOAT_EQ(l.diffuse.a, 1);
    // From (1, 2, 3) to (1, 2, 5) the distance is 2, so its square is 4.
    EXPECT_FLOAT_EQ(lamp->DistanceSquared({1, 2, 5}), 4);
    // A directional light: its direction, range 1024, attenuation (0, 255/1024, 0), no position.
    const gfx::Light& s = sun->Description();
    EXPECT_EQ(s.type, gfx::LIGHT_DIRECTIONAL);
    // The directional light takes its direction from the record's vector (4, 5, 6).
    EXPECT_FLOAT_EQ(s.direction.x, 4);
    EXPECT_FLOAT_EQ(s.position.x, 0);
    EXPECT_FLOAT_EQ(s.range, 1024);
    // attenuation1 is 255 divided by the range: 255 / 1024.
    EXPECT_FLOAT_EQ(s.attenuation1, 255.0f / 1024);
    EXPECT_FLOAT_EQ(s.diffuse.g, 0.5f);
    // A directional light reports 0 for any point.
    EXPECT_FLOAT_EQ(sun->DistanceSquared({100, 0, 0}), 0);

    // The frame sends changed descriptions to the device, once.
    EXPECT_TRUE(sun->Changed());
    Frame();
    // Frame sends the pending description and clears the flag, so ApplyChanged has nothing to send
    // and returns false.
    EXPECT_FALSE(sun->Changed());
    EXPECT_FALSE(sun->ApplyChanged());
    gfx::Light onDevice;
    // After the frame, device slot 1 holds the sun's description.
    ASSERT_EQ(Device()->GetLight(1, &onDevice), gfx::OK);
    EXPECT_FLOAT_EQ(onDevice.direction.y, 5);
    EXPECT_FLOAT_EQ(onDevice.range, 1024);

    // A group with no lights leaves only the ambient colour.
    Bytes empty;
    // Ambient (0, 0, 1) gives blue alone: 0x000000FF.
    empty.i32(0).f32(0).f32(0).f32(1);
    ReadGroup(empty.b).Apply(*engine_);
    EXPECT_TRUE(engine_->DynamicLights().empty());
    EXPECT_EQ(engine_->GetAmbient(), 0x000000FFu);
}

TEST_F(LightDeviceTest, RangeSetsTheAttenuationAndZeroDoesNotDivide) {
    DkLightDynamic light(Device(), "x", 0, false);
    // 255 / 510 gives 0.5; range 0 gives 0 instead of a division by zero.
    light.SetRange(510);
    EXPECT_FLOAT_EQ(light.Description().attenuation1, 0.5f);
    light.SetRange(0);
    EXPECT_FLOAT_EQ(light.Description().attenuation1, 0);
}

}  // namespace
