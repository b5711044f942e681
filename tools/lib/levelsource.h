// Level files from a text description, and the demo disc from a folder of
// such descriptions (the sources in data/).
//
// The text is line by line; words are separated by blanks, a word in double
// quotes may hold blanks, and a line whose first word starts with '#' is a
// comment. Numbers are decimal (32-bit signed), or hexadecimal with 0x (any
// 32-bit pattern, up to 0xFFFFFFFF); angles are in degrees; colours are
// three numbers 0..1.
//
// What the program would refuse or lose is refused at its line, by the
// limits the program itself checks: object ids, nesting, chunk ids, sizes,
// frame ranges of dialogue lines, and names of disc files (the program's
// disc name rules; two names laid in one place are refused too). Classes
// and properties are those of the program's own registry (the compiler is
// linked with it): a record of a class it does not know, a property that
// the record's class does not have, or a value of another form than the
// property's kind reads is refused, and so is a level without a world tree.
// Messages show the words they echo with odd bytes escaped (\xNN) and cut
// after 64 characters ("...").
//
// Level files:
//   level NAME                   a new level file NAME.vke (ends the one before)
//   level NAME like OTHER        the same, starting with every line of the level
//                                OTHER written before it (a copy that the lines
//                                after it may add to, such as a demo level's)
//   general [VERSION [VALUE]]    the "GNRL" chunk
//   worlddim OX OY OZ BX BY BZ DX DY DZ [VERSION]
//                                the "WDIM" chunk: grid origin, block size, blocks
//   tilemap OX OY OZ BX BY BZ DX DY DZ [ENTRIES [VERSION]]
//                                the tile map's chunk "Tile" (written when the next
//                                line that is not 'block' comes); ENTRIES defaults
//                                to the number of ids listed and is at least
//                                that, at most 22,528 (the program's entries of
//                                the old chunk version) unless more ids are listed
//   block X Y Z ID..             the template ids of block (X, Y, Z) of the open
//                                tile map, in file order
//   renderprops CLASS W H [VERSION]   the "RSPR" chunk (CLASS four characters)
//   loadingscreen "TEXT" [SIZE]  the "LDSC" chunk with the text's bytes as picture,
//                                the stored SIZE 0 to their number (default)
//   chunk ID                     an empty top-level chunk of any id (four
//                                printable ASCII characters, as every chunk and
//                                resource class id)
//   include "FILE"               the lines of another file of the data folder
//   supplied CLASS NAME          a resource that the caller puts into the level
//                                file by other means (references to it are not
//                                checked against the level's own resources)
//   discfile "NAME" bytes N [seed S]
//                                a file of the disc (not of a level; outside
//                                trees) of N bytes from a fixed generator seeded
//                                with S (default 1): the demo disc's save icon
//   mapexport "NAME" [picture "PNG"].. [depth "PNG"]..
//                                the 3D map's export file TERKEP/NAME (outside
//                                trees): 640 x 480 pictures from PNG files of the
//                                data folder, then depth pictures (a pixel's red,
//                                green and blue bytes the high, middle and low
//                                byte of its 24-bit depth); at most 64 of each
//
// Resources (records of the "RSRC" chunk; lines of resources that follow
// each other share one chunk). Options follow the fixed words, in any order:
//   mappicture NAME camera XX XY XZ YX YY YZ ZX ZY ZZ PX PY PZ fov DEG near N far F
//                                a 3D map picture resource ("TIFF"): the camera
//                                the picture was taken with (axes, position, field
//                                of view in degrees, above 0 and below 180, near
//                                and far planes, 0 < near < far)
//   resource CLASS NAME [sub SUBNAME] [lang N] [nocreate] [text "TEXT"]
//                                any record; lang N is the game language index N
//                                (none: every language); text writes a text
//                                resource's body (version 1 and the text)
//   texture NAME KIND ...        a texture ("GTEX"), 8 to 512 pixels a side, powers
//                                of two. KIND and its options:
//       png "FILE"               a PNG file of the data folder
//       solid size W H color R G B [alpha A]
//       noise size W H [cells N] [octaves N] [seed N] color R G B color2 R G B
//       gradient size W H color R G B color2 R G B [alpha A] [alpha2 A]
//                                (top to bottom)
//       radial size W H color R G B color2 R G B [alpha A] [alpha2 A] [edge E]
//                                (centre to the rim of the round spot,
//                                transparent outside it; the outer E of the
//                                radius fades out)
//       caustics size W H [cells N] [seed N] [phase K N] color R G B color2 R G B
//                                frame K of N of moving light (dark to bright)
//       font tile W H [first C] [count N] [color R G B] [color2 R G B]
//                                [outline R G B] [weight X]
//                                glyphs from character C (default 32) on
//       words "TEXT" size W H [color R G B] [color2 R G B]
//                                the text in the font's glyphs (color2, default
//                                black) centred on a plate (color, default white)
//       dolphin size W H         the dolphin's skin
//     and for any kind: caustics CELLS SEED K N STRENGTH (light of frame K of N
//     laid over the picture), and flip (the picture upside down: words on
//     the face of a box that looks along -Z read upright with it)
//   material NAME [texture TEX].. [ambient R G B] [diffuse R G B] [specular R G B]
//                [shine S T] [selfillum X] [transparency X] [twosided] [smooth]
//                [clamp]       a material ("GMAT"); each texture is a phase
//   mesh NAME KIND ... [material MAT] [vertexlight MASK]
//                                a mesh ("GMDL"); vertexlight bakes the level's
//                                directional and ambient lights of the groups in
//                                MASK into its vertex colours. KIND and options:
//       box size X Y Z [uvrepeat U]
//       sphere radius R [segments S T] [uvrepeat U]
//       dome radius R [segments S T] [below B] [uvrepeat U]   the upper half of a
//                                sphere, reaching B of the radius below its rim
//       capsule radius R length L [segments S T] [uvrepeat U]
//       terrain size X Z cells X Z [height H] [base Y] [seed N] [noisecells N]
//               [octaves N] [bowl D] [heightmap "FILE"] [uvrepeat U]
//                                a height field: noise (or the grey of a PNG)
//                                times H above Y, edges raised by D
//       sheet size X Z cells X Z [uvrepeat U]   a flat grid at height 0
//       rock radius R [detail N] [seed N] [uvrepeat U]
//       arch span S height H thickness T [detail N] [seed N] [uvrepeat U]
//                                a rock arch standing in the x-y plane
//       cave radius R [detail N] [seed N] [mouth DEG] [uvrepeat U]
//                                a hollow half shell with its mouth towards -Z
//       kelp height H width W [strands N] [segments N] [seed N]
//       dolphin                  the dolphin's body, skinned to its skeleton
//       fish length L            a small fish, nose towards +X
//       letter char C [dot D]    a letter of the project's dot font as points, a
//                                vertex per dot, D apart (default 20)
//       jellyfish radius R [tentacles N]   a bell over hanging tentacles
//       ray span S               a ray, nose towards +X, wings across Z
//       turtle                   the sea turtle's body, skinned to its skeleton
//       chain [bones N] [length L] [round R] [hand FROM STEP]
//                                a box per bone of a bone chain
//                                along +Z (default 8 bones, 1 apart), skinned to
//                                it; with round, a round body of radius R instead
//                                (rings on the bones, thin at the tail, a snout
//                                past the last bone); with hand, bones FROM and
//                                beyond STEP apart (a limb ending in a hand; not
//                                with round)
//   skeleton NAME dolphin        the dolphin's skeleton with its 319 keys ("SKEL");
//       [bones N] [keys N]       only its first N bones or keys
//   sequence NAME dolphin        a sequence table ("GSQD") of the dolphin's loops
//   skeleton NAME turtle         the sea turtle's skeleton with its 58 keys
//   skeleton NAME octopus        a skeleton of 133 bones in nine chains, one key
//                                (tools/lib/octoskel.h)
//   skeleton NAME chain [bones N] [length L] [keys N] [star 1] [round R] [hand FROM STEP]
//                                the chain's skeleton, every key at rest; with
//                                star every bone after bone 0 hangs from bone 0;
//                                round and hand as for the mesh it moves
//   sequence NAME loops NAME LEN [NAME LEN]..   a sequence table of the named loops
//   morph NAME sway MESH phases N amplitude A [sequence SEQ]
//                                a morph animation ("GMOA") of a kelp mesh bending
//                                in the current, one sequence of N keys
//   morph NAME swim MESH phases N amplitude A [sequence SEQ]
//                                the same of a fish mesh waving its tail
//   morph NAME pulse MESH phases N amplitude A [sequence SEQ]
//                                the same of a jellyfish mesh pulsing
//   morph NAME flap MESH phases N amplitude A [sequence SEQ]
//                                the same of a ray mesh beating its wings
//   compmorph NAME swell MESH keys "L0 L1 .." amplitude A [sequence SEQ]
//                                a compressed morph ("CMOA") of a mesh swelling, one
//                                sequence per length: sequence 0 as made, sequence
//                                1 growing over its keys to 1 + A times its size,
//                                later ones swollen (a puffer fish)
//   lod NAME MESH DIST [MESH DIST]..   a level-of-detail list ("GLOD"): each mesh up
//                                to its camera distance (0: any distance)
//   regions NAME MESH            the collision form of a mesh of the level ("MREG"):
//                                its triangles in a tree of boxes, for a
//                                "VKPrimRegions" prim whose "regions" names it
//                                (the sea bed and the rocks that the player and
//                                the camera meet)
//   sfx NAME BANK SOUND [volume V]    an effect ("GSFX") playing a sound (or a music
//                                stream) of a bank; the level's world names the banks
//                                its effects use, in order of first use
//   script NAME "FILE"           a dialogue script ("GSCR") compiled from a dialogue
//                                source of the data folder (tools/lib/dlgcompiler.h):
//                                one record per language the source has texts for,
//                                or one for every language when it has only
//                                language 0's
//   radarmap NAME atlas W H tile W H [dataoffs N] [version V]
//            level W H [offset X Y] cells C.. [level ..]..
//                                a radar map ("GRMP", tools/lib/radarmapwriter.h):
//                                the tile atlas's size and one tile's in pixels,
//                                then per map level its cells per row and rows,
//                                its offset (none: taken from the map's
//                                properties) and its tile numbers row by row
//
// Trees:
//   (object ids run from 1 to 13,311; records nest levelsrc::kMaxRecordDepth
//   deep at most, a tree's root at depth 1)
//   world CLASS ID               opens the world tree "BRTR" with its root brick
//   screen CLASS ID              opens the screen tree "SCRT"
//   child CLASS ID               opens a child brick of the open brick
//   act CLASS ID                 opens an act of the open brick
//   prim CLASS                   opens a primitive of the open brick
//   flags N                      the open record's "m_nFlags"
//   prop CLASS.NAME KIND VALUE.. a property declared by CLASS (CLASS the record's
//                                class or one it derives from); KIND writes the
//                                form the property's kind reads: int or id (the
//                                integer and set kinds; for a real or angle, an
//                                int in hexadecimal is the float's bit pattern),
//                                real, text, ints (id lists, int arrays),
//                                vect (x y z),
//                                vects (x y z ..), box (6 numbers), matrix (12
//                                numbers), color (r g b), resource (CLASS "NAME"
//                                "SUBNAME"), resources (CLASS "NAME" "SUBNAME"
//                                per entry, a resource list), at (x y z [rx ry rz [scale]]: a
//                                matrix turned by angles as the engine turns and
//                                placed at x y z), look (ex ey ez tx ty tz: a
//                                frame at e whose Z axis points at t), onmesh
//                                (MESH x z [rx ry rz [scale]]: 'at' on the ground,
//                                at the height of the level's MESH, as made, under
//                                x z), ring (cx cy cz rx rz n [height]: n points
//                                on an ellipse, rising and falling by height)
//   end                          closes the innermost open record
//
// Light: when a level has light bricks (VKLight), every model whose static
// light mask ("VKModel.m_StaticLights") shares a group with a light, whose
// render setting keeps static light and whose mesh is made in the level gets
// its baked vertex colours ("VKModel.m_StaticColors") from them
// (lightbake.h), for its place in the world.
//
// Sound banks (files of the disc, not of a level; any source may define
// them, levels of any source may use them):
//   soundbank NAME               "sfx/NAME.sab", an effect bank, up to 'end'
//     sound NAME synth KIND [seconds S] [seed N] [rate R] [volume V] [loop]
//                [positional] [gain G]
//                                a synthesised sample of at most 60 seconds
//                                (KIND surf, bubbles, chirp,
//                                burst: a rush of bubbles dying away, ping: a
//                                short ping and its echo; surf and bubbles loop);
//                                gain G (above 0, at most 1) scales its samples
//     sound NAME wav "FILE" [volume V] [loop] [positional] [gain G]
//   musicbank NAME               "sfx/NAME.sab", a music bank, up to 'end'
//     stream NAME synth music [seconds S] [seed N] [rate R] [gain G]
//                                at most 300 seconds
//     stream NAME wav "FILE" [gain G]
//                                the stream file "sfx/NAME.str"; object 0 of a
//                                music bank is never played, so its streams are
//                                objects 1, 2, ...
//     track N STREAM             after the streams: object N (1 to 126) plays
//                                the stream STREAM too (the numbers between
//                                the streams and N are objects without a stream)
//   end
//
// Everything a level names is written to its class table, which comes before
// its trees; the other chunks come in the order given. File names are
// relative to the data folder and stay inside it, links followed included.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VK/vkfile.h"
#include "tools/lib/meshgen.h"

