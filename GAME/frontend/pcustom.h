// Custom: the page on which the player edits the custom control scheme.
// Fourteen rows, one per game function of the controller configuration
// table, each showing on its own text board the input that drives the
// function. Up and down move the row cursor, cross enters and leaves edit
// mode, left and right cycle through the inputs the row allows, and
// triangle writes the fourteen configuration codes and ends the page. A
// choice that would share an input with another row clears that row. With
// m_bOnlyRead set the page only shows the assignment.
//
// All the char fields are signed 8-bit values; position 100 means no input.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"

class JQTextModel;

class Custom : public VKAct {
 public:
  static constexpr int kRows = 14;
  static constexpr int kChoices = 30;
  static constexpr int kLanguages = 5;
  static constexpr int8_t kNone = 100;

  int8_t m_nPos = 0;      // row under the cursor, 0..13
  int8_t m_nPos2 = 0;     // position shown or edited in that row's list
  int8_t m_nOldPos = 0, m_nOldPos2 = 0;  // the same of the previous frame
  int8_t m_bEdit = 0;     // 0 browsing, 1 editing; 3 and 2 ask to enter and leave
  int8_t m_nRowState[kRows] = {};        // committed position per row
  int8_t m_nRowDataS[kRows][22] = {};    // the choices each row offers
  VKHandle m_pTM[kRows] = {};            // the rows' boards
  int8_t m_nHalfLen[kRows] = {};         // number of choices per row
  char m_Text[kChoices][kLanguages][20] = {};  // the choices' names (Latin-1)
  int8_t m_ChangeArray[8] = {};          // overlapping rows found by Check, from 1
  int8_t m_nChangeNum = 0;

  Custom();
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}

  // Shows the current and previous names where the cursor, the position or
  // the edit mode changed, and commits what leaving a row or edit mode
  // commits.
  void ChangeText(char *current, char *previous, char position, char count);
  // The first other row (from 1) whose choice equals the choice at
  // `position` of `row`, 0 for none; the other rows whose choice overlaps
  // it go into m_ChangeArray (emptied when there would be more than 8).
  int8_t Check(int8_t row, int8_t position);
  void ReadConfig();
  void WriteConfig();
  // The configuration code of a choice; 0 (no input) for 30 and above.
  static int32_t Custom2CCK(int8_t choice);
  // The choice of a configuration code, 100 for none. A stick (codes 2 and
  // 3) reads back as the stick on every row, the look row included.
  static int8_t CCK2Custom(int8_t code, int8_t lookRow);

  JQTextModel *Board(int row) const;
  // The name of a row's position in the current language, "???" for none.
  const char *Name(int row, int position) const;

 private:
  // Shows a name on a row's board, framed as "e %s f" or plain.
  void Show(int row, const char *name, bool framed);
  // Clears what Check reported: the row it returned and those listed.
  void ClearReported(int8_t found);
  void ClearRow(int row);
  // Activates the first act (n = 0) or the one after it (n = 1) of a row's board.
  void RowAct(int row, int n);
};

class CustomProps : public VKActProps {
 public:
  VKPropInt m_bOnlyRead;  // registered with the id kind, loaded as an integer
  VKPropID m_DirID, m_LookID, m_SwimID, m_ChargeID, m_SonarID, m_LRollID, m_RRollID, m_NextObjID, m_ManCorrID,
      m_ChCamID, m_BreakID, m_L180ID, m_R180ID, m_SRollID;
};

using CustomFactory = VKActFactoryOf<Custom, CustomProps>;
extern CustomFactory CustomFactoryInstance;
