// The binary form from hand-built tokens: strings with and without their terminator token,
// number lists that span members, lone integers, 64-bit floats.
#include <gtest/gtest.h>

#include <cstring>

#include "x_test_support.h"

namespace kav::x::test {
namespace {

// Builds binary X data by appending the header and then each token as raw bytes in host order.
// Each token is a 2-byte token number; names and strings follow it with a 4-byte length and the
// characters, and lists with a 4-byte count and the values. Every method returns the builder, so
// tokens chain in file order.
class Bin {
public:
    explicit Bin(const char* header = "xof 0303bin 0032") : s_(header) {}
    Bin& Tok(uint16_t t) { return Raw(&t, 2); }
    Bin& Name(const std::string& n) { return Tok(1).U32(uint32_t(n.size())).Str(n); }
    // The terminator token after a string is optional here, because the loader must accept strings
    // both with and without it.
    Bin& String(const std::string& v, bool terminator = true) {
        Tok(2).U32(uint32_t(v.size())).Str(v);
        return terminator ? Tok(20) : *this;
    }
    Bin& Integer(uint32_t v) { return Tok(3).U32(v); }
    Bin& Ints(std::vector<uint32_t> v) {
        Tok(6).U32(uint32_t(v.size()));
        for (uint32_t x : v) U32(x);
        return *this;
    }
    // Values go out as 8-byte doubles or as narrowed 4-byte floats; the choice must match the
    // float size in the header.
    Bin& Floats(std::vector<double> v, bool doubles = false) {
        Tok(7).U32(uint32_t(v.size()));
        for (double x : v) {
            if (doubles) {
                Raw(&x, 8);
            } else {
                float f = float(x);
                Raw(&f, 4);
            }
        }
        return *this;
    }
    Bin& Open() { return Tok(10); }
    Bin& Close() { return Tok(11); }
    Bin& U32(uint32_t v) { return Raw(&v, 4); }
    Bin& Str(const std::string& v) { s_ += v; return *this; }
    Bin& Raw(const void* p, size_t n) {
        s_.append(static_cast<const char*>(p), n);
        return *this;
    }
    const std::string& str() const { return s_; }

private:
    std::string s_;
};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A frame with a mesh of one triangle, whose skin weights come as one integer list for
// nWeights and the indices and one float list for the weights and the offset matrix.
std::string SkinnedTriangle(bool terminators, bool loneInteger) {
    Bin b;
    b.Name("Frame").Name("Bone").Open();
    b.Name("Mesh").Name("Tri").Open();
    // The vertex count 3 goes out either as a single INTEGER token or as an integer list of one
    // element, and both must load the same.
    if (loneInteger) {
        b.Integer(3);
    } else {
        b.Ints({3});
    }
    // Nine floats make the three positions. The list 1, 3, 0, 1, 2 gives one face of three corners
    // on vertices 0, 1 and 2.
    b.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({1, 3, 0, 1, 2});
    // One material, one face, and face 0 using material 0.
    b.Name("MeshMaterialList").Open().Ints({1, 1, 0});
    b.Name("Material").Open().Floats({1, 1, 1, 1, 8, 0, 0, 0, 0, 0, 0});
    b.Name("TextureFilename").Open().String("skin.png", terminators).Close();
    b.Close().Close();
    // The integer list gives 3 weighted vertices: 0, 1 and 2. The single float list that follows
    // carries the 3 weights and then the 16 values of the offset matrix, spanning two members.
    b.Name("SkinWeights").Open().String("Bone", terminators).Ints({3, 0, 1, 2});
    std::vector<double> floats = {1, 0.5, 0.25};
    floats.insert(floats.end(), kIdentity, kIdentity + 16);
    b.Floats(floats).Close();
    b.Close().Close();
    return b.str();
}

TEST(XBinary, TokensAsWritersUseThem) {
    const XScene expect = Load(SkinnedTriangle(true, false));
    ASSERT_EQ(expect.frames.size(), 1u);
    const XMesh& m = expect.frames[0].meshes.at(0);
    EXPECT_EQ(m.positions.at(2), (math::Vec3{0, 1, 0}));
    EXPECT_EQ(m.faces.indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(m.materials.at(0).textureFileName, "skin.png");
    EXPECT_EQ(m.materials.at(0).power, 8.0f);
    ASSERT_EQ(m.skinWeights.size(), 1u);
    EXPECT_EQ(m.skinWeights[0].transformNodeName, "Bone");
    EXPECT_EQ(m.skinWeights[0].vertexIndices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(m.skinWeights[0].weights, (std::vector<float>{1, 0.5f, 0.25f}));
    EXPECT_EQ(m.skinWeights[0].matrixOffset, math::Matrix::Identity());
    EXPECT_TRUE(SameScene(Load(SkinnedTriangle(false, false)), expect)) << "strings without a terminator token";
    EXPECT_TRUE(SameScene(Load(SkinnedTriangle(true, true)), expect)) << "a lone INTEGER token";
}

TEST(XBinary, SixtyFourBitFloats) {
    Bin b("xof 0303bin 0064");
    // One vertex given as three 8-byte doubles, then a face count of zero.
    b.Name("Mesh").Open().Ints({1}).Floats({0.1, 1e-3, -2.5}, true).Ints({0}).Close();
    XFile file;
    std::string error;
    ASSERT_TRUE(ReadXFile(b.str(), file, error)) << error;
    // The stored doubles are kept exactly in the records; the typed view has floats.
    EXPECT_EQ(file.objects.at(0)->floats, (std::vector<double>{0.1, 1e-3, -2.5}));
    const XScene s = Load(b.str());
    EXPECT_EQ(s.meshes.at(0).positions.at(0), (math::Vec3{0.1f, 1e-3f, -2.5f}));
}

TEST(XBinary, MessagesNameTheByte) {
    Bin b;
    // The last integer list holds a face count of 0 followed by a surplus 99, for which the Mesh
    // template has no member.
    b.Name("Mesh").Open().Ints({1}).Floats({0, 0, 0}).Ints({0, 99}).Close();
    const std::string message = Refusal(b.str());
    EXPECT_NE(message.find("numbers more than its template takes"), std::string::npos) << message;
    // The message must begin with byte, naming the offset of the fault.
    EXPECT_EQ(message.rfind("byte ", 0), 0u) << message;
}

}  // namespace
}  // namespace kav::x::test
