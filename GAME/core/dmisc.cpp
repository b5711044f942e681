// The debug text sprite and the small acts of its family.
#include "GAME/core/dmisc.h"

#include <cstdio>
#include <cstring>

#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vksound.h"

// Debug texts collect in one global table, str, of which the first linenum records are filled. The
// text and number methods all end in ShowAsc, which stores a text with its position and colour,
// and Render replays the records through the base text sprite and empties the table. Table and
// count are shared by every sprite, so texts must be queued again for each frame they should show.
// JQBrickWatchAct writes into the same queue through debugptr, while JQRotAct and JQMusicFadeOut
// work apart from it, on a brick's local matrix and on the sound system.
debugstr str[VKShowSprite::kQueue];
int linenum = 0;
VKShowSprite *debugptr = nullptr;
VKShowSpriteProps *debugpropsptr = nullptr;

// --- registration ------------------------------------------------------------------------

VKBuiltinBrickFactory<VKShowSprite, VKShowSpriteProps> VKShowSpriteFactoryInstance("VKShowSprite",
                                                                                   &VKTextSpriteFactoryInstance);
JQRotActFactory JQRotActFactoryInstance("JQRotAct", VKBrick::Factory);
JQBrickWatchActFactory JQBrickWatchActFactoryInstance("JQBrickWatchAct", VKBrick::Factory);
JQMusicFadeOutFactory JQMusicFadeOutFactoryInstance("JQMusicFadeOut", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQRotAct, JQ_ROT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQBrickWatchAct, JQ_BRICKWATCH_FIELDS)

VKBrickFactory *VKShowSprite::GetBrickFactory() { return &VKShowSpriteFactoryInstance; }
VKBrickFactory *VKShowSprite::Factory() { return &VKShowSpriteFactoryInstance; }
VKActFactory *JQRotAct::GetActFactory() { return &JQRotActFactoryInstance; }
VKActFactory *JQBrickWatchAct::GetActFactory() { return &JQBrickWatchActFactoryInstance; }
VKActFactory *JQMusicFadeOut::GetActFactory() { return &JQMusicFadeOutFactoryInstance; }

// The arguments of a call are still evaluated, so one with a side effect keeps it.
void EmptyPrintf(const char *, ...) {}

// --- the debug sprite ---------------------------------------------------------------------

VKShowSpriteProps::VKShowSpriteProps() { debugpropsptr = this; }

// A template made later has taken the pointer over and must stay reachable, so the pointer is
// cleared only while it still names this one.
VKShowSpriteProps::~VKShowSpriteProps() {
  if (debugpropsptr == this) debugpropsptr = nullptr;
}

// While a debug sprite exists, a further sprite leaves the queue alone and keeps its own text
// colour at 0, 0, 0. The colour is read from the template made last, which need not be this
// sprite's own.
VKShowSprite::VKShowSprite() {
  if (debugptr) return;
  debugptr = this;
  linenum = 0;
  m_r = debugpropsptr ? (int32_t)debugpropsptr->m_ColR : 255;
  m_g = debugpropsptr ? (int32_t)debugpropsptr->m_ColG : 255;
  m_b = debugpropsptr ? (int32_t)debugpropsptr->m_ColB : 255;
}

VKShowSprite::~VKShowSprite() {
  linenum = 0;
  debugptr = nullptr;
}

// The colour is copied into the record, so a later ShowSetColor changes only texts queued after
// it. A null text is queued as an empty one and still uses up a record.
void VKShowSprite::ShowAsc(int x, int y, const char *text) {
  if (linenum >= kQueue) return;
  debugstr &d = str[linenum++];
  d.x = x;
  d.y = y;
  d.r = (int8_t)(uint8_t)m_r;
  d.g = (int8_t)(uint8_t)m_g;
  d.b = (int8_t)(uint8_t)m_b;
  // Longer texts are cut to what a record holds.
  size_t n = text ? std::strlen(text) : 0;
  // One byte is kept for the terminator: a text of 70 characters keeps its first 59, and the zero
  // goes to index 59.
  if (n > sizeof d.szoveg - 1) n = sizeof d.szoveg - 1;
  if (n) std::memcpy(d.szoveg, text, n);
  d.szoveg[n] = 0;
}

// The longest result, "-2147483648", takes 12 bytes with its terminator.
void VKShowSprite::ShowDec(int x, int y, int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  ShowAsc(x, y, text);
}

void VKShowSprite::ShowNum(int x, int y, int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", (unsigned)n);
  ShowAsc(x, y, text);
}

// Even the largest float prints 39 digits before the point, so 64 bytes hold any value.
void VKShowSprite::ShowReal(int x, int y, float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", (double)v);
  ShowAsc(x, y, text);
}

