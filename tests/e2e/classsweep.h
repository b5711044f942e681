// The class sweep: every class that the rooms of the creatures, the stage
// devices and the levels register (GAME/creatures, GAME/devices,
// GAME/levels/*), placed in small levels of the fixture program and run
// for a number of frames. The classes and what each needs beside the
// defaults come from a table (tests/e2e/sweep/classes.txt, read by
// ReadSweepTable); the sources are scanned for the classes they register
// (RegisteredClasses), so that a test can keep the table in step with them.
//
// A sweep level holds a group of classes, each at its own place (a row 5
// apart, 6 in front of the player's place, 10 under the water of a water
// volume that fills the level) and with its own block of object ids, in
// one of the player settings of SweepPlayer; its camera looks away from
// them (drawing is no part of the sweep). An act class stands on an owner
// brick of the class its factory names as owner: a skeleton model or a
// model owner gets the sweep's model itself, any other owner gets it as
// its first child (a skeleton model whose own first child is a plain
// brick, the shape most creatures look for). The model is a chain of the
// class's bone count with 320 keys unless the table names another. A
// brick class is placed alone, with the model when it is a model.
//
// What a class needs beyond that (references, primitives, a path, a
// dolphin beside it) the table gives it, so that it gets past its
// activation and runs; a class that still refuses says why in the table.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace e2e {

// One class of the table:
//   file PATH                 the source that registers the classes below
//   class NAME [OPTION..]     a class; options:
//       bones N               the chain model's bones (default 30)
//       owner CLASS           the owner brick (default: the factory's owner)
//       model NAME            the model: chain (default), dolphin, turtle or
//                             octopus
//   (lines indented under a class)
//   prop NAME KIND VALUE..    a template property of the class's act (or
//                             brick), as the level writer takes it
//                             (tools/lib/levelsource.h), "prop CLASS.NAME"
//                             (NAME with a class of its own when it holds a
//                             dot: a base class's property)
//   world LINE                a level line placed in the world beside the
//                             class (its own bricks and acts)
//   owner LINE                a level line inside the owner brick, before the
//                             act (a primitive, a child brick)
//   after LINE                a level line inside the owner brick, after the
//                             act (an act that must follow it)
//   model LINE                a level line inside the model brick
//   use BLOCK N               the lines of a block placed in the world beside
//                             the class, the block's $0 being the class's $N
//   block NAME                (not indented) a block of level lines, the
//                             indented lines after it; it ends at the next
//                             line that is not indented
// In prop, world and block lines $0 .. $49 stand for the ids of the
// class's block: $0 the owner, $1 the act, $2 the model, $3 the model's
// first child; $4 and up are free for the class's world lines. $X, $Y and
// $Z stand for the coordinates of the class's place. A '#' starts a
// comment.
struct SweepClass {
  std::string name, file;
  int line = 0;  // of its class line
  int bones = 30;
  std::string owner, model = "chain";
  std::vector<std::string> props, world, inOwner, afterAct, inModel;
};

// The table; on a fault, an empty list and the fault (with its line) in
// *error.
std::vector<SweepClass> ReadSweepTable(const std::string &path, std::string *error);

// The table of the source tree (tests/e2e/sweep/classes.txt), read once;
// its fault, if any, in *error at every call.
const std::vector<SweepClass> &SweepTable(std::string *error);

// The classes that each source file of GAME/creatures, GAME/devices and
// GAME/levels/* registers, in file order (file path relative to the source
// tree -> class names): the names given to their factories, directly or
// through a macro that names the factory after its argument.
std::map<std::string, std::vector<std::string>> RegisteredClasses(const std::string &source_root);

// The player a sweep level has:
//  - None: no player brick and no player act.
//  - ActOff: the player's creature brick with its control act (DolphCtrl)
//    and dolphin, whose control act a fixture act (TRTestActOff) switches
//    off in frame kSweepActOffFrame: from then on the player brick is gone
//    (trZuvo null) while the act stays the player act.
//  - NoAct: a player brick that the world act names (TRWorld m_ZuvoId), a
//    creature brick without a control act.
enum class SweepPlayer { None, ActOff, NoAct };
constexpr int kSweepActOffFrame = 100;
const char *SweepPlayerName(SweepPlayer p);

// The hostile modes of the sweep (None: the table's level as it is):
//  - numbers: every int and real property that the class and its bases of
//    the game layer register (classes not named VK...), other than those
//    the table sets, at one value: 0, -1, huge (2147483647, 1e30), tiny
//    (1, 1e-30) or NaN (the bits of a NaN written as an int word, for an
//    int property the same word);
//  - references: every id property of those classes (the table's too) at
//    nothing (0), at the class's own owner ($0: the brick itself for a
//    brick class), or at a brick of the wrong class (a plain VKBrick the
//    level places as the class's $49);
//  - messages: a TRTestHostileSend (tests/support/acts/sweepacts.h) sends
//    every message code with no, short and non-finite payloads to every
//    brick of the group and to the player in frame kSweepHostileFrame.
enum class SweepHostile { None, Zero, MinusOne, Huge, Tiny, NaN, RefNothing, RefOwner, RefWrongClass, Messages };
constexpr int kSweepHostileFrame = 50;
const char *SweepHostileName(SweepHostile h);
// The hostile props of a class in a mode (lines as the table's "prop"
// lines take them); empty for None and Messages.
std::vector<std::string> HostileProps(const SweepClass &c, SweepHostile h);

// The level text of a group of classes with that player.
std::string SweepLevel(const std::vector<const SweepClass *> &group, SweepPlayer player,
                       SweepHostile hostile = SweepHostile::None);

// Runs a group for `frames` frames in the fixture program. The result's
// status is the program's.
ZuvoRun RunSweep(const std::string &name, const std::vector<const SweepClass *> &group, SweepPlayer player,
                 int frames, SweepHostile hostile = SweepHostile::None);

// The classes of a group whose level does not end with status 0: the group
// is halved until each failing part is one class, or a part of which no
// half fails alone (classes that fail only together); each with the end of
// its run's standard error. Empty when the group's own run (`first`) is
// clean.
struct SweepFault {
  std::vector<std::string> classes;
  int status = 0;
  std::string err;
};
std::vector<SweepFault> SweepCulprits(const std::string &name, const std::vector<const SweepClass *> &group,
                                      SweepPlayer player, int frames, const ZuvoRun &first,
                                      SweepHostile hostile = SweepHostile::None);

}  // namespace e2e
