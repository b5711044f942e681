// The resources of the level description language as the engine loads
// them, the light baked into models, placements, sound banks and effects,
// and the errors of bad sources.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <set>

#include "VK/vklod.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"
#include "VK/vktex.h"
#include "VK/vkbricks.h"
#include "VK/vkpath.h"
#include "support/testutil.h"
#include "tools/enginelevel.h"
#include "tools/lib/meshgen.h"
#include "tools/lib/texgen.h"

namespace {
namespace levelresources_test {

namespace {

// Every resource the first test looks up has to be reached from the world tree. Models 2, 3, 6 and
// 7 name cube, ground, weed and dolphin, act 4 reaches stone and stone_far through their list, act
// 5 reaches weed_sway, and the textures come in through material two, which the meshes name.
// Taking out one of these props takes its resource out of the test's reach.
const char kResources[] =
    "level res\n"
    "texture rough noise size 16 32 cells 2 seed 3 color 0.1 0.2 0.3 color2 0.9 0.8 0.7\n"
    "texture glyphs font tile 16 16 first 65 count 4\n"
    "material two texture rough texture glyphs twosided diffuse 0.5 0.5 0.5\n"
    "mesh cube box size 1 2 3 material two\n"
    "mesh stone rock radius 2 detail 4 seed 7 material two\n"
    "mesh stone_far rock radius 2 detail 2 seed 7 material two\n"
    "lod stone_lod stone 30 stone_far 0\n"
    "mesh weed kelp height 5 width 0.5 strands 2 segments 4 material two\n"
    "sequence weed_loops loops sway 6\n"
    "morph weed_sway sway weed phases 6 amplitude 0.5 sequence weed_loops\n"
    "mesh ground terrain size 20 10 cells 4 2 height 2 base -5 material two\n"
    "skeleton dolphin dolphin\n"
    "world VKWorld 1\n"
    "  flags 0x12\n"
    // Resources nobody refers to are dropped after the load.
    "  child VKModel 2\n"
    "    prop VKModel.m_3dModelID resource GMDL \"cube\" \"\"\n"
    "  end\n"
    "  child VKModel 3\n"
    "    prop VKModel.m_3dModelID resource GMDL \"ground\" \"\"\n"
    "    act VKLod 4\n"
    "      prop VKLod.m_LodListID resource GLOD \"stone_lod\" \"\"\n"
    "    end\n"
    "    act VKMorphAnim 5\n"
    "      prop VKMorphAnim.m_MorphAnimID resource GMOA \"weed_sway\" \"\"\n"
    "    end\n"
    "  end\n"
    "  child VKModel 6\n"
    "    prop VKModel.m_3dModelID resource GMDL \"weed\" \"\"\n"
    "  end\n"
    "  child VKSkeletonModel 7\n"
    "    prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
    "  end\n"
    "end\n";

// Reads the 16-bit texel format at byte 8 of the texture's packed data, which the test expects to
// be 0 for 32-bit texels and 19 for indexed ones. The copy through memcpy keeps the read valid
// whatever the alignment of the data.
int16_t Psm(const VKTexture *t) {
  int16_t psm;
  std::memcpy(&psm, t->GetZipTex() + 8, 2);
  return psm;
}

// Adds nothing to EngineLevel. It gives these tests a suite name of their own, while Load, Res,
// Template and game come from the base.
class LevelResources : public EngineLevel {};

}  // namespace

// Compiles and loads kResources once, then looks each resource up by class and name and compares
// what the engine holds with the words of the description.
TEST_F(LevelResources, TheEngineLoadsWhatTheDescriptionMakes) {
  // Fatal on failure, since the lookups below have nothing to find when the level did not load.
  ASSERT_EQ(Load(kResources), 1);
  // Textures: their size, opaque ones as 32-bit texels, transparent ones indexed.
  VKTexture *rough = Res<VKTexture>("GTEX", "rough"), *glyphs = Res<VKTexture>("GTEX", "glyphs");
  // Each lookup is asserted before its pointer is used, so a lost resource fails here by name
  // instead of crashing the test program.
  ASSERT_TRUE(rough && glyphs);
  EXPECT_EQ(rough->GetWidth(), 16);
  EXPECT_EQ(rough->GetHeight(), 32);
  EXPECT_EQ(Psm(rough), 0);
  EXPECT_EQ(Psm(glyphs), 19);
  VKMaterial *two = Res<VKMaterial>("GMAT", "two");
  ASSERT_TRUE(two);
  // One phase for each 'texture' word of the material, in the order written: rough is phase 0 and
  // glyphs is phase 1.
  EXPECT_EQ(two->GetNumPhases(), 2);
  EXPECT_EQ(two->GetTexture(1), glyphs);
  EXPECT_EQ(two->GetTwosided(), 1);
  // Meshes: as generated, with normals and their material.
  tools::GenMesh box = tools::BoxMesh(1, 2, 3);
  // The generator is called with the same 1 2 3 as the 'mesh cube' line, so the counts below
  // follow the generator if it changes. Change both together.
  VKMesh *cube = Res<VKMesh>("GMDL", "cube");
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->GetNumVert(), (int32_t)box.pos.size());
  EXPECT_EQ(cube->GetNumTri(), (int32_t)box.tri.size());
  ASSERT_NE(cube->m_pVertNorm, nullptr);
  EXPECT_EQ(cube->GetMaterial(0), two);
  // The third number of 'size' is the extent along Z.
  EXPECT_FLOAT_EQ(cube->m_Extent.maxz - cube->m_Extent.minz, 3.0f);
  // The level-of-detail list: the near mesh up to 30, the far one beyond.
  VKLodList *lod = Res<VKLodList>("GLOD", "stone_lod");
  ASSERT_TRUE(lod);
  // The list answers with cache ids, not pointers, so the two meshes are looked up as ids to
  // compare with.
  int32_t nearId = vkCache->FindEntry(VKCLASS_GMDL, "stone", nullptr);
  int32_t farId = vkCache->FindEntry(VKCLASS_GMDL, "stone_far", nullptr);
  // With 'stone 30 stone_far 0', distance 10 is within 30 and gives stone. Distance 50 is past it
  // and falls to the last entry, whose 0 does not shut it out.
  EXPECT_EQ(lod->GetModelID(10), nearId);
  EXPECT_EQ(lod->GetModelID(50), farId);
  // The morph: one sequence of six keys over the kelp's vertices.
  VKMorphAnimRes *sway = Res<VKMorphAnimRes>("GMOA", "weed_sway");
  VKMesh *weed = Res<VKMesh>("GMDL", "weed");
  ASSERT_TRUE(sway && weed);
  // The keys replace vertex positions one for one, so the morph must have exactly as many vertices
  // as the mesh it was made from.
  EXPECT_EQ(sway->m_nVertNum, weed->GetNumVert());
  int32_t length = 0;
  EXPECT_TRUE(VKAnimSeqLength(sway, 0, length));
  EXPECT_EQ(length, 6);
  // Six phases are keys 0 to 5. Key 5 is the last with positions, and key 6 gives null instead of
  // wrapping round, even though the sequence loops.
  EXPECT_NE(sway->GetVertPos(0, 5), nullptr);
  EXPECT_EQ(sway->GetVertPos(0, 6), nullptr);
  // The terrain spans its size.
  VKMesh *ground = Res<VKMesh>("GMDL", "ground");
  ASSERT_TRUE(ground);
  // Neighbouring cells share their corners, so 4 by 2 cells make 5 by 3 vertices, 15 in all.
  EXPECT_EQ(ground->GetNumVert(), 5 * 3);
  EXPECT_FLOAT_EQ(ground->m_Extent.maxx - ground->m_Extent.minx, 20.0f);
  VKSkeleton *skel = Res<VKSkeleton>("SKEL", "dolphin");
  ASSERT_TRUE(skel);
  // Nothing in the description sets these two counts. They belong to the dolphin generator, and a
  // change to its bones or keys has to be repeated here.
  EXPECT_EQ(skel->m_nBoneNum, 28);
  EXPECT_EQ(skel->m_nNumKey, 319);
}

// A flat sheet and a box under a white light from straight above (and a
// dim ambient light of another group): the sheet's template gets full
// light; the box's top full light and its bottom none; a model without a
// static light mask gets nothing; a mesh asked for vertex light carries it.
TEST_F(LevelResources, ModelsGetTheLightOfTheLevelsLightsBaked) {
  // m_StaticLights selects lights by group: the floor's 1 takes only the white light, which names
  // no group, and the block's 3 is 1 and 2 together and takes the ambient light too. Model 5 is
  // turned 45 degrees about Y, which leaves its top and bottom normals pointing straight up and
  // down.
  ASSERT_EQ(Load(
      "level lit\n"
      "texture white solid size 8 8 color 1 1 1\n"
      "material white texture white\n"
      "mesh floor sheet size 10 10 cells 2 2 material white\n"
      "mesh block box size 2 2 2 material white\n"
      "mesh glow box size 2 2 2 material white vertexlight 1\n"
      "world VKWorld 1\n"
      "  child VKLight 2\n"
      "    prop VKBrick.mtx look 0 50 0 0 0 0\n"
      "    prop VKLight.m_LightType int 2\n"
      "    prop VKLight.m_Red int 255\n"
      "    prop VKLight.m_Green int 255\n"
      "    prop VKLight.m_Blue int 255\n"
      "  end\n"
      "  child VKLight 3\n"
      "    prop VKLight.m_LightType int 3\n"
      "    prop VKLight.m_Red int 100\n"
      "    prop VKLight.m_Green int 0\n"
      "    prop VKLight.m_Blue int 0\n"
      "    prop VKLight.m_Group int 2\n"
      "  end\n"
      "  child VKModel 4\n"
      "    prop VKModel.m_3dModelID resource GMDL \"floor\" \"\"\n"
      "    prop VKModel.m_StaticLights int 1\n"
      "  end\n"
      "  child VKModel 5\n"
      "    prop VKBrick.mtx at 0 1 0 0 45 0\n"
      "    prop VKModel.m_3dModelID resource GMDL \"block\" \"\"\n"
      "    prop VKModel.m_StaticLights int 3\n"
      "  end\n"
      "  child VKModel 6\n"
      "    prop VKModel.m_3dModelID resource GMDL \"block\" \"\"\n"
      "  end\n"
      "  child VKModel 7\n"
      "    prop VKModel.m_3dModelID resource GMDL \"glow\" \"\"\n"
      "  end\n"
      "end\n"),
            1);
  // Baked colours are kept in each model's template, not in the mesh. That is why models 5 and 6
  // can share the mesh block while only 5 has colours.
  auto *floor = Template<VKModelProps>(4), *block = Template<VKModelProps>(5),
       *plain = Template<VKModelProps>(6);
  ASSERT_TRUE(floor && block && plain);
  // A sheet of 2 by 2 cells has 3 by 3 vertices, and each gets one colour. The count is asserted
  // because the loop below indexes by it.
  ASSERT_EQ(floor->m_StaticColors.GetCount(), 9);
  // Full light is 128 and not 255, as light values are halved on the way into a vertex colour.
  for (int i = 0; i < 9; i++) EXPECT_EQ(floor->m_StaticColors[i].r, 128) << i;
  EXPECT_EQ(plain->m_StaticColors.GetCount(), 0);
  VKMesh *mesh = Res<VKMesh>("GMDL", "block");
  ASSERT_TRUE(mesh);
  // Colours and vertices run in the same order, so one index v serves both arrays in the loop
  // below.
  ASSERT_EQ(block->m_StaticColors.GetCount(), mesh->GetNumVert());
  int lit = 0, dark = 0;
  for (int32_t v = 0; v < mesh->GetNumVert(); v++) {
    const VKVect &n = mesh->m_pVertNorm[v];
    const VKColorRGB &c = block->m_StaticColors[v];
    // The limits of 0.9 pick out the top and bottom faces. The sides have level normals, match
    // neither branch and are left unchecked.
    if (n.y > 0.9f) {
      EXPECT_EQ(c.g, 128);
      EXPECT_EQ(c.r, 128);  // the ambient light adds, the sum stops at 128
      lit++;
    } else if (n.y < -0.9f) {
      EXPECT_EQ(c.g, 0);
      EXPECT_EQ(c.r, 50);  // ambient 100 only, halved
      dark++;
    }
  }
  // The counts show that the branches above did run: without them a mesh with no such normals
  // would pass with nothing compared. Each face has four vertices of its own, because a corner
  // shared between faces could not hold both normals.
  EXPECT_EQ(lit, 4);
  EXPECT_EQ(dark, 4);
  VKMesh *glow = Res<VKMesh>("GMDL", "glow");
  // Here the light sits in the mesh itself, asked for by 'vertexlight 1' on the mesh line. Model 7
  // has no light mask, so its template plays no part.
  ASSERT_TRUE(glow && glow->m_pVertColor);
  for (int32_t v = 0; v < glow->GetNumVert(); v++) {
    if (glow->m_pVertNorm[v].y > 0.9f) {
      EXPECT_EQ(glow->m_pVertColor[v].g, 128);
    }
  }
}

// Each way of writing a placement is used once and compared with a matrix, height or point worked
// out here on its own: 'at', 'look', 'onmesh' and a path's 'ring'.
TEST_F(LevelResources, PlacementsAreTheEnginesMatrices) {
  ASSERT_EQ(Load(
      "level placed\n"
      "texture white solid size 8 8 color 1 1 1\n"
      "material white texture white\n"
      "mesh hill terrain size 40 40 cells 8 8 height 6 base -10 seed 4 material white\n"
      "world VKWorld 1\n"
      "  child VKBrick 2\n"
      "    prop VKBrick.mtx at 1 2 3 10 20 30 2\n"
      "  end\n"
      "  child VKCamera 3\n"
      "    prop VKBrick.mtx look 0 5 -10 4 1 2\n"
      "  end\n"
      "  child VKBrick 4\n"
      "    prop VKBrick.mtx onmesh hill 3.5 -7.25\n"
      "  end\n"
      "  child VKPath 5\n"
      "    prop VKPath.m_Points ring 0 -3 0 10 5 12 1\n"
      "  end\n"
      "  child VKModel 6\n"
      "    prop VKModel.m_3dModelID resource GMDL \"hill\" \"\"\n"
      "  end\n"
      "end\n"),
            1);
  // Angles in the source are degrees, while SetRotation takes radians.
  const float d = 3.14159265f / 180.0f;
  VKMatrix want;
  want.SetRotation(10 * d, 20 * d, 30 * d);
  const VKMatrix &at = Template<VKBrickProps>(2)->mtx.m_Value;
  // Steps through x, y and z of an axis as consecutive floats. The last number of 'at 1 2 3 10 20
  // 30 2' is a scale, so each axis is twice the plain rotation's. One table step is about 0.00038
  // radians, which the scale doubles, hence the wide tolerance.
  for (int k = 0; k < 3; k++) {
    // The engine's sines come from a table of 16384 steps a turn.
    EXPECT_NEAR((&at.vx.x)[k], (&want.vx.x)[k] * 2, 2e-3f);
    EXPECT_NEAR((&at.vz.x)[k], (&want.vz.x)[k] * 2, 2e-3f);
  }
  // The scale lengthens the axes only. The position stays as written, 2 and not 4.
  EXPECT_FLOAT_EQ(at.t.y, 2.0f);
  // The camera's Z axis points at its target, its X axis is level.
  const VKMatrix &look = Template<VKBrickProps>(3)->mtx.m_Value;
  // Target minus eye: (4, 1, 2) less (0, 5, -10) is (4, -4, 12). Normalized, x is about 0.30 and y
  // about -0.30.
  VKVect to{4, -4, 12, 0};
  to.Normalize();
  EXPECT_NEAR(look.vz.x, to.x, 1e-5f);
  EXPECT_NEAR(look.vz.y, to.y, 1e-5f);
  EXPECT_NEAR(look.vx.y, 0.0f, 1e-6f);
  // On the ground: the height of the terrain's triangle under the point.
  VKMesh *hill = Res<VKMesh>("GMDL", "hill");
  // Model 6 is in the level to keep hill loaded for this lookup; brick 4 only carries a matrix
  // computed from it.
  ASSERT_TRUE(hill);
  float ground = 0;
  bool found = false;
  for (int32_t t = 0; t < hill->GetNumTri(); t++) {
    const VKTriangle &tri = hill->m_pTri[t];
    const VKVect &a = hill->m_pVertPos[tri.v1], &b = hill->m_pVertPos[tri.v2], &c = hill->m_pVertPos[tri.v3];
    // Barycentric weights in the XZ plane, leaving height out: den is twice the triangle's signed
    // area seen from above, and wa and wb are the shares of corners a and b at the point (3.5,
    // -7.25).
    float den = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
    float wa = ((b.z - c.z) * (3.5f - c.x) + (c.x - b.x) * (-7.25f - c.z)) / den;
    float wb = ((c.z - a.z) * (3.5f - c.x) + (a.x - c.x) * (-7.25f - c.z)) / den;
    // A negative weight, or a sum above 1 that makes c's share negative, puts the point outside
    // this triangle. On a shared edge both triangles match, and both give the same height.
    if (wa < 0 || wb < 0 || wa + wb > 1) continue;
    ground = wa * a.y + wb * b.y + (1 - wa - wb) * c.y;
    found = true;
  }
  // Without this, a point that no triangle covers would leave ground at 0 and be compared as if it
  // were a height.
  ASSERT_TRUE(found);
  EXPECT_NEAR(Template<VKBrickProps>(4)->mtx.m_Value.t.y, ground, 1e-4f);
  auto *path = Template<VKPathProps>(5);
  ASSERT_TRUE(path);
  // 'ring 0 -3 0 10 5 12 1' sets 12 points round the centre (0, -3, 0), with radius 10 along X and
  // 5 along Z. Point 0 lies on the X axis. Point 3 is a quarter turn on, 3 of 12, and so reaches z
  // = 5.
  ASSERT_EQ(path->m_Points.m_nCount, 12);
  EXPECT_FLOAT_EQ(path->m_Points[0].x, 10.0f);
  EXPECT_FLOAT_EQ(path->m_Points[3].z, 5.0f);
}

// A disc file: its bytes made from the seed, the same each time, another
// seed another file; it comes after the banks, before the levels.
TEST_F(LevelResources, DiscFilesAreMadeFromTheirSeed) {
  // Compiles a single source without starting the engine, so the bytes compared are the compiler's
  // own output.
  auto make = [](const std::string &text) { return compile_disc({{"a.lvl", text}}, "."); };
  std::vector<CompiledFile> one = make("discfile \"zuvo.ico\" bytes 76024 seed 7\nlevel a\nworld VKWorld 1\nend\n");
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].name, "zuvo.ico");
  EXPECT_EQ(one[0].bytes.size(), 76024u);
  EXPECT_EQ(one[1].name, "a.vke");
  // This source has no level, yet the bytes match: they depend on the disc file's line alone.
  EXPECT_EQ(make("discfile \"zuvo.ico\" bytes 76024 seed 7\n")[0].bytes, one[0].bytes);
  EXPECT_NE(make("discfile \"zuvo.ico\" bytes 76024 seed 8\n")[0].bytes, one[0].bytes);
  std::set<uint8_t> values(one[0].bytes.begin(), one[0].bytes.end());
  // With 76024 bytes, each of the 256 byte values turns up at least once, so the file is not a
  // constant or short-range filler.
  EXPECT_EQ(values.size(), 256u);
}

