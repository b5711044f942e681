// The custom controls page.
#include "GAME/frontend/pcustom.h"

#include <cstdio>
#include <cstring>

#include "GAME/core/ctrlconfig.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"

// Lets the player reassign the input of each control row, working on the shared pControllerConfig
// table. OnActivate finds the text boards, turns the table's codes into list positions and shows
// them; a read-only page ends there. Execute moves the cursor (row m_nPos, position m_nPos2) from
// newly pressed buttons and passes the change to ChangeText, which redraws, commits into
// m_nRowState and clears conflicting rows. Three numberings meet here: a position in a row's list,
// a choice that indexes the names, and a configuration code. Triangle writes the table back and
// closes the page.
CustomFactory CustomFactoryInstance("Custom", VKBrick::Factory);

VK_PROP_TEMPLATE(Custom, VKPropID, m_bOnlyRead)
#define CUSTOM_ROW_IDS(X) \
  X(m_DirID) X(m_LookID) X(m_SwimID) X(m_ChargeID) X(m_SonarID) X(m_LRollID) X(m_RRollID) X(m_NextObjID) \
  X(m_ManCorrID) X(m_ChCamID) X(m_BreakID) X(m_L180ID) X(m_R180ID) X(m_SRollID)
#define CUSTOM_REGISTER_ROW(name) VK_PROP_TEMPLATE(Custom, VKPropID, name)
CUSTOM_ROW_IDS(CUSTOM_REGISTER_ROW)

VKActFactory *Custom::GetActFactory() { return &CustomFactoryInstance; }

