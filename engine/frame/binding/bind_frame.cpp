// Bindings of the engine frame: module functions, diagnostics, input, file helpers, the
// vector types with their iterator and Area. The other subsystems bind their own constants.
#include "frame/area.h"
#include "frame/binding/python_print.h"
#include "frame/binding/vector.h"
#include "frame/diagnostics.h"
#include "frame/kavorin.h"
#include "platform/message_box.h"
#include "input/input.h"
#include "input/input_record.h"
#include "resources/search_roots.h"

namespace {

using kav::bind::Bytes;
using kav::bind::Table;

void BindLifecycle(Table& t) {
    t.def("SetDirectory", &kav::SetDirectory);
    t.def("Init", &kav::Init);
    // Two overloads: Update() with no argument, and Update(keepQueue).
    t.def("Update", [] { return kav::Update(); }, [](bool keepQueue) { return kav::Update(keepQueue); });
    t.def("Quit", &kav::Quit);
    t.def("GetResX", &kav::GetResX);
    t.def("GetResY", &kav::GetResY);
    t.def("GetDocumentPath", &kav::GetDocumentPath);
    t.def("SetGlobalVolumeSfx", &kav::SetGlobalVolumeSfx);
    t.def("GetGlobalVolumeSfx", &kav::GetGlobalVolumeSfx);
    t.def("SetClearColor", &kav::SetClearColor);
    t.def("WireframeMode", &kav::WireframeMode);
    t.def("SolidMode", &kav::SolidMode);
    t.def("SetRenderOffset", &kav::SetRenderOffset);
    t.def("SaveScreenShot", &kav::SaveScreenShot);
    // The thumbnail is wrapped in Bytes so the binding returns it as raw bytes.
    t.def("GetThumb", [] { return Bytes{kav::GetThumb()}; });
    t.def("SwitchFullScreen", &kav::SwitchFullScreen);
    t.def("IsFullScreen", &kav::IsFullScreen);
    t.def("GetMultiSamplesList", &kav::GetMultiSamplesList);
    t.def("SetAntialiasType", &kav::SetAntialiasType);
}

void BindDiagnostics(Table& t) {
    t.def("RaisePythonException", [](const char* message, const char* file, unsigned line) {
        kav::SetPendingError(file, line, message);
    }).checkPending = false;
    // Returns the pending error and clears it.
    t.def("GetAndClearPythonException", &kav::TakePendingError);
    t.def("PythonPrint", &kav::bind::PythonPrint);
    // The scripts' own lines for the engine's log (the frozen game discards standard output),
    // and the one box that tells the player why the game ended.
    t.def("DebugOutput", [](const std::string& text) { kav::DebugOutput(text); });
    t.def("GetDebugLogPath", &kav::DebugLogPath);
    t.def("GetDebugLogProblem", &kav::DebugLogProblem);
    t.def("ShowErrorBox", [](const std::string& caption, const std::string& text) {
        platform::ShowMessageBox(caption, text, platform::BoxIcon::Error);
    });
}

void BindInput(Table& t) {
    t.def("MouseGetX", &kav::MouseGetX);
    t.def("MouseGetY", &kav::MouseGetY);
    t.def("MouseGetPressed", &kav::MouseGetPressed);
    t.def("MouseGetReleased", &kav::MouseGetReleased);
    t.def("MouseGetState", &kav::MouseGetState);
    t.def("KeyPressed", &kav::KeyPressed);
    t.def("IsFKey", &kav::IsFKey);
    t.def("ClearKeyPressed", &kav::ClearKeyPressed);
    t.def("ResetKeyPressed", &kav::ResetKeyPressed);
    t.def("ControlKeyState", &kav::ControlKeyState);
    t.def("ArrowsKeyState", &kav::ArrowsKeyState);
    // Recording and replaying the input of a session (Scripts/Engine/replay.py).
    t.def("InputRecordStart", &kav::InputRecordStart);
    // Returns the recorded input as raw bytes.
    t.def("InputRecordTake", [] { return Bytes{kav::InputRecordTake()}; });
    t.def("InputReplayStart", &kav::InputReplayStart);
    // A recorded frame goes back to the engine as the byte data held in Bytes.
    t.def("InputReplayFrame", [](const Bytes& b) { return kav::InputReplayFrame(b.data); });
    t.def("InputRecordStop", &kav::InputRecordStop);
    t.def("InputRecordSize", &kav::InputRecordSize);
}

void BindFiles(Table& t) {
    // The one-argument form uses SearchFile's defaults for its other parameters; the second form
    // binds SearchFile itself, with all its parameters.
    t.def("SearchFile", [](const std::string& path) { return kav::SearchFile(path); }, &kav::SearchFile);
    t.def("DeleteFile", &kav::DeleteFile);
}

void BindTypes(Table& t) {
    // Area is built through New<Area>, and its name and enter fields can be read and written from
    // scripts.
    t.cls<Area>("Area").ctor(&kav::bind::New<Area>).member("name", &Area::name).member("enter", &Area::enter);
    kav::bind::BindIterator(t);
    // Each vector type is registered under its script name together with the spellings of its C++
    // type and allocator.
    kav::bind::BindVector<unsigned int>(t, "UnsignedIntVector", "std::vector< unsigned int >",
                                        "std::allocator< unsigned int >");
    kav::bind::BindVector<std::string>(t, "StringVector", "std::vector< std::string >",
                                       "std::allocator< std::string >");
    kav::bind::BindVector<Area>(t, "AreaVector", "std::vector< Area >", "std::allocator< Area >");
}

}  // namespace

// Fills the frame table with the lifecycle, diagnostics, input, file and type bindings, in that
// order.
KAV_BIND_TABLE(frame) {
    BindLifecycle(table);
    BindDiagnostics(table);
    BindInput(table);
    BindFiles(table);
    BindTypes(table);
}