// Sound banks of one source, used by a level of another: the banks become
// disc files, the level's effects name them by their place in the world's
// bank list (first use first), and streams of a music bank start at object 1.
TEST_F(LevelResources, EffectsNameTheBanksOfTheDisc) {
  // The level comes first and the banks it uses are in the second source, so an effect must find a
  // bank whichever source defines it.
  std::vector<CompiledFile> files = compile_disc(
      {{"a.lvl",
        "level play\n"
        "sfx tune music theme\n"
        "sfx hiss sea surf\n"
        "sfx pop sea bubbles\n"
        "world VKWorld 1\n"
        "end\n"},
       {"b.lvl",
        "soundbank sea\n"
        "  sound surf synth surf seconds 0.5 positional\n"
        "  sound bubbles synth bubbles seconds 0.5 volume 60\n"
        "end\n"
        "musicbank music\n"
        "  stream theme synth music seconds 1\n"
        "end\n"}},
      ".");
  std::vector<std::string> names;
  for (const CompiledFile &f : files) names.push_back(f.name);
  // Banks keep the order of their definition, a music bank's streams follow as files of their own,
  // and the level is last although its source came first.
  EXPECT_EQ(names, (std::vector<std::string>{"sfx/sea.sab", "sfx/music.sab", "sfx/theme.str", "play.vke"}));
  EXPECT_EQ(files[1].bytes[0], 1);  // a music bank
  // Names start at byte 5, after the type and a four-byte count, in fields of 50 bytes: name 0 is
  // at 5 and name 1 at 55. Name 0 is a filler, so an index of 0 can mean no stream.
  EXPECT_EQ(std::string((const char *)&files[1].bytes[5]), "none");
  EXPECT_EQ(std::string((const char *)&files[1].bytes[55]), "theme.str");
  EXPECT_EQ(std::string(files[2].bytes.begin(), files[2].bytes.begin() + 4), "ZSTR");

  // Tracks: further object numbers of a music bank that play one of its
  // streams; the numbers between have no stream. A track before the
  // streams, of a stream the bank lacks or on a number taken is refused.
  std::vector<CompiledFile> tracked = compile_disc(
      {{"c.lvl",
        "musicbank music\n  stream theme synth music seconds 1\n  stream tide synth music seconds 1\n"
        "  track 5 tide\n  track 4 theme\nend\n"}},
      ".");
  ASSERT_EQ(tracked[0].name, "sfx/music.sab");
  const std::vector<uint8_t> &sab = tracked[0].bytes;
  const size_t objects = 1 + 4 + 3 * 50;  // type, name count, three names
  // The fixed offsets below index straight into the bytes, so the size is asserted first: 155
  // bytes up to the objects, 4 for their count and six records of 33 make 357.
  ASSERT_GE(sab.size(), objects + 4 + 6 * 33);
  EXPECT_EQ(sab[objects], 6);  // objects 0 to 5
  // Object n's record starts 33 * n bytes after the count. For object 4 the index is at 155 + 4 +
  // 132 + 13 = 304.
  auto stream_of = [&](int n) { return (int)sab[objects + 4 + 33 * n + 13]; };  // data[0], the name's index
  auto mode_of = [&](int n) { return (int)sab[objects + 4 + 33 * n + 11]; };
  // Streams take objects 1 and 2 in order. 'track 5 tide' and 'track 4 theme' point back at names
  // 2 and 1, and object 3, which nobody defined, gets 0. Tracks need not be written in rising
  // order.
  EXPECT_EQ((std::vector<int>{stream_of(1), stream_of(2), stream_of(3), stream_of(4), stream_of(5)}),
            (std::vector<int>{1, 2, 0, 1, 2}));
  // Objects without a stream, 0 and 3, carry the same mode as the others.
  for (int n = 0; n < 6; n++) EXPECT_EQ(mode_of(n), 0x08) << n;
  // Beyond the three faults told above, the list holds a free but refused number (127), a number
  // that is no number (x) and a stream written after a track.
  for (const char *bad : {"  track 5 theme\n  stream theme synth music seconds 1\n",
                          "  stream theme synth music seconds 1\n  track 5 tide\n",
                          "  stream theme synth music seconds 1\n  track 1 theme\n",
                          "  stream theme synth music seconds 1\n  track 127 theme\n",
                          "  stream theme synth music seconds 1\n  track x theme\n",
                          "  stream theme synth music seconds 1\n  track 4 theme\n  stream tide synth music\n"})
    EXPECT_THROW(compile_disc({{"d.lvl", std::string("musicbank music\n") + bad + "end\n"}}, "."), std::runtime_error)
        << bad;

  // The acts refer to both effects so that they are still loaded when looked up.
  ASSERT_EQ(Load(
      "soundbank sea\n"
      "  sound surf synth surf seconds 0.5\n"
      "  sound bubbles synth bubbles seconds 0.5\n"
      "end\n"
      "musicbank music\n"
      "  stream theme synth music seconds 1\n"
      "end\n"
      "level play\n"
      "sfx tune music theme\n"
      "sfx pop sea bubbles\n"
      "world VKWorld 1\n"
      "  act VKPlaySfx 2\n"
      "    prop VKPlaySfx.m_Sfx resource GSFX \"tune\" \"\"\n"
      "  end\n"
      "  act VKPlaySfx 3\n"
      "    prop VKPlaySfx.m_Sfx resource GSFX \"pop\" \"\"\n"
      "  end\n"
      "end\n"),
            1);
  VKSfx *tune = Res<VKSfx>("GSFX", "tune"), *pop = Res<VKSfx>("GSFX", "pop");
  ASSERT_TRUE(tune && pop);
  // The level uses music first, so it is bank 0 although sea is defined before it. Both effect
  // numbers are 1 for different reasons: a music bank's first stream is object 1, while bubbles is
  // the second sound of a bank that counts from 0.
  EXPECT_EQ(tune->bankno, 0);
  EXPECT_EQ(tune->fxno, 1);
  EXPECT_EQ(pop->bankno, 1);
  EXPECT_EQ(pop->fxno, 1);
  auto *world = dynamic_cast<VKWorldProps *>(game->m_pMapRoot);
  ASSERT_TRUE(world && world->m_SoundBankList.m_pText);
  // The source never sets this property. The compiler writes it, names parted by a space in the
  // order that bankno counts.
  EXPECT_STREQ(world->m_SoundBankList.m_pText, "music sea");
}

