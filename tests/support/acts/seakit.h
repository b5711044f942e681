// Fixture acts of the sea-life tests (linked into the test programs and
// zuvo-fixture, never into zuvo).
//  - TRTestSeaSender: once the running level has executed "m_nFrame" frames
//    (and then every "m_nEvery" frames when that is above 0) it sends one
//    message to the brick "m_idTarget" and traces
//      seasend ID 'CODE' to T kind K -> R in frame N
//    with R the message's answer. "m_Kind" picks the message:
//      0 'SONR' with its 20 words: word 0 "m_Power", word 1 the integer
//        "m_Type", word 2 the shooter (the player brick trZuvo, else the
//        sender's owner), word 3 the target, words 4-19 the pulse's world
//        matrix: its z axis along "m_Dir" (words 12-15), placed at the
//        target's world position (words 16-18);
//      1 'SONR' without an argument block (null);
//      2 'SONR' as 0, but words 2 and 3 hold handles of a brick that is
//        already destroyed;
//      3 'CHRG' with its 8 words: words 0-2 "m_Dir" (the charge vector),
//        word 4 the integer 1, word 5 the player brick (as the shooter
//        above), word 6 the target.
//      4 'ROCK' (a falling rock's hit): word 0 "m_Power", its strength;
//      5 'DAMG' (a bite): word 0 "m_Power", the damage;
//      6 message 3, the collision record of a touch: the attack side the
//        player brick (as the shooter above), the sensor side the target
//        (the receiver's own side), common group "m_Type", contact at the
//        target's position, the attack side's normal "m_Dir".
//    Every kind but 2 is sent with the kit's send helper of its payload
//    (GAME/core/gamemsg.h); "m_Type" 1 is the power sonar.
//    A target that does not exist is traced as "seasend ID: no target in
//    frame N". Properties are template-only.
#pragma once
#include <string>

#include "VK/actlib.h"

class TRTestSeaSender : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRTestSeaSenderProps : public VKActProps {
 public:
  VKPropID m_idTarget;
  VKPropInt m_Kind, m_nFrame, m_nEvery, m_Type;
  VKPropReal m_Power;
  VKPropVect m_Dir;
  TRTestSeaSenderProps();
};

extern VKActFactoryOf<TRTestSeaSender, TRTestSeaSenderProps> TRTestSeaSenderFactoryInstance;

// The level text of a brick `id` holding a sender act id + 1 of message kind
// `kind` to `target` at frame `frame`, with "m_Type" `type` and "m_Dir"
// `dir` (three numbers).
inline std::string TRTestSeaSenderText(int id, int kind, int target, int frame, int type = 0,
                                       const std::string &dir = "0 0 1") {
  auto n = [](int v) { return std::to_string(v); };
  return "  child VKBrick " + n(id) + "\n    flags 0x12\n    act TRTestSeaSender " + n(id + 1) +
         "\n      flags 0x2\n      prop TRTestSeaSender.m_idTarget id " + n(target) +
         "\n      prop TRTestSeaSender.m_Kind int " + n(kind) + "\n      prop TRTestSeaSender.m_nFrame int " +
         n(frame) + "\n      prop TRTestSeaSender.m_Type int " + n(type) +
         "\n      prop TRTestSeaSender.m_Dir vect " + dir + "\n    end\n  end\n";
}
