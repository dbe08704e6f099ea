// The text form as real exporters write it: separators, comments, keyword case and references
// vary, the values do not.
#include <gtest/gtest.h>

#include "x_test_support.h"

namespace kav::x::test {
namespace {

// Replaces only the first occurrence. A pattern that is not found fails the test and leaves s
// unchanged, so a stale variant cannot pass by comparing the canonical text with itself.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// One top-level material referenced by name from MeshMaterialList, two triangles over four
// vertices, and colours on vertices 0 and 3.
const std::string kCanonical = R"(xof 0303txt 0032
Material Red { 1.0;0.0;0.0;1.0;; 20.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; }
Frame F {
 Mesh M {
  4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;;
  2; 3;0,1,2;, 3;0,2,3;;
  MeshMaterialList { 1; 2; 0,0; { Red } }
  MeshVertexColors { 2; 0;1.0;0.0;0.0;1.0;;, 3;0.0;1.0;0.0;1.0;;; }
 }
}
)";

TEST(XText, LenientFormsReadAlike) {
    const XScene expect = Load(kCanonical);
    // The canonical text is checked on its own first, so every variant is compared against a scene
    // known to be right.
    ASSERT_EQ(expect.frames.size(), 1u);
    const XMesh& m = expect.frames[0].meshes.at(0);
    EXPECT_EQ(m.faces.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m.materials.at(0).name, "Red");
    EXPECT_EQ(m.vertexColors.at(1).vertex, 3u);
    const std::pair<const char*, std::string> variants[] = {
        {"';;' after faceIndexes", Replace(kCanonical, "0,0; {", "0,0;; {")},
        {"no commas between numbers", Replace(kCanonical, "3;0,1,2;, 3;0,2,3;;", "3;0 1 2;, 3;0 2 3;;")},
        {"no separators at all between vectors",
         Replace(kCanonical, "0.0;0.0;0.0;, 1.0;0.0;0.0;,", "0.0 0.0 0.0 1.0 0.0 0.0")},
        {"extra separators after each IndexedColor",
         Replace(kCanonical, "0;1.0;0.0;0.0;1.0;;, 3;0.0;1.0;0.0;1.0;;;", "0;1.0;0.0;0.0;1.0;;;, 3;0.0;1.0;0.0;1.0;;;;")},
        {"both comment styles", Replace(Replace(kCanonical, "Frame F {", "# a comment\nFrame F { // another"),
                                        "2; 3;0", "2; # faces\n 3;0")},
        {"reference without spaces", Replace(kCanonical, "{ Red }", "{Red}")},
        {"keywords in any case and a redeclared template",
         Replace(kCanonical, "Material Red", "TEMPLATE Mesh { <3D82AB44-62DA-11CF-AB39-0020AF71E433> dword nVertices;\n"
                                             " ARRAY Vector vertices[nVertices]; DWORD nFaces; Array MeshFace faces[nFaces]; [...] }\n"
                                             "Material Red")},
        {"a broken float printed as -1.#IND00", Replace(kCanonical, "0.0;1.0;0.0;;", "-1.#IND00;1.0;0.0;;")},
        {"header without a line end", Replace(kCanonical, "0032\n", "0032")},
        {"integers where floats go", Replace(kCanonical, "1.0;1.0;0.0;, 0.0", "1;1;0;, 0")},
    };
    // SameScene is exact, so each variant must give identical values; for example, "1;1;0" has to
    // read as the same floats as "1.0;1.0;0.0".
    for (const auto& [what, text] : variants) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(SameScene(Load(text), expect));
    }
    std::string crlf;
    // Every line end becomes CRLF, including the one after the header.
    for (char c : kCanonical) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(SameScene(Load(crlf), expect));
}

// Messages name the line in text and the byte in binary.
TEST(XText, MessagesNameTheLine) {
    std::string bad = Replace(kCanonical, "3;0,2,3;;", "3;0,2,x;;");
    EXPECT_EQ(Refusal(bad).rfind("line 6: ", 0), 0u) << Refusal(bad);
}

// Templates the file declares are kept with their members; data of them keeps its values.
TEST(XText, DeclaredTemplatesAndTheirData) {
    // With n = 2, the array v[n][2] takes four floats, followed by the tag "x". Child q has n = 0,
    // an empty array and the tag "empty".
    const std::string text = R"(xof 0302txt 0064
template Pair { <11111111-2222-3333-4444-555555555555> DWORD n; array FLOAT v[n][2]; STRING tag; }
template Holder { <11111111-2222-3333-4444-555555555556> Pair p; [Pair] }
Holder h { 2; 1.5, 2.5, 3.5, 4.5; "x";; Pair q { 0; ; "empty"; } }
)";
    XFile file;
    std::string error;
    ASSERT_TRUE(ReadXFile(text, file, error)) << error;
    EXPECT_EQ(file.minor, 2);
    EXPECT_EQ(file.floatBits, 64);
    ASSERT_EQ(file.declared.size(), 2u);
    // members[1] is v, declared with two dimensions.
    EXPECT_EQ(file.declared[0]->members[1].dims.size(), 2u);
    EXPECT_EQ(GuidToString(file.declared[1]->guid), "11111111-2222-3333-4444-555555555556");
    // Holder's "[Pair]" limits its children to the listed template.
    EXPECT_EQ(file.declared[1]->children, XTemplate::Children::Restricted);
    ASSERT_EQ(file.objects.size(), 1u);
    const XObject& h = *file.objects[0];
    EXPECT_EQ(h.name, "h");
    EXPECT_EQ(h.integers, (std::vector<uint32_t>{2}));
    EXPECT_EQ(h.floats, (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(h.strings, (std::vector<std::string>{"x"}));
    ASSERT_EQ(h.children.size(), 1u);
    // The lookup uses "pair", while the child object is named q and written with template Pair.
    ASSERT_TRUE(h.Child("pair"));
    EXPECT_EQ(h.Child("pair")->strings, (std::vector<std::string>{"empty"}));
}

}  // namespace
}  // namespace kav::x::test
