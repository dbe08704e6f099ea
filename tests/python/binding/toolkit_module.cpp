// _kavbind_test: a small extension module made with the binding toolkit, for the conversions
// and rules that the engine's own functions do not all exercise yet (points, colours, bytes,
// output arguments, derived classes, ownership, pickling refusal, engine exceptions).
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/binding/vector.h"
#include "frame/kavorin.h"

namespace {

using kav::bind::Bytes;
using kav::bind::Owned;

struct Point2 {
    float x = 0, y = 0;
};
struct Point3 {
    float x = 0, y = 0, z = 0;
};
struct Color {
    uint8_t r = 0, g = 0, b = 0;
};

// g_alive counts Shape objects currently alive, copies included, and g_destroyed counts destructor
// runs. Alive and Destroyed expose both so Python tests can see when wrapped objects die.
int g_alive = 0;
int g_destroyed = 0;

class Shape {
public:
    explicit Shape(int id) : id_(id) { ++g_alive; }
    // Copies are counted too, so a copy made anywhere keeps g_alive balanced against its
    // destructor.
    Shape(const Shape& o) : id_(o.id_) { ++g_alive; }
    // Virtual, so Circles deleted through a Shape pointer run the full destructor chain.
    virtual ~Shape() {
        --g_alive;
        ++g_destroyed;
    }
    virtual std::string Kind() const { return "shape"; }
    int Id() const { return id_; }

private:
    int id_;
};

class Circle : public Shape {
public:
    explicit Circle(int id) : Shape(id) {}
    std::string Kind() const override { return "circle"; }
};

class Unrelated {};

class Refuser {};

// Static object with id 99, handed out as a raw pointer by EngineHeld.
Shape g_engineHeld(99);
std::vector<std::shared_ptr<Shape>> g_kept;  // shared objects the "engine" holds on to

}  // namespace

KAV_BIND_TUPLE2(Point2, x, y);
KAV_BIND_TUPLE3(Point3, x, y, z);
KAV_BIND_TUPLE3(Color, r, g, b);
namespace kav::bind {
KAV_BIND_TYPE_NAME(Point2, "Point2");
KAV_BIND_TYPE_NAME(Point3, "Point3");
KAV_BIND_TYPE_NAME(Color, "Color");
}  // namespace kav::bind

namespace {

void BuildTestTable(kav::bind::Table& t) {
    // Plain types, echoed back.
    t.def("EchoBool", [](bool v) { return v; });
    t.def("EchoShort", [](short v) { return v; });
    t.def("EchoUShort", [](unsigned short v) { return v; });
    t.def("EchoInt", [](int v) { return v; });
    t.def("EchoUInt", [](unsigned int v) { return v; });
    t.def("EchoUChar", [](unsigned char v) { return v; });
    t.def("EchoFloat", [](float v) { return v; });
    t.def("EchoDouble", [](double v) { return v; });
    t.def("EchoCString", [](const char* v) { return std::string(v); });
    t.def("EchoString", [](std::string v) { return v; });
    t.def("EchoStringRef", [](const std::string& v) { return v; });
    t.def("EchoBytes", [](Bytes b) { return b; });
    t.def("BytesLength", [](const Bytes& b) { return static_cast<unsigned>(b.data.size()); });
    // Points and colours.
    t.def("Mid", [](const Point2& a, const Point2& b) {
        return Point2{(a.x + b.x) / 2, (a.y + b.y) / 2};
    });
    t.def("Lift", [](Point2 p) { return Point3{p.x, p.y, 1}; });
    // uint8_t wraps around, so a channel at 255 becomes 0.
    t.def("Brighter", [](Color c) { return Color{uint8_t(c.r + 1), uint8_t(c.g + 1), uint8_t(c.b + 1)}; });
    // Output arguments.
    t.def("Split", [](float v, float& whole, float& frac) {
        // int() truncates toward zero, so Split(-2.5) gives whole -2 and frac -0.5.
        whole = float(int(v));
        frac = v - whole;
    });
    // Integer division truncates toward zero: Half(-3) gives -1.
    t.def("Half", [](int v, int& half) { half = v / 2; });
    t.def("ParseInt", [](const std::string& s, int& n) {
        try {
            // std::stoi stops at the first non-digit, so "12abc" gives 12 and true. A
            // std::invalid_argument or std::out_of_range is caught, and n is left untouched.
            n = std::stoi(s);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
    t.def("CenterOf", [](float w, float h, Point2& c) { c = Point2{w / 2, h / 2}; });
    // Sequences.
    t.def("SumVector", [](const std::vector<unsigned int>& v) {
        unsigned s = 0;
        // The unsigned sum wraps on overflow instead of failing.
        for (unsigned x : v) s += x;
        return s;
    });
    // Wrapped classes, ownership and derived classes.
    t.cls<Shape>("Shape").ctor(&kav::bind::New<Shape, int>).method("Kind", &Shape::Kind).method("Id", &Shape::Id);
    t.cls<Circle>("Circle").bases<Shape>().ctor(&kav::bind::New<Circle, int>);
    t.cls<Unrelated>("Unrelated").ctor(&kav::bind::New<Unrelated>);
    // A null pointer gives -1 instead of dereferencing.
    t.def("IdOf", [](Shape* s) { return s ? s->Id() : -1; });
    t.def("IdOfRef", [](Shape& s) { return s.Id(); });
    t.def("Alive", [] { return g_alive; });
    t.def("Destroyed", [] { return g_destroyed; });
    t.def("EngineHeld", [] { return &g_engineHeld; });
    t.def("Create", [](int id) { return kav::bind::Own(new Shape(id)); });
    // Handed out as a Shape, while Kind still answers "circle" through the virtual call.
    t.def("CreateCircle", [](int id) { return kav::bind::Own<Shape>(new Circle(id)); });
    t.def("Nothing", []() -> Shape* { return nullptr; });
    // Shared objects.
    t.def("CreateShared", [](int id) { return std::make_shared<Shape>(id); });
    t.def("CreateSharedCircle", [](int id) { return std::shared_ptr<Shape>(new Circle(id)); });
    t.def("Keep", [](std::shared_ptr<Shape> s) {
        // Null pointers are ignored. Kept objects stay alive until ReleaseKept clears the vector
        // and no other owner remains.
        if (s) g_kept.push_back(std::move(s));
    });
    t.def("ReleaseKept", [] { g_kept.clear(); });
    // Engine errors.
    t.def("CreateFailing", [](int id) {
        // Sets the pending engine error and still creates and returns the Shape.
        kav::SetPendingError("shape", 12, "cannot create");
        return kav::bind::Own(new Shape(id));
    });
    t.def("Throwing", []() -> int { throw std::runtime_error("engine fault"); });
    t.cls<Refuser>("cRefuser").ctor(&kav::bind::New<Refuser>).refusePickling("cRefuser", 29);
}

}  // namespace

PyMODINIT_FUNC PyInit__kavbind_test(void) {
    // Built once on the first init and never freed; later calls reuse the same table.
    static kav::bind::Table* table = [] {
        auto* t = new kav::bind::Table;
        BuildTestTable(*t);
        return t;
    }();
    return kav::bind::CreateModuleFrom("_kavbind_test", *table);
}
