// The auto-move fixture act TRTestAutoMove: a stand-in for the level acts
// that drive the player's scripted movement. Once the running level has
// executed m_nFrame frames it calls the player act (trZuvoAct) once:
//   m_Kind 1: AutoMoveB(target, m_Mode, m_Local, m_Colli, m_Movie) with the
//             target taken from an object word made when the act activated
//             (the handle of the brick m_Target then); a word that no
//             longer resolves to a brick (the brick is gone) answers -1 and
//             nothing is called;
//   m_Kind 2: AutoMoveM with the matrix at m_Pos turned by m_Angles;
//   m_Kind 3: AutoMoveVQ with m_Pos and the rotation of m_Angles;
//   m_Kind 0: AutoMoveOff.
// m_Effect bits are then set with SetAutoMoveEffect. It traces
// "automove KIND mode M -> RESULT" (0 called, -1 refused), and afterwards in
// every frame "automove effect 0xE pos X Y Z" with the player brick's
// world position. Angles are radians; template-only properties.
#pragma once
#include "VK/actlib.h"

class TRTestAutoMove : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  int32_t m_Result = 1;  // the answer of the call; 1 before it

 private:
  float m_Word = 0;  // the target's object word
  int32_t m_Called = 0;
};

class TRTestAutoMoveProps : public VKActProps {
 public:
  VKPropInt m_nFrame, m_Kind, m_Mode, m_Local, m_Colli, m_Movie, m_Effect;
  VKPropID m_Target;
  VKPropVect m_Pos, m_Angles;
  TRTestAutoMoveProps() { m_Kind = 1; }
};

extern VKActFactoryOf<TRTestAutoMove, TRTestAutoMoveProps> TRTestAutoMoveFactoryInstance;
