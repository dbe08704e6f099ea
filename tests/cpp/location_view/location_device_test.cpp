// cLocation on a real engine with locations made by the toolchain: what a view queues and
// draws, when light groups are applied, the consistency check and the LOD model hook.
#include <gtest/gtest.h>

#include <fstream>

#include "audio/bsound.h"
#include "core/services.h"
#include "location/light.h"
#include "location/location.h"
#include "view_device_fixture.h"

namespace {

class LocationDeviceTest : public ViewDeviceTest {
protected:
    // Builds the services each location here uses: the test engine and the screen size, with the
    // sound fields left at their defaults.
    LocationServices Services() const {
        LocationServices services;
        services.engine = engine_;
        services.screenWidth = kWidth;
        services.screenHeight = kHeight;
        return services;
    }
    // Returns the name of the i-th dynamic light, or an empty string when it is not a
    // DkLightDynamic; at() throws if i is past the list.
    std::string LightName(size_t i) const {
        auto light = std::dynamic_pointer_cast<DkLightDynamic>(engine_->DynamicLights().at(i));
        return light ? light->Name() : "";
    }
    // The LOD factory is set through a static call on cLocation, so clearing it keeps one test's
    // factory, whose lambda captures that test's locals by reference, from reaching later tests.
    void TearDown() override {
        cLocation::SetLodFactory(nullptr);
        ViewDeviceTest::TearDown();
    }
};

// Colour check that allows a difference of 3 either way in each channel.
bool Near(const std::vector<int>& rgb, int r, int g, int b) {
    return std::abs(rgb[0] - r) <= 3 && std::abs(rgb[1] - g) <= 3 && std::abs(rgb[2] - b) <= 3;
}

TEST_F(LocationDeviceTest, ViewsQueueTheirPicturesAndApplyTheirLightGroupOnlyWhenItChanges) {
    cLocation location(Services(), Fixture("location/test.loc"));
    EXPECT_EQ(kav::TakePendingError(), "");
    EXPECT_EQ(location.View(), nullptr);
    EXPECT_EQ(location.GetNumFloors(), 2);
    // With no view set, the load has already applied light group 0.
    ASSERT_EQ(engine_->DynamicLights().size(), 1u);  // group 0 applied by the load
    EXPECT_EQ(LightName(0), "sun");

    location.SetView("hall");
    ASSERT_NE(location.View(), nullptr);
    // Setting a view assigns the background and its objects their fixed queue priorities.
    EXPECT_EQ(location.View()->background->GetPriority(), cLocation::kBackgroundPriority);
    EXPECT_EQ(location.View()->objects.at(0).object->GetPriority(), cLocation::kObjectPriority);
    location.Update(0.0f);
    // One update queues one picture in bucket 15 and one in bucket 8.
    EXPECT_EQ(engine_->QueuedCount(15), 1u);
    EXPECT_EQ(engine_->QueuedCount(8), 1u);
    Frame();
    EXPECT_TRUE(Near(Rgb(10, 10), 200, 20, 20));
    EXPECT_EQ(Box(20, 200, 20), (std::vector<int>{100, 50, 132, 114}));

    location.SetView("side");
    // side names light group 1, so its lights replace those of group 0.
    EXPECT_EQ(location.AppliedLightGroup(), 1);
    ASSERT_EQ(engine_->DynamicLights().size(), 1u);
    EXPECT_EQ(LightName(0), "moon");
    const std::shared_ptr<DkLight> moon = engine_->DynamicLights()[0];

    // The porch names the same group: its lights are not made again.
    location.SetView("porch");
    // porch is view number 2 yet shares group 1, so the same moon light object stays in place.
    EXPECT_EQ(location.View()->number, 2);
    ASSERT_EQ(engine_->DynamicLights().size(), 1u);
    EXPECT_EQ(engine_->DynamicLights()[0], moon);

    // Setting the current view again does nothing, not even a light update.
    location.SetLights(0);
    // SetLights(0) applies group 0 directly; setting the current porch view again does not
    // re-apply its group, so sun stays.
    location.SetView("porch");
    EXPECT_EQ(LightName(0), "sun");
    EXPECT_EQ(kav::TakePendingError(), "");

    // The location has only groups 0 and 1, so this raises an error and leaves the lights as they
    // were.
    location.SetLights(2);
    EXPECT_NE(kav::TakePendingError().find("Cannot set lights group 2"), std::string::npos);
    EXPECT_EQ(LightName(0), "sun");
}

TEST_F(LocationDeviceTest, AViewWithAnotherObjectCountStaysButChangesNoLights) {
    cLocation location(Services(), Fixture("location_mismatch/test.loc"));
    EXPECT_EQ(kav::TakePendingError(), "");
    // The mismatched view still becomes current, but its light group is not applied, so group 0
    // and its sun stay.
    location.SetView("side");
    EXPECT_NE(kav::TakePendingError().find("Consistency problem: view #01 has 1 objects, whilst 2 objects "
                                           "were defined in the location"),
              std::string::npos);
    ASSERT_NE(location.View(), nullptr);
    EXPECT_EQ(location.AppliedLightGroup(), 0);
    EXPECT_EQ(LightName(0), "sun");
}

TEST_F(LocationDeviceTest, SettingAViewStartsThe3DSoundsAtTheEffectsVolume) {
    // One BSound3D serves as both sound services, and effectVolume supplies the starting volume of
    // 20.
    auto sound = std::make_shared<BSound3D>();
    ASSERT_TRUE(sound->Init());
    LocationServices services = Services();
    services.sound = sound;
    services.sound3D = sound;
    services.effectVolume = [] { return 20; };
    {
        cLocation location(services, Fixture("location/test.loc"));
        EXPECT_EQ(kav::TakePendingError(), "");
        ASSERT_EQ(location.Sounds3D().sounds.size(), 1u);
        const auto& hum = location.Sounds3D().sounds[0];
        // The load creates the 3D sounds, but they start only once a view is set.
        EXPECT_FALSE(hum->IsPlaying());
        location.SetView("hall");
        EXPECT_TRUE(hum->IsPlaying());
        EXPECT_EQ(hum->GetVolume(), 20);
        // Changing the object sound volume reaches sounds that are already playing.
        location.SetObjectSoundVolume(40);
        EXPECT_EQ(hum->GetVolume(), 40);
        hum->Stop();
    }
}

// A LOD model that adds up the time it is given, to show that the location forwards its update.
class RecordingLod : public LocationLodModel {
public:
    void Update(float dt, cLocation&) override { time += dt; }
    float time = 0;
};

TEST_F(LocationDeviceTest, TheLodEntryIsKeptAndHandedToTheRegisteredFactory) {
    std::string seenPath, seenBytes;
    bool seenAbsolute = false, seenOccluder = false;
    auto model = std::make_shared<RecordingLod>();
    // The factory records its arguments and reads the file during the call, since the location
    // deletes its temporary copy once the factory returns.
    cLocation::SetLodFactory([&](const std::string& path, bool absolute, bool occluder) {
        seenPath = path;
        seenBytes = ReadWhole(path);
        seenAbsolute = absolute;
        seenOccluder = occluder;
        return model;
    });
    cLocation location(Services(), Fixture("location_lod/test.loc"));
    EXPECT_EQ(kav::TakePendingError(), "");
    EXPECT_EQ(location.LodEntry(), "LOD model bytes");
    EXPECT_EQ(seenBytes, "LOD model bytes");
    EXPECT_TRUE(seenAbsolute);
    EXPECT_TRUE(seenOccluder);
    EXPECT_FALSE(std::ifstream(seenPath).good());  // the temporary copy is gone
    ASSERT_EQ(location.LodModel(), model);
    // Without a view only the LOD model moves on, so its time equals the single step of 0.25.
    location.Update(0.25f);  // without a view only the LOD model moves on
    EXPECT_FLOAT_EQ(model->time, 0.25f);

    // A direct LoadLodMesh passes the path as given, with both flags false.
    EXPECT_TRUE(location.LoadLodMesh("other.chr"));
    EXPECT_EQ(seenPath, "other.chr");
    EXPECT_FALSE(seenAbsolute);
    EXPECT_FALSE(seenOccluder);

    cLocation::SetLodFactory(nullptr);
    // Without a factory the location keeps no LOD entry and no model.
    cLocation plain(Services(), Fixture("location/test.loc"));
    EXPECT_EQ(plain.LodEntry(), "");
    EXPECT_EQ(plain.LodModel(), nullptr);
    // LoadLodMesh still returns true, but it raises an error saying that no loader is registered.
    EXPECT_TRUE(plain.LoadLodMesh("other.chr"));
    EXPECT_NE(kav::TakePendingError().find("no 3D model loader is registered"), std::string::npos);
}

}  // namespace