namespace {

// The names of the input choices in English, German, French, Spanish and
// Italian (Latin-1; a, b, c and d stand for cross, circle, square and
// triangle), and their configuration codes.
const char *const kNames[Custom::kChoices][Custom::kLanguages] = {
    {"DPAD UP", "DPAD UP", "DPAD UP", "DPAD UP", "DPAD UP"},
    {"DPAD DOWN", "DPAD DOWN", "DPAD DOWN", "DPAD DOWN", "DPAD DOWN"},
    {"DPAD LEFT", "DPAD LEFT", "DPAD LEFT", "DPAD LEFT", "DPAD LEFT"},
    {"DPAD RIGHT", "DPAD RIGHT", "DPAD RIGHT", "DPAD RIGHT", "DPAD RIGHT"},
    {"a BUTTON", "a-TASTE", "TOUCHE a", "BOT\xD3N a", "TASTO a"},
    {"b BUTTON", "b-TASTE", "TOUCHE b", "BOT\xD3N b", "TASTO b"},
    {"c BUTTON", "c-TASTE", "TOUCHE c", "BOT\xD3N c", "TASTO c"},
    {"d BUTTON", "d-TASTE", "TOUCHE d", "BOT\xD3N d", "TASTO d"},
    {"L1 BUTTON", "L1-TASTE", "TOUCHE L1", "BOT\xD3N L1", "TASTO L1"},
    {"L2 BUTTON", "L2-TASTE", "TOUCHE L2", "BOT\xD3N L2", "TASTO L2"},
    {"L3 BUTTON", "L3-TASTE", "TOUCHE L3", "BOT\xD3N L3", "TASTO L3"},
    {"R1 BUTTON", "R1-TASTE", "TOUCHE R1", "BOT\xD3N R1", "TASTO R1"},
    {"R2 BUTTON", "R2-TASTE", "TOUCHE R2", "BOT\xD3N R2", "TASTO R2"},
    {"R3 BUTTON", "R3-TASTE", "TOUCHE R3", "BOT\xD3N R3", "TASTO R3"},
    {"LSTICK UP", "LSTICK UP", "LSTICK UP", "LSTICK UP", "LSTICK UP"},
    {"LSTICK DOWN", "LSTICK DOWN", "LSTICK DOWN", "LSTICK DOWN", "LSTICK DOWN"},
    {"LSTICK LEFT", "LSTICK LEFT", "LSTICK LEFT", "LSTICK LEFT", "LSTICK LEFT"},
    {"LSTICK RIGHT", "LSTICK RIGHT", "LSTICK RIGHT", "LSTICK RIGHT", "LSTICK RIGHT"},
    {"RSTICK UP", "RSTICK UP", "RSTICK UP", "RSTICK UP", "RSTICK UP"},
    {"RSTICK DOWN", "RSTICK DOWN", "RSTICK DOWN", "RSTICK DOWN", "RSTICK DOWN"},
    {"RSTICK LEFT", "RSTICK LEFT", "RSTICK LEFT", "RSTICK LEFT", "RSTICK LEFT"},
    {"RSTICK RIGHT", "RSTICK RIGHT", "RSTICK RIGHT", "RSTICK RIGHT", "RSTICK RIGHT"},
    {"LEFT ANALOG STICK", "LSTICK", "LSTICK", "LSTICK", "LSTICK"},
    {"RIGHT ANALOG STICK", "RSTICK", "RSTICK", "RSTICK", "RSTICK"},
    {"DIRECTIONAL BUTTON", "DPAD", "DPAD", "DPAD", "DPAD"},
    {"DPAD+LSTICK", "DPAD+LSTICK", "DPAD LSTICK", "DPAD LSTICK", "DPAD LSTICK"},
    {"LSTICK+L3", "LSTICK L3", "LSTICK L3", "LSTICK L3", "LSTICK L3"},
    {"RSTICK+R3", "RSTICK R3", "RSTICK R3", "RSTICK R3", "RSTICK R3"},
    {"L1+R1 BUTTONS", "L1+R1", "L1 R1", "L1 R1", "L1 R1"},
    {"L2+R2 BUTTONS", "L2+R2", "L2 R2", "L2 R2", "L2 R2"},
};
// Indexed by choice. Choices 26 and 27 share codes 2 and 3 with 22 and 23, and CCK2Custom turns
// those codes back into 22 and 23.
constexpr int32_t kCodes[Custom::kChoices] = {17, 18, 19, 20, 7,  9,  8,  10, 11, 12, 13, 14, 15, 16, 21,
                                             22, 23, 24, 25, 26, 27, 28, 2,  3,  1,  4,  2,  3,  5,  6};

// Buttons of the page (newly pressed bits of the first input).
enum : uint32_t {
  kUp = 0x2000,
  kDown = 0x4000,
  kLeft = 0x8000,
  kRight = 0x10000,
  kCross = 0x20000,
  kTriangle = 0x40000,
};

// The choices that a choice shares an input with (one-directional where
// the table says so); the count in n.
const int8_t *Overlaps(int8_t c, int &n) {
  // Static, because the caller keeps the returned pointer after this function has ended.
  static const int8_t kDpad[] = {24, 25}, kLeftDirs[] = {22, 25}, kRightDirs[] = {23};
  static const int8_t kLeftStick[] = {14, 15, 16, 17}, kRightStick[] = {18, 19, 20, 21};
  static const int8_t kDpadAll[] = {0, 1, 2, 3}, kDpadLeft[] = {0, 1, 2, 3, 14, 15, 16, 17};
  static const int8_t kL1R1[] = {8, 11}, kL2R2[] = {9, 12};
  struct Set {
    const int8_t *v;
    int n;
  } s{nullptr, 0};
  // Example of a one-way overlap: picking 28 (L1+R1) reports rows holding 8 or 11, but picking 8
  // finds no set and leaves a row holding 28 alone.
  if (c >= 0 && c <= 3)
    s = {kDpad, 2};
  else if (c >= 14 && c <= 17)
    s = {kLeftDirs, 2};
  else if (c >= 18 && c <= 21)
    s = {kRightDirs, 1};
  else if (c == 22)
    s = {kLeftStick, 4};
  else if (c == 23)
    s = {kRightStick, 4};
  else if (c == 24)
    s = {kDpadAll, 4};
  else if (c == 25)
    s = {kDpadLeft, 8};
  else if (c == 28)
    s = {kL1R1, 2};
  else if (c == 29)
    s = {kL2R2, 2};
  // A choice without a set gives null and n = 0, so callers must loop by n and not test the
  // contents.
  n = s.n;
  return s.v;
}

}  // namespace

