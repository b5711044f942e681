// The hatchery arena of the hatchery tests, as a level source (tools/lib):
// the machine head at the origin with a 35-bone arm, its shells, pool,
// conveyors, torus and cameras; eggs in nests (31-key shell and head
// skeletons, a neck with a compressed morph), the birth pipe with its
// carrier, the bin with its gate and zones, the three switches, the
// hatchable swimmer (a 17-bone chain, its head bone 16), the explosion pool, a reward egg and the stand-in
// player.
//
// Ids: player 10/11; head 100 (act 101, arm 102, pool 103, inner and outer
// shell 104/105, ribbons 106/107, torus 108, light model 109, flash 110,
// fish model 111, rings 112, drop point 113, destroyed arm 114, end camera
// point 115, foes 116/117, health light 118, cameras 120..123); egg k at
// 200 + 20k (act +1, models +2..+7: plain, shell, empty and full holder,
// neck, head; neck morph act +8); birth carrier 300 (act 301, egg 302, pipe
// 303, dummy 304, pipe morph act 305); bin 400 (act 401, gate model 402,
// gate brick 403, carried egg 404, zones 405/406, gate morph act 407, zone
// object 408); switches 500/501 pool, 510/511 bin, 520/521 conveyor (close
// and open marks 530, 531); swimmer 600 (act 601, model 602, exits
// 603/604); explosion pool 700 (act 701, box 702, sprites 703..);
// reward egg: parent 800, egg 801 (act 802), holders 803/804.
#pragma once
#include <string>
#include <vector>