namespace {

// One damaged location file and what loading it, or setting one view in it, must report.
struct DamagedCase {
    const char* file;
    const char* view;  // the view to set, or null when the load itself fails
    const char* message;
    int floors;        // floors loaded before the failure
};

class DamagedLocationTest : public LocationDeviceTest, public ::testing::WithParamInterface<DamagedCase> {};

// Each file is the good location with one entry damaged; the error names the entry, what was
// loaded before it stays, and a view that fails leaves none (the next SetView retries).
TEST_P(DamagedLocationTest, ReportsItsMessageAndKeepsWhatWasLoaded) {
    const DamagedCase& c = GetParam();
    cLocation location(Services(), Fixture(std::string("damaged/") + c.file + ".loc"));
    std::string error = kav::TakePendingError();
    // Damaged views load fine; the error comes when the view is set, which leaves no current view,
    // and a later SetView of a good view succeeds with no error.
    if (c.view) {
        EXPECT_EQ(error, "");
        location.SetView("hall");
        ASSERT_NE(location.View(), nullptr);
        location.SetView(c.view);
        error = kav::TakePendingError();
        EXPECT_EQ(location.View(), nullptr);
        location.SetView("hall");
        EXPECT_NE(location.View(), nullptr);
        EXPECT_EQ(kav::TakePendingError(), "");
    }
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(std::string(c.file) + ".loc"), std::string::npos) << "names the file: " << error;
    // rfind starting at position 0 can only match at 0, so this checks that the message begins
    // with the prefix.
    EXPECT_EQ(error.rfind("KAVORIN: cLocation(", 0), 0u) << error;
    EXPECT_EQ(location.GetNumFloors(), c.floors);
}