Custom::Custom() {
  // Rows 0 and 1 offer whole sticks, the pad or button pairs in an order of their own, so position
  // and choice differ there: position 2 of row 1 is choice 28.
  for (int row = 0; row < kRows; row++) {
    if (row == 0) {
      const int8_t dir[4] = {24, 22, 23, 25};
      std::memcpy(m_nRowDataS[row], dir, sizeof dir);
      m_nHalfLen[row] = 4;
    } else if (row == 1) {
      const int8_t look[4] = {22, 23, 28, 29};
      std::memcpy(m_nRowDataS[row], look, sizeof look);
      m_nHalfLen[row] = 4;
    } else {
      // In these rows the position equals the choice. 14 entries end at R3, before the stick
      // directions; 22 entries include them.
      m_nHalfLen[row] = row == 5 || row == 6 ? 14 : 22;
      for (int i = 0; i < m_nHalfLen[row]; i++) m_nRowDataS[row][i] = (int8_t)i;
    }
  }
  for (int c = 0; c < kChoices; c++)
    for (int l = 0; l < kLanguages; l++) std::snprintf(m_Text[c][l], sizeof m_Text[c][l], "%s", kNames[c][l]);
}

int32_t Custom::Custom2CCK(int8_t choice) { return choice >= 0 && choice < kChoices ? kCodes[choice] : 0; }

// The inverse of Custom2CCK, done by ranges where the codes run in step: code 12 gives choice 9,
// code 23 gives 16. Code 0, which WriteConfig stores for a cleared row, falls to kNone.
int8_t Custom::CCK2Custom(int8_t code, int8_t) {
  if (code >= 17 && code <= 20) return (int8_t)(code - 17);
  if (code >= 11 && code <= 16) return (int8_t)(code - 3);
  if (code >= 21 && code <= 28) return (int8_t)(code - 7);
  switch (code) {
    case 7: return 4;
    case 9: return 5;
    case 8: return 6;
    case 10: return 7;
    case 1: return 24;
    case 2: return 22;
    case 3: return 23;
    case 4: return 25;
    case 5: return 28;
    case 6: return 29;
    default: return kNone;
  }
}

JQTextModel *Custom::Board(int row) const {
  return row >= 0 && row < kRows ? VKHandleGetAs<JQTextModel>(m_pTM[row], JQTextModelFactoryInstance.m_nType)
                                 : nullptr;
}

const char *Custom::Name(int row, int position) const {
  if (row < 0 || row >= kRows || position < 0 || position >= m_nHalfLen[row]) return "???";
  const int choice = m_nRowDataS[row][position];
  const int language = vkGame.m_Language >= 0 && vkGame.m_Language < kLanguages ? vkGame.m_Language : 0;
  return choice >= 0 && choice < kChoices ? m_Text[choice][language] : "???";
}

void Custom::Show(int row, const char *name, bool framed) {
  JQTextModel *board = Board(row);
  if (!board) return;
  char text[32];
  std::snprintf(text, sizeof text, framed ? "e %s f" : "%s", name);
  board->Reset(text);
}

// Takes a row counted from 0. The range test also absorbs the -1 that a report of "no row" would
// become.
void Custom::ClearRow(int row) {
  if (row < 0 || row >= kRows) return;
  Show(row, "???", false);
  m_nRowState[row] = kNone;
  GameTrace("custom row %d cleared", row);
}

// Check reports rows counted from 1 so that 0 can mean none, hence the - 1 here. It must run right
// after Check, since the next Check overwrites m_ChangeArray.
void Custom::ClearReported(int8_t found) {
  if (found) ClearRow(found - 1);
  for (int i = 0; i < m_nChangeNum; i++) ClearRow(m_ChangeArray[i] - 1);
}

// n = 0 starts the board's first act, used for the row entered; n = 1 starts the second, used for
// the row left. A missing board or act is passed over.
void Custom::RowAct(int row, int n) {
  JQTextModel *board = Board(row);
  VKAct *a = board ? board->GetFirstAct() : nullptr;
  if (a && n == 1) a = a->GetNext();
  if (a) a->Activate(1);
}

void Custom::ReadConfig() {
  for (int row = 0; row < kRows; row++) {
    // For example, code 5 in row 1 becomes choice 28, found at position 2. A choice that the row
    // does not offer, such as 14 in row 5, leaves the row at kNone.
    const int8_t choice = CCK2Custom((int8_t)(pControllerConfig->m_Table[row] & 0xFF), row == 1);
    m_nRowState[row] = kNone;
    for (int i = 0; i < m_nHalfLen[row] && choice != kNone; i++)
      if (m_nRowDataS[row][i] == choice) {
        m_nRowState[row] = (int8_t)i;
        break;
      }
  }
}

