// Fixture discs for the pictures of the visual effects: levels written in
// the level description language with a resource chunk of textures,
// materials and meshes put in front, a camera at the origin looking along
// +z, and the screenshots of chosen frames read back.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/zuvorun.h"
#include "tools/lib/animwriter.h"
#include "tools/lib/gfxwriter.h"
#include "tools/lib/resourcewriter.h"

namespace fx {

struct Rgb {
  int r, g, b;
};

// Resource records of a level's resource chunk.
class Records {
 public:
  // A w x h texture of 32-bit texels (opaque) from a function of (x, y),
  // row 0 on top.
  Records &Texture(const std::string &name, int w, int h, const std::function<Rgb(int, int)> &texel);
  // A material: with a texture its one phase, else its diffuse colour
  // (0..1 each, drawn at twice the byte value).
  Records &Material(const std::string &name, const std::string &texture, float r = 0.5f, float g = 0.5f,
                    float b = 0.5f);
  // A material whose texture phases are the textures, in order.
  Records &PhasedMaterial(const std::string &name, const std::vector<std::string> &textures);
  Records &Mesh(const std::string &name, const MeshBody &mesh);
  Records &Skeleton(const std::string &name, const SkeletonBody &skeleton);
  // A sound effect: object `fx` of the world's bank number `bank`.
  Records &Sfx(const std::string &name, int bank, int fx);
  // A record of any class whose body the function writes.
  Records &Raw(const std::string &classId, const std::string &name, const std::function<void(ChunkWriter &)> &body);
  const std::vector<uint8_t> &Bytes();
  // The level-source lines that declare these records as supplied.
  std::string Supplied() const { return m_supplied; }

 private:
  std::string m_supplied;
  ChunkWriter m_w;
  ResourceWriter m_r{m_w};
  bool m_open = false;
  Records &Material(const std::string &name, MaterialBody &m);
};

// A rectangle in the plane z facing the camera (corners (x0, y0) and
// (x1, y1)), texture u along x and v down, of the material.
MeshBody Quad(float x0, float y0, float x1, float y1, float z, const std::string &material);
// n x n squares of side `step` in the x-y plane from (x0, y0), u across
// the grid along x, v down.
MeshBody Grid(int n, const std::string &material, float x0 = 0, float y0 = 0, float step = 1);
// A flat outline: its points as the vertices, and a fan of triangles from
// the first one around the outline.
MeshBody Outline(const std::vector<std::array<float, 3>> &points, const std::string &material);
// A box from -h to +h on each axis (twelve triangles that collision faces
// read), of the material.
MeshBody Box(float h, const std::string &material);
// A skinned strip: `count` bones from *slot down, each the child of the one
// before and `step` from it along z (the first at 0, two rest keys each),
// each carrying a quad in its own y-z plane (y from -h to h, z from z0 to
// z1 of the bone); the mesh holds the quads at rest in one set of the
// material, texture u along z and v down.
MeshBody QuadChain(std::unique_ptr<BoneBody> *slot, int count, float step, float h, float z0, float z1,
                   const std::string &material);

// The level "fx" from its text (without the "level" line) with the
// records in front of its chunks.
std::vector<uint8_t> Level(const std::string &text, Records &records);
// A disc that starts the level "fx".
std::string Disc(const std::string &name, const std::vector<uint8_t> &level);

// The world of a level: the camera (id 2, at the origin, looking along +z,
// the field of view given, with the text of its own children) and the text
// of further children.
std::string World(const std::string &children, float fov = 0.6981317f, const std::string &cameraChildren = "");

// Level text of one record (two spaces of indentation, acts four): a model
// brick of a mesh (textured meshes are drawn unlit), a brick of a class at
// a position with the text of its acts and children, an act with the text
// of its properties.
std::string ModelBrick(int id, const std::string &mesh, float x = 0, float y = 0, float z = 0,
                       const std::string &cls = "VKModel", int rs = 0x80062, const std::string &more = "");
std::string Brick(int id, float x, float y, float z, const std::string &inside, int flags = 0x32,
                  const std::string &cls = "VKBrick");
std::string Act(const std::string &cls, int id, const std::string &props = "", int flags = 2);

// Runs the disc for `frames` frames writing the pictures of `shots`; the
// pictures by frame (the run itself through `run`).
std::map<int, e2e::Png> Shots(const std::string &disc, const std::vector<int> &shots, int frames,
                              e2e::ZuvoRun *run = nullptr);

Rgb At(const e2e::Png &p, int x, int y);
// Within `steps` 5-bit steps of the colour on every component.
::testing::AssertionResult Near(const e2e::Png &p, int x, int y, Rgb want, int steps = 1);
// The same pixel in two pictures, within one 5-bit step.
bool Same(const e2e::Png &a, const e2e::Png &b, int x, int y);

// Where a point in the camera's frame is drawn (640 x 512 PAL screen, the
// 4:3 ratio, the field of view given).
std::array<int, 2> ScreenOf(float x, float y, float z, float fov = 0.6981317f);

}  // namespace fx