namespace hatcharena {

// Whole numbers in the level text, mostly ids and property values, go through here; together with
// F() it keeps the string building below short.
inline std::string I(int v) { return std::to_string(v); }
// std::to_string prints a float with six decimals, so 14 becomes "14.000000" and anything finer
// than a millionth is lost.
inline std::string F(float v) { return std::to_string(v); }

// One egg nest of the arena. Only x and z are chosen, since EggPart() fixes the height at -10;
// init is written as the egg act's InitState.
struct Egg {
  float x = 0, z = 0;
  int init = 1;
};

// The choices a test makes before Level() turns them into text. Each bool adds or leaves out a
// whole part, and the fields of a part that is left out have no effect: sprites does nothing
// without foeexpl, for example.
struct Arena {
  // An egg's index in this list fixes its ids (see EggPart), so reordering the list renumbers the
  // eggs. Clear it for a level without eggs.
  std::vector<Egg> eggs = {{14, 0, 1}};
  // Well away from the other parts, so that nothing reacting to a near player starts by itself;
  // tests move the player in when they want that.
  float playerX = 40, playerY = 30, playerZ = 40;
  bool head = true;
  bool birth = false;
  // Points of three numbers each, here four of them. The last, 14 -6 0, is also where BirthPart()
  // puts the dummy brick 304, which stays there when a test gives another path.
  std::string bornPath = "4 10 -12  4 4 -12  10 -2 -8  14 -6 0";
  int sorszam = 1;
  bool bin = false;
  bool switches = false;
  bool swimmer = false;
  // The points are offsets from the swimmer's starting place 0 -10 -30: the guard tests expect 10
  // 0 10 to be swum to at 10 -10 -20.
  std::string cirka = "";  // a guard's loop points (vects); empty: a hatchable swimmer
  // 0 waits to be hatched and needs the exits; 10 circles and needs cirka. Without that data the
  // tests expect the swimmer to be parked.
  int swimmerState = 0;
  // False leaves out only the two id properties of the swimmer's act; the exit bricks 603 and 604
  // are written all the same.
  bool exits = true;
  bool foeexpl = false;
  // Sets the length of an explosion: the tests expect the last phase to be one less than this, 3
  // for four sprites and -1 for none.
  int sprites = 4;
  bool reward = false;
  // Copied as it stands into the act's block, so it must hold complete lines, each with its
  // newline, as Prop() makes them. The same goes for eggProps.
  std::string headProps;   // extra lines for the head
  std::string eggProps;    // extra lines for every egg act
  int powerSonar = 0;
  // Written only together with the switches. ArenaGame::Start() fills it when it is empty, so code
  // that calls Level() directly with switches on has to supply both acts itself.
  std::string marks;       // the acts 530 and 531 the conveyor switch requests
  float playerSensor = 0;  // radius of a sphere of the player sensed in group 0x10 (0: none)
  bool swimmerBites = false;  // the swimmer gets a sphere of radius 1 attacking group 0x10
  bool player = true;         // false: a level without the player brick
  bool attackSound = false;   // the swimmer's AttackSnd: the sound brick 605
  // A bit mask, used only with swimmerBites. A bite needs bit 0x10 on both sides: attack 0x11
  // against sensor 0x11 or 0x10 bites, against sensor 0x1 it does not.
  int swimmerAttack = 16;     // the attack group of the swimmer's sphere
  int playerSensorGroup = 16; // the sensor group of the player's sphere
};

// One property line. The value is copied verbatim, so it must carry its type word:
// Prop("Hatch_egg", "InitState", "int 1") gives "prop Hatch_egg.InitState int 1" after the indent.
inline std::string Prop(const std::string &cls, const std::string &name, const std::string &v,
                        const std::string &indent = "      ") {
  return indent + "prop " + cls + "." + name + " " + v + "\n";
}

// The resources the parts name, written ahead of the world. A chain's mesh and skeleton share one
// name and one bone count because Skel() asks for both by the same name. Each morph is made from
// one mesh, so a model driven by neckm must show fish and one driven by ballm must show ball.
inline std::string Assets() {
  // The tests lean on these counts: morphseq has 10 phases, so a fully open morph stands at phase
  // 9, and the 140 swim keys give times 0 to 139, of which the swimmer hatches over the first 100
  // and then cycles from 100 to 139.
  return "texture g solid size 8 8 color 0.5 0.5 0.5\nmaterial g texture g\n"
         "mesh arm chain bones 35 length 1 material g\nskeleton arm chain bones 35 length 1 keys 31\n"
         "mesh shell chain bones 4 length 0.3 material g\nskeleton shell chain bones 4 length 0.3 keys 31\n"
         "mesh swim chain bones 17 length 0.1 material g\nskeleton swim chain bones 17 length 0.1 keys 140\n"
         "mesh fish fish length 1 material g\n"
         "mesh ball sphere radius 1 material g\n"
         "sequence morphseq loops open 10\n"
         "compmorph neckm swell fish keys \"10\" amplitude 1 sequence morphseq\n"
         "compmorph ballm swell ball keys \"10\" amplitude 1 sequence morphseq\n";
}

// A model child in one block. The text in extra goes in just before the block's end and is not
// indented here, so it must bring its own indent and newline.
inline std::string Model(int id, const std::string &mesh, const std::string &flags = "0x12",
                         const std::string &extra = "", const std::string &indent = "    ") {
  return indent + "child VKModel " + I(id) + "\n" + indent + "  flags " + flags + "\n" + indent +
         "  prop VKModel.m_3dModelID resource GMDL \"" + mesh + "\" \"\"\n" + extra + indent + "end\n";
}

// As Model(), but the one name is looked up both as mesh and as skeleton, so Assets() must define
// both under it.
inline std::string Skel(int id, const std::string &name, const std::string &flags = "0x12",
                        const std::string &extra = "", const std::string &indent = "    ") {
  return indent + "child VKSkeletonModel " + I(id) + "\n" + indent + "  flags " + flags + "\n" + indent +
         "  prop VKModel.m_3dModelID resource GMDL \"" + name + "\" \"\"\n" + indent +
         "  prop VKSkeletonModel.m_idSkel resource SKEL \"" + name + "\" \"\"\n" + extra + indent + "end\n";
}

// This must be placed inside an open child block. The act that plays the morph finds it by id, as
// NeckResAct, Pipe_res and Trash_Res do.
inline std::string MorphAct(int id, const std::string &morph, const std::string &indent = "    ") {
  return indent + "act VKCompMorph " + I(id) + "\n" + indent + "  flags 0\n" + indent +
         "  prop VKCompMorph.m_Morph resource CMOA \"" + morph + "\" \"\"\n" + indent + "end\n";
}

// The brick 100 holds the head's act and, as its child, the arm; everything else is written after
// it as children of the world, so those positions do not follow the head's brick.
inline std::string HeadPart(const Arena &a) {
  std::string s = "  child VKBrick 100\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0 0 90 0\n"
                  "    act HatcheryHead 101\n      flags 0x2\n";
  const char *H = "HatcheryHead";
  // These ids name objects written further down, so a number changed here must change there and in
  // the tests too. The three fish slots share the one model 111. The camera enables start at 1 so
  // that a first cut can be shown; the conveyor test sees its flag fall to 0 after that.
  s += Prop(H, "ArmID", "id 102") + Prop(H, "PoolID", "id 103") + Prop(H, "BurokID", "id 104") +
       Prop(H, "BurokKulsoID", "id 105") + Prop(H, "Ribbon1ID", "id 106") + Prop(H, "Ribbon2ID", "id 107") +
       Prop(H, "Torus", "id 108") + Prop(H, "LightModel", "id 109") + Prop(H, "Fish1ID", "id 111") +
       Prop(H, "Fish2ID", "id 111") + Prop(H, "Fish3ID", "id 111") + Prop(H, "EffaID", "id 112") +
       Prop(H, "TrashPos", "id 113") + Prop(H, "DiedArmID", "id 114") + Prop(H, "CameraEnd1", "id 115") +
       Prop(H, "Foe_1", "id 116") + Prop(H, "Foe_2", "id 117") + Prop(H, "HealthLightID", "id 118") +
       Prop(H, "m_OrigCam", "id 120") + Prop(H, "m_ConvCam", "id 121") + Prop(H, "m_PoolCam", "id 122") +
       Prop(H, "m_TrashCam", "id 123") + Prop(H, "m_ConvCamEnable", "int 1") + Prop(H, "m_PoolCamEnable", "int 1") +
       Prop(H, "m_TrashCamEnable", "int 1") + Prop(H, "TargetFish", "vect 0 -3 -17") +
       Prop(H, "FishEnergy", "real 5") + Prop(H, "WhiteSpriteScale", "real 0.01");
  // Act 521 is in the level only when the switches are.
  if (a.switches) s += Prop(H, "m_ConvSwitch", "id 521");
  // This end closes the act alone; the brick stays open so that the arm can be written into it.
  s += a.headProps + "    end\n";
  s += Skel(102, "arm");
  s += "  end\n";
  s += Model(103, "ball", "0x12", "    prop VKBrick.mtx at 0 -4 -15\n", "  ");
  s += Model(104, "ball", "0x12", "", "  ") + Model(105, "ball", "0x12", "", "  ");
  s += Model(106, "ball", "0x12", "    prop VKBrick.mtx at 10 -6 10\n", "  ") +
       Model(107, "ball", "0x12", "    prop VKBrick.mtx at -10 -6 10\n", "  ");
  s += Model(108, "ball", "0x112", "", "  ") + Model(109, "ball", "0x10", "", "  ");
  s += Model(111, "fish", "0x112", "", "  ") + Model(112, "ball", "0x112", "", "  ");
  // The drop point lies just above the bin at 0 -6 15. The bin's sonar test aims at this brick, so
  // it needs the head part as well as the bin.
  s += "  child VKBrick 113\n    flags 0x12\n    prop VKBrick.mtx at 0 -2 15\n  end\n";
  s += Model(114, "ball", "0x12", "", "  ");
  s += "  child TRCamDrawPoint 115\n    flags 0x12\n    prop VKBrick.mtx at 0 10 20\n  end\n";
  s += "  child VKBrick 116\n    flags 0x12\n    prop VKBrick.mtx at 20 0 0\n  end\n"
       "  child VKBrick 117\n    flags 0x12\n    prop VKBrick.mtx at -20 0 0\n  end\n";
  s += "  child VKLight 118\n    flags 0x10\n  end\n";
  // All four cameras stand at the same place, so a test can tell which one is active only by its
  // id.
  for (int c = 120; c <= 123; c++) s += "  child VKCamera " + I(c) + "\n    flags 0x32\n    prop VKBrick.mtx at 0 5 -30\n  end\n";
  return s;
}

inline std::string EggPart(int k, const Egg &e, const std::string &extra) {
  // Twenty ids are set aside per egg: egg 1 has brick 220, act 221, models 222 to 227 and morph
  // act 228. Egg 5 would start at 300, the birth carrier's id, so a level with the birth part can
  // hold five eggs at most.
  const int b = 200 + 20 * k;
  std::string s = "  child VKBrick " + I(b) + "\n    flags 0x12\n    prop VKBrick.mtx at " + F(e.x) + " -10 " +
                  F(e.z) + "\n    act Hatch_egg " + I(b + 1) + "\n      flags 0x2\n";
  const char *E = "Hatch_egg";
  s += Prop(E, "EggID", "id " + I(b + 2)) + Prop(E, "Bone_EggID", "id " + I(b + 3)) +
       Prop(E, "Holder_EmptyID", "id " + I(b + 4)) + Prop(E, "Holder_FullID", "id " + I(b + 5)) +
       Prop(E, "NeckID", "id " + I(b + 6)) + Prop(E, "Bone_HeadID", "id " + I(b + 7)) +
       Prop(E, "NeckResAct", "id " + I(b + 8)) + Prop(E, "InitState", "int " + I(e.init)) + extra + "    end\n";
  // Inside the egg's brick but after its act has ended. Its morph swells the fish mesh, which is
  // why the neck model b + 6 is a fish.
  s += MorphAct(b + 8, "neckm");
  s += Model(b + 2, "ball") + Skel(b + 3, "shell") + Model(b + 4, "ball") + Model(b + 5, "ball") +
       Model(b + 6, "fish") + Skel(b + 7, "shell");
  return s + "  end\n";
}

inline std::string BirthPart(const Arena &a) {
  const char *B = "Hatch2";
  std::string s = "  child VKBrick 300\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
                  "    act Hatch2 301\n      flags 0x2\n";
  // Pipe_res names the morph act 305 inside the pipe model 303, not the model itself.
  s += Prop(B, "BornPath", "vects " + a.bornPath) + Prop(B, "Pipe_mod", "id 303") + Prop(B, "Pipe_res", "id 305") +
       Prop(B, "m_Dummy", "id 304") + Prop(B, "Sorszam", "int " + I(a.sorszam)) + "    end\n";
  s += Model(302, "ball");
  s += "  end\n";
  s += "  child VKModel 303\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n" +
       MorphAct(305, "ballm") + "  end\n";
  s += "  child VKBrick 304\n    flags 0x12\n    prop VKBrick.mtx at 14 -6 0\n  end\n";
  return s;
}

// The bin's act names switch act 511, which exists only when Arena::switches is set too;
// StartSwitchRoom() always sets the switches.
inline std::string BinPart() {
  const char *B = "HatcheryBin";
  std::string s = "  child TRActor 400\n    flags 0x12\n    prop VKBrick.mtx at 0 -6 15\n"
                  "    act HatcheryBin 401\n      flags 0x2\n";
  s += Prop(B, "Trash_Model", "id 402") + Prop(B, "Trash_Res", "id 407") + Prop(B, "TrashGate", "id 403") +
       Prop(B, "BinEggID", "id 404") + Prop(B, "BinON", "id 405") + Prop(B, "BinOFF", "id 406") +
       Prop(B, "TrashSwitch", "id 511") + "    end\n  end\n";
  s += "  child VKModel 402\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n" +
       MorphAct(407, "ballm") + "  end\n";
  // The tests measure the player's distance to the gate from this brick, and read from its active
  // flag whether the gate blocks.
  s += "  child VKBrick 403\n    flags 0x10\n    prop VKBrick.mtx at 0 -6 15\n  end\n";
  s += Skel(404, "shell", "0x112", "    prop VKBrick.mtx at 0 -8 20\n", "  ");
  // The two zones have radius 5 and lie 25 apart in z, so the player is never in both. They name
  // the same object 408: the drop test finds it there after a visit to the first, and the bin
  // drops its copy only after a visit to the second.
  s += "  child TRActivatorSphere 405\n    flags 0x12\n    prop VKBrick.mtx at 0 -6 15\n"
       "    prop TRActivatorSphere.m_Range real 5\n    prop TRActivatorSphere.m_IdList ints 408\n  end\n";
  s += "  child TRActivatorSphere 406\n    flags 0x12\n    prop VKBrick.mtx at 0 -6 40\n"
       "    prop TRActivatorSphere.m_Range real 5\n    prop TRActivatorSphere.m_IdList ints 408\n  end\n";
  s += "  child VKBrick 408\n    flags 0x0\n  end\n";
  return s;
}

// The type is 0 for the pool, 1 for the bin and 2 for the conveyor. The act takes the id after its
// model's, so a sonar goes to 520 while the state is read from 521.
inline std::string SwitchPart(int id, int type) {
  const char *S = "HatcherySwitch";
  // The x place comes from the id: 500, 510 and 520 stand at x 10, 20 and 30.
  std::string s = "  child VKModel " + I(id) + "\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n"
                  "    prop VKBrick.mtx at " + I(id - 490) + " 8 -20\n    act HatcherySwitch " + I(id + 1) +
                  "\n      flags 0x2\n";
  s += Prop(S, "m_Type", "int " + I(type));
  // Only the conveyor switch requests marks; the acts 530 and 531 come from Arena::marks.
  if (type == 2) s += Prop(S, "m_Close", "id 530") + Prop(S, "m_Open", "id 531");
  return s + "    end\n  end\n";
}

inline std::string SwimmerPart(const Arena &a) {
  const char *U = "HatcheryUszo";
  std::string s = "  child VKBrick 600\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 -30\n"
                  "    act HatcheryUszo 601\n      flags 0x2\n";
  s += Prop(U, "StartState", "int " + I(a.swimmerState));
  if (a.exits) s += Prop(U, "ExitID", "id 603") + Prop(U, "Exit2ID", "id 604");
  if (a.attackSound) s += Prop(U, "AttackSnd", "id 605");
  // Despite its name Speed_max is no ceiling but a gain per frame of the swim cycle: the step is
  // Speed_min + (frame - 100) x Speed_max, so 0.2 at frame 100 and 0.3 at frame 110.
  s += Prop(U, "Speed_min", "real 0.2") + Prop(U, "Speed_max", "real 0.01") + Prop(U, "SenseDist", "real 6") +
       Prop(U, "AttackTime", "int 20");
  if (!a.cirka.empty()) s += Prop(U, "Cirka", "vects " + a.cirka);
  s += "    end\n";
  // The sphere belongs to the swimmer's own brick and moves with it. It has something to touch
  // only when playerSensor is above 0.
  if (a.swimmerBites)
    s += "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(a.swimmerAttack) +
         "\n      prop VKPrimSphere.r real 1\n    end\n";
  s += Skel(602, "swim") + "  end\n";
  // The exits are 30 apart, more than the distance of 10 at which the swimmer counts one as
  // reached, so it has to swim from the first to the second.
  s += "  child VKBrick 603\n    flags 0x12\n    prop VKBrick.mtx at 0 10 -30\n  end\n"
       "  child VKBrick 604\n    flags 0x12\n    prop VKBrick.mtx at 0 10 -60\n  end\n";
  if (a.attackSound) s += "  child VKSound 605\n    flags 0x12\n    prop VKSound.m_Range real 10000\n  end\n";
  return s;
}

// The sprites are the children of container 702, one for each phase, with ids from 703 up: four
// give 703 to 706. More than 97 would run into the reward egg's brick 800.
inline std::string FoeExplPart(int sprites) {
  std::string s = "  child VKBrick 700\n    flags 0x12\n    act FoeExpl 701\n      flags 0x2\n"
                  "      prop FoeExpl.SpriteBox id 702\n    end\n  end\n"
                  "  child VKContainer 702\n    flags 0x112\n";
  for (int i = 0; i < sprites; i++)
    s += "    child VK3dSprite " + I(703 + i) + "\n      flags 0x12\n"
         "      prop VK3dSprite.m_MaterialID resource GMAT \"g\" \"\"\n    end\n";
  return s + "  end\n";
}

// Brick 800 is what rises and sinks; the egg model inside it carries the act, hence the deeper
// indent. With 2 units at 0.5 a frame it rises for 4 frames, from -6 to -4.
inline std::string RewardPart() {
  const char *R = "HatcheryRewardEgg";
  std::string s = "  child VKBrick 800\n    flags 0x12\n    prop VKBrick.mtx at 30 -6 30\n"
                  "    child VKModel 801\n      flags 0x112\n      prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n"
                  "      act HatcheryRewardEgg 802\n        flags 0x2\n";
  s += Prop(R, "m_Morph", "resource CMOA \"ballm\" \"\"", "        ") + Prop(R, "m_UpDist", "real 2", "        ") +
       Prop(R, "m_MoveSpeed", "real 0.5", "        ") + Prop(R, "m_OpenTime", "int 20", "        ") +
       Prop(R, "m_EmptyHolder", "id 803", "        ") + Prop(R, "m_FullHolder", "id 804", "        ");
  s += "      end\n    end\n  end\n";
  s += Model(803, "ball", "0x112", "", "  ") + Model(804, "ball", "0x12", "", "  ");
  return s;
}

// Builds the whole source: resources first, then one world block holding the parts asked for. Ids
// are fixed per part, so parts can be combined freely as long as the eggs and sprites stay within
// their ranges.
inline std::string Level(const Arena &a) {
  std::string s = Assets() + "world VKWorld 1\n  flags 0x12\n";
  // Without this block the tests find trZuvo null.
  if (a.player)
    s += "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + F(a.playerX) + " " + F(a.playerY) + " " +
       F(a.playerZ) + "\n" +
       (a.playerSensor > 0 ? "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int " + I(a.playerSensorGroup) + "\n"
                             "      prop VKPrimSphere.r real " + F(a.playerSensor) + "\n    end\n"
                           : std::string()) +
       "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n" +
       "      prop VKTestStandIn.m_PowerSonar int " + I(a.powerSonar) + "\n    end\n  end\n";
  if (a.head) s += HeadPart(a);
  for (size_t k = 0; k < a.eggs.size(); k++) s += EggPart((int)k, a.eggs[k], a.eggProps);
  if (a.birth) s += BirthPart(a);
  if (a.bin) s += BinPart();
  // The switches and the marks they request go in together.
  if (a.switches) s += SwitchPart(500, 0) + SwitchPart(510, 1) + SwitchPart(520, 2) + a.marks;
  if (a.swimmer) s += SwimmerPart(a);
  if (a.foeexpl) s += FoeExplPart(a.sprites);
  if (a.reward) s += RewardPart();
  return s + "end\n";
}

}  // namespace hatcharena