// Runs each bad source through the compiler alone and looks for the expected piece of text in the
// error. The files made first are the ones the sources name, relative to dir as the data folder.
TEST_F(LevelResources, BadSourcesNameTheirSourceLineAndReason) {
  std::string dir = testutil::scratch_dir("badsources");
  testutil::write_text(dir + "/notpng.png", "not a picture");
  // The mistake is on the second line of the included file, so the case that includes it expects
  // inner.inc and its line, not the line of the 'include'.
  testutil::write_text(dir + "/inner.inc", "texture t solid size 8 8\nmesh m cone\n");
  // Files named by a source are regular files: a folder or a fifo in their
  // place is refused, not read (a fifo would block the build).
  testutil::write_text(dir + "/folder.png/README", "a folder");
  // mkfifo fails if the name exists, so this relies on the scratch folder starting empty.
  ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
  // error need only be a part of the message, so most entries leave out the source name or the
  // tail. Lines are counted from 1 within text, where '\n' ends each line.
  struct Case {
    const char *text, *error;
  } cases[] = {
      {"level a\ntexture t plaid size 8 8\n", "s.lvl: line 2: unknown texture kind 'plaid'"},
      {"level a\ntexture t solid size 8 12\n", "line 2: a texture is 8, 16, 32, 64, 128, 256 or 512 pixels"},
      {"level a\ntexture t solid size 8 8 colour 1 1 1\n", "line 2: unknown word 'colour' for 'texture'"},
      {"level a\ntexture t solid size 8\n", "line 2: 'size' of 'texture' takes 2 values"},
      {"level a\ntexture t solid size 8 8 color 2 0 0\n", "line 2: colour values are 0..1, got 2"},
      {"level a\ntexture t radial size 16 16 edge 1.5\n", "line 2: the edge is 0..1, got 1.5"},
      {"level a\ntexture t words \"A~\" size 64 16\n", "line 2: the font has no glyph for '~'"},
      {"level a\ntexture t words \"\" size 64 16\n", "line 2: a picture of words needs a character"},
      {"level a\ntexture t words\n", "line 2: 'texture' needs its words"},
      {"level a\ntexture t png \"missing.png\"\n", "line 2: cannot read the PNG file"},
      {"level a\ntexture t png \"notpng.png\"\n", "line 2: cannot read the PNG file"},
      {"level a\ntexture t png \"folder.png\"\n", "folder.png: a folder, not a file"},
      {"level a\ntexture t png \"fifo.png\"\n", "fifo.png: not a regular file"},
      {"level a\ninclude \"fifo.png\"\n", "line 2: cannot read fifo.png: not a regular file"},
      {"level a\ntexture t png \"../x.png\"\n", "line 2: the file name ../x.png leaves the data folder"},
      {"level a\ntexture t png \"/etc/x.png\"\n", "line 2: the file name /etc/x.png is not a name inside the data folder"},
      {"level a\ninclude \"inner.inc\"\n", "inner.inc: line 2: unknown mesh kind 'cone'"},
      {"level a\nmesh c cave radius 4 mouth 171\n", "line 2: a cave's mouth is 0 to 170 degrees"},
      {"level a\nmesh c arch span 4 height 0 thickness 1\n", "line 2: a height must be above 0"},
      {"level a\nmesh l letter char \"AB\"\n", "line 2: a letter mesh names one character of the font"},
      {"level a\nmesh l letter char \"~\"\n", "line 2: a letter mesh names one character of the font"},
      {"level a\nmesh l letter char \"A\" dot 0\n", "line 2: a dot spacing must be above 0"},
      {"level a\nmaterial m texture none\nworld VKWorld 1\nend\n", "line 2: the level a has no GTEX resource named none"},
      {"level a\nworld VKWorld 1\n  child VKModel 2\n    prop VKModel.m_3dModelID resource GMDL \"gone\" \"\"\n"
       "  end\nend\n",
       "line 4: the level a has no GMDL resource named gone"},
      {"level a\ntexture t solid size 8 8\ntexture t solid size 8 8\n", "line 3: the level has a GTEX resource named t"},
      {"level a\nsfx s nobank hum\n", "line 2: no sound bank is named nobank"},
      {"soundbank b\n  sound x synth chirp\nend\nlevel a\nsfx s b y\n", "line 5: the sound bank b has no sound y"},
      {"soundbank b\n  sound x synth hum\nend\n", "line 2: unknown sound 'hum'"},
      {"soundbank b\n  sound x wav \"notpng.png\"\nend\n", "line 2: the WAV file"},
      {"soundbank b\n  sound x wav \"fifo.png\"\nend\n", "line 2: cannot read the WAV file"},
      {"soundbank b\n  sound x synth chirp\n", "the end: a sound bank is not closed with 'end'"},
      {"soundbank b\n  stream x synth music\nend\n", "line 2: a sound bank holds 'sound' lines, not 'stream'"},
      {"soundbank b\nsound x synth chirp\nend\nsoundbank b\nsound y synth chirp\nend\n",
       "line 4: the sound bank b is defined twice"},
      {"soundbank b\nsound x synth chirp\nend\nlevel a\nsfx s b x\nworld VKWorld 1\n"
       "prop VKWorld.m_SoundBankList text \"other\"\nend\n",
       "line 6: the world's sound banks must be \"b\""},
      {"level a\nmesh k kelp height 3 width 1\nmorph s sway nothing phases 4 amplitude 1\n",
       "line 3: the mesh nothing is not made in this level"},
      {"level a\nmesh k fish length 1\ncompmorph p swell nothing keys \"4\" amplitude 1\n",
       "line 3: the mesh nothing is not made in this level before the morph"},
      {"level a\nmesh k fish length 1\ncompmorph p grow k keys \"4\" amplitude 1\n", "line 3: 'compmorph' is"},
      {"level a\nmesh k fish length 1\ncompmorph p swell k keys \"4 x\" amplitude 1\n",
       "line 3: expected a number, got x"},
      {"level a\nmesh k fish length 1\ncompmorph p swell k keys \"\" amplitude 1\n", "line 3: 'compmorph' is"},
      {"level a\nworld VKWorld 1\nprop VKBrick.mtx onmesh nothing 1 2\nend\n", "line 3: the mesh nothing is not made"},
      {"level a\nregions r nothing\n", "line 2: the mesh nothing is not made in this level before its regions"},
      {"level a\nworld VKWorld 1\n  prim VKPrimRegions\n    prop VKPrimRegions.regions resource MREG \"gone\" \"\"\n"
       "  end\nend\n",
       "line 4: the level a has no MREG resource named gone"},
      {"level a\nworld VKWorld 1\nend\nlevel b like c\n", "line 4: the level c is not defined before"},
      {"level a\nlevel b as a\n", "line 2: 'level' is 'level NAME [like OTHER]'"},
      {"level a\nworld VKWorld 1\nprop VKBrick.mtx vect 1 2 3\nend\n", "line 3: a brick's matrix is given as"},
      {"discfile \"a/b.ico\" bytes 4\n", "line 1: a disc file is named without folders"},
      {"discfile \"b.ico\" bytes 0\n", "line 1: a disc file has 1 to 16777216 bytes"},
      {"discfile \"b.ico\" size 4\n", "line 1: 'discfile' takes"},
      {"discfile \"b.ico\" bytes 4\ndiscfile \"b.ico\" bytes 8\n", "two files of the disc are named b.ico"},
  };
  for (const Case &c : cases) {
    try {
      compile_disc({{"s.lvl", c.text}}, dir);
      // Reached only when the bad source compiled. It is not fatal, so the remaining cases still
      // run, and the text printed tells which one it was.
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace levelresources_test
}  // namespace