namespace levelsrc {

// How deep template records nest at most ('world' or 'screen' at depth 1).
// The engine keeps one record for each chunk it has open, all taken from one
// pool of VKChunkInfoAllocator::kDefaultCount; a template record at depth d
// holds d chunks open, and while its properties load two more: its
// property list and the property.
constexpr int kChunksOverRecords = 2;
constexpr int kMaxRecordDepth = VKChunkInfoAllocator::kDefaultCount - kChunksOverRecords;

}  // namespace levelsrc

struct CompiledLevel {
  std::string name;             // logical name without extension
  std::vector<uint8_t> bytes;   // the level file
};

// Any file of a disc: its logical name (as DiscWriter takes it) and bytes.
struct CompiledFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The disc check: what the program takes from a level but a player would
// see wrong. Given a list, the compilers below add to it a line
// "SOURCE: line N: WHAT (level NAME)" for each record of their levels (a
// level made like another says its lines once) that is
// - a model that takes static light (render flag 0x800) and whose mesh is
//   made in the level, with no colour of its own (vertex colours, baked
//   light, a material without textures, colours that an act writes: a
//   QVColorize on it, the lamp of a JXCpanel, the first child of the
//   continue camera of a PGameOver) and no light at draw time that lights
//   it where it is placed: the program draws it black;
// - a light that lights no model where it is placed (baked or at draw
//   time, judged at its full colour: a light may glow or flash later; a
//   light under a brick the level does not make at its start, without
//   flag 0x10, is a template's that acts copy and is not judged);
// - a skeleton model posed every frame by two acts (VKSkeletonAnim and
//   the acts that pose a creature's body: DelfinAnim by its "model",
//   GrasshopperFoe its owner, DolphCtrl, JQMurenaAct, JQCrocodile and
//   Shark_1 their owner's first child): the later undoes the other's pose;
// - a moray (JQMurenaAct) whose mouth, its body's first primitive, cannot
//   bite the player or be sent back by it in the automatic collision (the
//   body's flag 0x800, groups that meet the player's inside the game's
//   automatic-collision mask, the act as the primitive's handler).
// Nothing here stops a build: the findings are warnings.