// The file name doubles as the test name; failures in objects, view names and parameters leave 0
// floors, while cmap and active-area failures leave 2.
INSTANTIATE_TEST_SUITE_P(
    Entries, DamagedLocationTest,
    ::testing::Values(DamagedCase{"view_missing", "side", "): Cannot open view #01", 2},
                      DamagedCase{"view_background", "side", "): Cannot load background for view #01", 2},
                      DamagedCase{"view_textures", "side", "): Cannot load texture bank for view #01", 2},
                      DamagedCase{"view_obj", "side", "): Cannot load OBJ #00 from view #01:\n", 2},
                      DamagedCase{"view_itv", "side", "): Cannot find 'ITV' header for object #00 in view #01", 2},
                      DamagedCase{"view_camera", "side", "): Cannot load camera from view #01", 2},
                      DamagedCase{"objects_count", nullptr, "): Cannot load object #01", 0},
                      DamagedCase{"viewnames_count", nullptr, "): Cannot load view names from file ", 0},
                      DamagedCase{"parameters_l2d", nullptr, "): Cannot find 'L2D' header", 0},
                      DamagedCase{"parameters_missing", nullptr, "): Cannot open parameters", 0},
                      DamagedCase{"cmap_damaged", nullptr, "): Cannot create cmap #01", 2},
                      DamagedCase{"area_cut", nullptr, "): Cannot create active area 0", 2}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.file); });

}  // namespace