void Custom::WriteConfig() {
  for (int row = 0; row < kRows; row++) {
    const int8_t s = m_nRowState[row];
    pControllerConfig->m_Table[row] = s >= 0 && s < m_nHalfLen[row] ? Custom2CCK(m_nRowDataS[row][s]) : 0;
  }
}

// Looks for other rows in conflict with the choice at this position. Returns the first row with
// the same choice, counted from 1, or 0; rows with an overlapping choice go to m_ChangeArray.
// Nothing is cleared here. Example: row 0 at position 0 is choice 24, so a row 3 holding choice 2
// is listed as 4.
int8_t Custom::Check(int8_t row, int8_t position) {
  m_nChangeNum = 0;
  if (row < 0 || row >= kRows || position < 0 || position >= m_nHalfLen[row]) return 0;
  const int8_t c = m_nRowDataS[row][position];
  int n = 0;
  const int8_t *set = Overlaps(c, n);
  bool overflow = false;
  int8_t same = 0;
  for (int r = 0; r < kRows; r++) {
    const int8_t s = m_nRowState[r];
    // The row itself is skipped, so it makes no difference whether its new position is already
    // committed. Cleared rows have no valid position to compare.
    if (r == row || s < 0 || s >= m_nHalfLen[r]) continue;
    const int8_t other = m_nRowDataS[r][s];
    if (other == c && !same) same = (int8_t)(r + 1);
    for (int i = 0; i < n; i++)
      if (set[i] == other) {
        if (m_nChangeNum < 8)
          m_ChangeArray[m_nChangeNum++] = (int8_t)(r + 1);
        else
          overflow = true;
      }
  }
  // With more than 8 overlapping rows the whole list is dropped, so none of them is cleared; the
  // row with the same choice is still returned.
  if (overflow) m_nChangeNum = 0;
  return same;
}

void Custom::OnActivate() {
  const CustomProps &t = VKTemplateOf<CustomProps>(this, CustomFactoryInstance);
  // The order of CUSTOM_ROW_IDS is the row number, which also indexes m_nRowDataS and the
  // configuration table.
  const VKPropID *ids[kRows] = {
#define CUSTOM_ROW_ADDRESS(name) &t.name,
      CUSTOM_ROW_IDS(CUSTOM_ROW_ADDRESS)
#undef CUSTOM_ROW_ADDRESS
  };
  // The boards must be known before Show, and ReadConfig must have filled m_nRowState before the
  // names are looked up.
  for (int row = 0; row < kRows; row++) m_pTM[row] = VKHandleOf(PMenuBoard(*ids[row]));
  m_nPos = m_nPos2 = m_nOldPos = m_nOldPos2 = m_bEdit = 0;
  ReadConfig();
  for (int row = 0; row < kRows; row++) Show(row, Name(row, m_nRowState[row]), false);
  // Both start at row 0's committed choice, so the first Execute sees no change to draw.
  m_nPos2 = m_nOldPos2 = m_nRowState[0];
  GameTrace("custom page%s", (int32_t)t.m_bOnlyRead ? " (read only)" : "");
  if ((int32_t)t.m_bOnlyRead != 0) Deactivate(1);
}

