// Bindings of cLocation: loading, views, items, locators, floors, maps, paths, conversions,
// light groups, active areas and object sounds. Points are tuples of numbers.
#include "frame/binding/table.h"
#include "frame/kavorin.h"
#include "location/location.h"

// Each tuple binding lets the scripts pass and receive the type as a tuple of its fields in the
// order listed, so a CellPos is (column, row).
KAV_BIND_TUPLE2(math::Vec2, x, y);
KAV_BIND_TUPLE3(math::Vec3, x, y, z);
KAV_BIND_TUPLE3(kav::Rgb, r, g, b);
KAV_BIND_TUPLE2(kav::CellPos, column, row);

namespace {

// A path as the scripts take it: a list of (x, y) pairs.
PyObject* PathList(const std::vector<math::Vec2>& path) {
    // Builds a list with one slot per point and fills every slot. If any allocation fails, it
    // frees what was built and returns null, and the failing Python call has already set the
    // error.
    PyObject* list = PyList_New(Py_ssize_t(path.size()));
    if (!list) return nullptr;
    for (size_t i = 0; i < path.size(); ++i) {
        PyObject* pair = Py_BuildValue("(dd)", double(path[i].x), double(path[i].y));
        if (!pair) {
            // Freeing the list also frees the pairs already stored in it, because PyList_SET_ITEM
            // handed their references to it; slots not yet filled are null, and deallocating the
            // list skips them.
            Py_DECREF(list);
            return nullptr;
        }
        // PyList_SET_ITEM takes over pair's reference and checks neither bounds nor an old item;
        // this holds because the list is new and i is below its size.
        PyList_SET_ITEM(list, Py_ssize_t(i), pair);
    }
    return list;
}

// One instance per map slot, so each Change binding below is a plain function of (location, n)
// that returns ChangeMap's result for its fixed slot.
template <kav::MapSlot slot>
bool Change(cLocation* l, unsigned n) {
    return l->ChangeMap(slot, n);
}

}  // namespace

KAV_BIND_TABLE(location) {
    using kav::MapSlot;
    table.cls<cLocation>("cLocation")
        .ctor([](const std::string& path) {
            // The services come from the registry, with the effect volume read from the global
            // sound-effect volume getter.
            LocationServices services = LocationServicesFromRegistry();
            services.effectVolume = &kav::GetGlobalVolumeSfx;
            return new cLocation(services, path);
        })
        .method("SetView", &cLocation::SetView)
        .method("GetItem", &cLocation::GetItem)
        .method("Update", &cLocation::Update)
        .method("QueryColorMap", &cLocation::QueryColorMap)
        .method("QueryShadowColor", &cLocation::QueryShadowColor)
        .method("QueryShadowAlpha", &cLocation::QueryShadowAlpha)
        .method("QuerySoundVolume", &cLocation::QuerySoundVolume)
        .method("QueryCollisionMap", &cLocation::QueryCollisionMap)
        .method("QueryCameraViewMap", &cLocation::QueryCameraViewMap)
        .method("ConvertMouseToCMap", &cLocation::ConvertMouseToCMap)
        .method("ComputeMinPath", [](cLocation* l, math::Vec2 start, math::Vec2 end) {
            // The vector of points becomes a list of (x, y) float pairs, so an empty path gives an
            // empty list.
            return PathList(l->ComputeMinPath(start, end));
        })
        .method("ConvertCMapToWorld", &cLocation::ConvertCMapToWorld)
        .method("ConvertCMapToWorldNoHeight", &cLocation::ConvertCMapToWorldNoHeight)
        .method("ConvertWorldToCMap", &cLocation::ConvertWorldToCMap)
        .method("ConvertWorldToCMapInfinite", &cLocation::ConvertWorldToCMapInfinite)
        .method("GetLocator", &cLocation::GetLocator)
        .method("GetLocators", &cLocation::GetLocators)
        .method("GetCameraPosition", &cLocation::GetCameraPosition)
        .method("QueryActiveAreas", &cLocation::QueryActiveAreas)
        .method("RecalculateTarget", &cLocation::RecalculateTarget)
        .method("SetCurrentFloor", &cLocation::SetCurrentFloor)
        .method("GetCurrentFloor", &cLocation::GetCurrentFloor)
        .method("GetNumFloors", &cLocation::GetNumFloors)
        .method("SetLights", &cLocation::SetLights)
        .method("ConvertCMapCoordinates", &cLocation::ConvertCMapCoordinates)
        .method("FillCollisionMapBegin", &cLocation::FillCollisionMapBegin)
        .method("FillCollisionMap", &cLocation::FillCollisionMap)
        .method("FillCollisionMapEnd", &cLocation::FillCollisionMapEnd)
        .method("ChangeCameraViewMap", &Change<MapSlot::CameraView>)
        .method("ChangeCollisionMap", &Change<MapSlot::Collision>)
        .method("ChangeColorMap", &Change<MapSlot::Color>)
        .method("ChangeShadowColorMap", &Change<MapSlot::ShadowColor>)
        .method("ChangeShadowAlphaMap", &Change<MapSlot::ShadowAlpha>)
        .method("ChangeSoundVolumeMap", &Change<MapSlot::SoundVolume>)
        .method("RestoreParameters", &cLocation::RestoreParameters)
        .method("SaveCollisionMap", &cLocation::SaveCollisionMap)
        .method("LoadCollisionMap", &cLocation::LoadCollisionMap)
        .method("SetObjectSoundVolume", &cLocation::SetObjectSoundVolume)
        .method("SetObjectSoundPause", &cLocation::SetObjectSoundPause)
        .method("LoadLodMesh", &cLocation::LoadLodMesh);
}
