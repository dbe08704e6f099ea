// DkShadow: the blob shadow, a textured square draped over the walkable floor under a
// character. The square is a grid of cells; every grid vertex takes its own floor height, so
// the blob follows steps and slopes. Each vertex remembers the floor triangle it stood on
// last frame (the floor's height query tries it first); a change of floor forgets them all.
//
// The draping (`Drape`) needs no device, so it is tested on plain floors; `Draw` writes the
// draped grid into the engine's dynamic world vertex buffer and draws it with the grid's
// index buffer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "2d/dk_texture.h"
#include "math/vector.h"
#include "platform/gfx/gfx_device.h"
#include "render/vobject.h"

namespace kav { class DkFloor; }

class DkShadow {
public:
    // One grid vertex: unit-square position (y 0), packed colour, texture coordinates and the
    // floor triangle it stood on last (-1: unknown).
    struct GridVertex {
        float x = 0, y = 0, z = 0;
        uint32_t color = 0xff808080;
        float u = 0, v = 0;
        int32_t triangle = -1;
    };
    static constexpr int kCharacterGrid = 5;  // cells along x and z of character shadows

    // The grid alone (no device, no picture): what the draping and the tests need. A grid
    // size below 1 becomes 1; sizes are capped so the indices fit 16 bits.
    DkShadow(int gridX, int gridZ);

    // Builds the grid and its index buffer on the device and loads the picture file (full
    // path). Null when the picture cannot be loaded or the device refuses the buffer; the
    // reason is on the error channel.
    static std::shared_ptr<DkShadow> CreateFromFile(gfx::Device* device, int gridX, int gridZ,
                                                    const std::string& path);

    // Centre of the square; y only starts the floor query (vertices off the floor keep it).
    void SetPosition(float x, float y, float z) { position_ = {x, y, z}; }
    // Extent along x and along z.
    void SetSize(float x, float z) { size_[0] = x; size_[1] = z; }
    void SetColor(float r, float g, float b) { color_ = {r, g, b}; }
    void SetAlpha(float alpha) { alpha_ = alpha; }
    // The floor the heights come from. A floor other than the one held forgets every
    // remembered triangle.
    void SetFloor(const std::shared_ptr<kav::DkFloor>& floor);

    // The world positions of the grid vertices this frame, in grid order (vertex (i, j) at
    // j * (gridX + 1) + i): the unit square scaled to the size and centred on the position,
    // each vertex at the floor height under it. Updates the remembered triangles.
    void Drape(std::vector<math::Vec3>& out);

    // Draws the draped grid (blended, no depth writes); restores the states it touched.
    void Draw(RenderContext& context);

    int GridX() const { return grid_[0]; }
    int GridZ() const { return grid_[1]; }
    int VertexCount() const { return vertexCount_; }
    int TriangleCount() const { return triangleCount_; }
    const math::Vec3& Position() const { return position_; }
    float SizeX() const { return size_[0]; }
    float SizeZ() const { return size_[1]; }
    const math::Vec3& Color() const { return color_; }
    float Alpha() const { return alpha_; }
    const std::vector<GridVertex>& Vertices() const { return vertices_; }
    const std::shared_ptr<kav::DkFloor>& Floor() const { return floor_; }
    const DkTexturePtr& Texture() const { return texture_; }
    // Two triangles per cell over its four corners, as the index buffer holds them.
    std::vector<uint16_t> Indices() const;

private:
    bool CreateIndexBuffer(gfx::Device* device);

    math::Vec3 position_{0, 0, 0};
    float size_[2] = {1.0f, 1.0f};
    int32_t grid_[2] = {kCharacterGrid, kCharacterGrid};
    int32_t vertexCount_ = 0;
    int32_t triangleCount_ = 0;
    math::Vec3 color_{0, 0, 0};
    float alpha_ = 0.3f;
    std::vector<GridVertex> vertices_;
    DkTexturePtr texture_;
    std::shared_ptr<kav::DkFloor> floor_;
    gfx::Device* device_ = nullptr;
    std::shared_ptr<gfx::IndexBuffer> indices_;
};