void Custom::Execute() {
  const uint32_t pressed = PMenuPressed(PMenuInput());
  // Triangle comes first and returns, so other buttons pressed in the same frame are ignored. A
  // choice still being edited is taken into m_nRowState before WriteConfig reads it.
  if (pressed & kTriangle) {
    if (m_bEdit) {
      Show(m_nPos, Name(m_nPos, m_nPos2), false);
      m_nRowState[m_nPos] = m_nPos2;
    }
    WriteConfig();
    const int32_t *w = pControllerConfig->m_Table;
    GameTrace("custom writes %d %d %d %d %d %d %d %d %d %d %d %d %d %d", (int)w[0], (int)w[1], (int)w[2],
              (int)w[3], (int)w[4], (int)w[5], (int)w[6], (int)w[7], (int)w[8], (int)w[9], (int)w[10], (int)w[11],
              (int)w[12], (int)w[13]);
    RowAct(m_nPos, 1);
    Deactivate(1);
    return;
  }
  // The row cursor stops at the first and last row, while positions within a row wrap around.
  if ((pressed & kUp) && m_nPos > 0) m_nPos--;
  if ((pressed & kDown) && m_nPos < kRows - 1) m_nPos++;
  if (m_bEdit) {
    // Taken after the row move, so the limit belongs to the row now selected.
    const int8_t last = (int8_t)(m_nHalfLen[m_nPos] - 1);
    if (pressed & kLeft) {
      m_nPos2--;
      if (m_nPos2 < 0) m_nPos2 = last;
      if (m_nPos2 == 99) m_nPos2 = 0;
    }
    if (pressed & kRight) {
      m_nPos2++;
      if (m_nPos2 == m_nHalfLen[m_nPos]) m_nPos2 = 0;
      if (m_nPos2 == 101) m_nPos2 = last;
    }
  }
  // Marks a pending toggle: 0 becomes 3 (start editing) and 1 becomes 2 (stop). ChangeText turns
  // these into 1 and 0 before it returns, so each frame starts with 0 or 1.
  if (pressed & kCross) m_bEdit = (int8_t)(3 - m_bEdit);
  // Copies, because ChangeText rewrites current when the row changes. Its snprintf limit of 20
  // must match this size; the longest names have 18 characters.
  char current[20], previous[20];
  std::snprintf(current, sizeof current, "%s", Name(m_nPos, m_nPos2));
  std::snprintf(previous, sizeof previous, "%s", Name(m_nOldPos, m_nOldPos2));
  ChangeText(current, previous, (char)m_nPos, (char)m_nPos2);
  if (m_nPos != m_nOldPos || m_nPos2 != m_nOldPos2 || pressed & kCross)
    GameTrace("custom row %d position %d edit %d: %s", (int)m_nPos, (int)m_nPos2, (int)m_bEdit,
              Name(m_nPos, m_nPos2));
  // Stored after ChangeText, which may have replaced m_nPos2 with the new row's own position.
  m_nOldPos = m_nPos;
  m_nOldPos2 = m_nPos2;
}

void Custom::ChangeText(char *current, char *previous, char, char) {
  // A row change: the row left is committed (checked while editing), the
  // new row shows its committed choice. Done first also when cross toggles
  // the edit mode in the same frame, with the mode before the toggle, so
  // that the row left keeps its own choice.
  const int8_t editing = m_bEdit == 0 || m_bEdit == 1 ? m_bEdit : (int8_t)(m_bEdit == 2 ? 1 : 0);
  if (m_nOldPos != m_nPos) {
    if (editing) {
      ClearReported(Check(m_nOldPos, m_nPos2));
      Show(m_nOldPos, previous, false);
    }
    m_nRowState[m_nOldPos] = m_nOldPos2;
    // m_nPos2 still belongs to the row just left; from here on it must index the new row's list.
    // The text in current was made from the old position, so it is built again.
    m_nPos2 = m_nRowState[m_nPos];
    std::snprintf(current, 20, "%s", Name(m_nPos, m_nPos2));
    if (editing && (m_bEdit == 0 || m_bEdit == 1)) Show(m_nPos, current, true);
    RowAct(m_nOldPos, 1);
    RowAct(m_nPos, 0);
    // Returning here avoids the code below, which would check and commit the new row although the
    // player only ended the edit of the old one.
    if (m_bEdit == 2) {  // the row left was committed and checked: browse on
      m_bEdit = 0;
      return;
    }
  } else if ((m_bEdit == 0 || m_bEdit == 1) && m_nOldPos2 != m_nPos2) {
    // Only the display follows the cursor here; m_nRowState keeps the old choice until cross, a
    // row change or triangle commits.
    Show(m_nPos, current, true);
  }
  if (m_bEdit != 2 && m_bEdit != 3) return;
  m_bEdit = (int8_t)(m_bEdit - 2);
  // Editing starts from the committed choice, shown framed. If the row changed in the same frame,
  // this is already the new row.
  if (m_bEdit == 1) {
    m_nPos2 = m_nRowState[m_nPos];
    Show(m_nPos, Name(m_nPos, m_nPos2), true);
  } else {
    // Editing ends: the frame goes, rows in conflict are cleared, and the position becomes the
    // row's committed choice.
    Show(m_nPos, current, false);
    ClearReported(Check(m_nPos, m_nPos2));
    m_nRowState[m_nPos] = m_nPos2;
  }
}