// Compiles every level of the text; throws std::runtime_error naming the
// line of the first error. Files (include, png, wav) are read from `dir`.
std::vector<CompiledLevel> compile_levels(const std::string &text, const std::string &dir = ".",
                                          std::vector<std::string> *findings = nullptr);

// The files of a disc from its sources (name and text, in order) with the
// data folder `dir` for the files they read: the sound banks and streams,
// then the level files. Throws std::runtime_error "SOURCE: line N: reason"
// for the first error.
std::vector<CompiledFile> compile_disc(const std::vector<std::pair<std::string, std::string>> &sources,
                                       const std::string &dir, std::vector<std::string> *findings = nullptr);

// The words ("int", "id", "real", ...) that write the property
// OWNER.PROP of a record of the program's class `cls` in a description, as
// the compiler checks them (a real takes a hexadecimal 'int' too); none
// when the class is unknown, makes nothing, or has no such property.
std::vector<std::string> property_forms(const std::string &cls, const std::string &owner, const std::string &prop);

// The mesh that a "mesh NAME ..." line of the text makes, as made (at the
// origin; files it names read from `dir`); throws std::runtime_error when
// the text itself has no such line.
tools::GenMesh source_mesh(const std::string &text, const std::string &name, const std::string &dir = ".");

// The demo disc: "config.txt" of the data folder copied as the disc's
// config.txt, and every "*.lvl" file (in name order) compiled. Nothing is
// written unless everything compiles; each file is written whole (under a
// temporary name, then renamed). Returns the logical names written; throws
// std::runtime_error on the first error.
std::vector<std::string> build_disc(const std::string &dataDir, const std::string &discDir,
                                    std::vector<std::string> *findings = nullptr);