// Digits are filled in from the right, text[7] taking the lowest four bits, so 0x1A becomes
// "0000001A". The colour is the debug sprite's, not that of the sprite called.
void VKShowSprite::ShowHex(int x, int y, int n) {
  if (!debugptr) return;
  char text[9];
  for (int i = 7; i >= 0; i--) {
    int digit = (int)(((uint32_t)n >> (4 * (7 - i))) & 0xF);
    text[i] = (char)(digit < 10 ? '0' + digit : 'A' + digit - 10);
  }
  text[8] = 0;
  debugptr->ShowAsc(x, y, text);
}

void VKShowSprite::ShowSetColor(int r, int g, int b) {
  m_r = r;
  m_g = g;
  m_b = b;
}

void VKShowSprite::Render(VKMatrix &m) {
  // The test also keeps linenum - 1 from indexing before the table when nothing is queued.
  if (linenum > 0)
    GameTrace("debug sprite %d draws %d texts, the last \"%s\" at %d %d", (int)m_nID, linenum,
              str[linenum - 1].szoveg, (int)str[linenum - 1].x, (int)str[linenum - 1].y);
  for (int i = 0; i < linenum; i++) {
    const debugstr &d = str[i];
    m_PosX = d.x;
    m_PosY = d.y;
    m_ColR = d.r;
    m_ColG = d.g;
    m_ColB = d.b;
    m_szText.Set(d.szoveg);
    VKTextSprite::Render(m);
  }
  m_szText.Set(nullptr);
  linenum = 0;
}

// --- JQRotAct ----------------------------------------------------------------------------------

void JQRotAct::OnActivate() {
  // An id that finds no object, or one that is not a brick, falls back to the owner.
  const JQRotActProps &t = VKTemplateOf<JQRotActProps>(this, JQRotActFactoryInstance);
  VKBase *target = VKBase::GetObj(t.m_rotaid);
  VKBrick *brick = target && target->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(target) : GetOwner();
  m_rotap = VKHandleOf(brick);
  if (brick) m_mtxback = brick->mtx.m_Value;
}

void JQRotAct::Execute() {
  auto *brick = static_cast<VKBrick *>(VKHandleGet(m_rotap));
  if (!brick || brick->GetMainType() != VK_MAINTYPE_BRICK) return;
  const JQRotActProps &t = VKTemplateOf<JQRotActProps>(this, JQRotActFactoryInstance);
  VKMatrix &m = brick->mtx.m_Value;
  // Starting from the saved axes each frame keeps rounding errors from building up in the matrix:
  // with a step of 0.1 the third frame turns them by 0.3. The order Y, X, Z matters, since turns
  // about different axes do not commute.
  m.vx = m_mtxback.vx;
  m.vy = m_mtxback.vy;
  m.vz = m_mtxback.vz;
  if (t.m_ry != 0.0f) {
    m_yang += t.m_ry;
    m.YRot(m_yang);
  }
  if (t.m_rx != 0.0f) {
    m_xang += t.m_rx;
    m.XRot(m_xang);
  }
  if (t.m_rz != 0.0f) {
    m_zang += t.m_rz;
    m.ZRot(m_zang);
  }
  brick->InvalidatePos(0);
}

// --- JQBrickWatchAct ---------------------------------------------------------------------------

void JQBrickWatchAct::Execute() {
  if (!debugptr) return;
  const JQBrickWatchActProps &t = VKTemplateOf<JQBrickWatchActProps>(this, JQBrickWatchActFactoryInstance);
  VKBrick *brick = GetOwner();
  // Unlike JQRotAct, a non-zero id that names no brick shows nothing instead of falling back to
  // the owner.
  if (t.m_brickid != 0) {
    VKBase *o = VKBase::GetObj(t.m_brickid);
    brick = o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
  }
  if (!brick) return;
  const VKVect &p = brick->GetAbsMatrix().t;
  char text[64];
  // The width of 7 lines the numbers up: 12.5 is printed as "X   12.50".
  std::snprintf(text, sizeof text, "X %7.2f", (double)p.x);
  debugptr->ShowAsc(t.m_sx, t.m_sy, text);
  std::snprintf(text, sizeof text, "Y %7.2f", (double)p.y);
  debugptr->ShowAsc(t.m_sx, t.m_sy + 16, text);
  std::snprintf(text, sizeof text, "Z %7.2f", (double)p.z);
  debugptr->ShowAsc(t.m_sx, t.m_sy + 32, text);
}

// --- JQMusicFadeOut ------------------------------------------------------------------------------

void JQMusicFadeOut::OnActivate() {
  if (vkSoundSystem) vkSoundSystem->FadeOutMusic(0);
}

// Waits while the fade started in OnActivate is running, then stops the music and ends the act.
// Without a sound system the act ends at its first Execute.
void JQMusicFadeOut::Execute() {
  if (vkSoundSystem && vkSoundSystem->IsMusicFading() == 1) return;
  if (vkSoundSystem) vkSoundSystem->StopMusic();
  Deactivate(1);
}
