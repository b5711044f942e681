// The credits roll.
#include "GAME/dialog/credits.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/core/zuvogame.h"
#include "GAME/player/player.h"
#include "VK/actlib.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkres.h"

// Runs the text through fifteen row slots, each with a particle system of its own, plus one
// break-up buffer with another. OnActivate resolves the bricks and measures the letter meshes;
// Execute then moves the dots, scrolls the rows, opens a row with SetRow, retires one with
// SetDestroyRow and ends in Execute2, which hands the positions to the particles through Place.
// m_nBornFrame and m_nDestroyTime gate these steps, so at most one row forms and one breaks up at
// a time. Restart clears that state.
VK3dScaleSpriteFactory VK3dScaleSpriteFactoryInstance("VK3dScaleSprite", &VK3dSpriteFactoryInstance);
CreditsFactory CreditsFactoryInstance("Credits");

VK_PROP(VK3dScaleSprite, VKPropReal, m_ScaleY)
VK_PROP(Credits, VKPropResourceList, m_LetterSRes)
VK_REGISTER_FIELDS(Credits, QV_CREDITS_FIELDS)
VK_REGISTER_FIELDS(Credits, QV_CREDITS_SYSTEMS)

VK3dScaleSprite::VK3dScaleSprite() { m_ScaleY = 0.0f; }
VK3dScaleSpriteProps::VK3dScaleSpriteProps() { m_ScaleY = 0.0f; }
VKBrickFactory *VK3dScaleSprite::GetBrickFactory() { return &VK3dScaleSpriteFactoryInstance; }
VKBrickFactory *VK3dScaleSprite::Factory() { return &VK3dScaleSpriteFactoryInstance; }

// A height of 0 means unset, so the base class keeps the texture's proportion; another value
// replaces it and w is ignored.
float VK3dScaleSprite::QuadHeight(float w, int32_t texWidth, int32_t texHeight) const {
  return m_ScaleY != 0.0f ? (float)m_ScaleY : VK3dSprite::QuadHeight(w, texWidth, texHeight);
}

Credits::Credits() {
  QV_CREDITS_FIELDS(VK_FIELD_DEFAULT)
  QV_CREDITS_SYSTEMS(VK_FIELD_DEFAULT)
}
CreditsProps::CreditsProps() {
  QV_CREDITS_FIELDS(VK_FIELD_DEFAULT)
  QV_CREDITS_SYSTEMS(VK_FIELD_DEFAULT)
}
VKActFactory *Credits::GetActFactory() { return &CreditsFactoryInstance; }
VKActFactory *Credits::Factory() { return &CreditsFactoryInstance; }

// The index layout must match the order of m_LetterSRes, since SetRow uses the result to index
// m_pLetterMesh and m_pCharWidth: capitals from 0, small letters from 26, brackets 52 and 53,
// digits from 54, then the two tables from 64 and 80. '7' gives 54 + 7 = 61. A space gives -1,
// which SetRow turns into a gap.
int32_t Letter2Int(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return 26 + (c - 'a');
  if (c == '(') return 52;
  if (c == ')') return 53;
  if (c >= '0' && c <= '9') return 54 + (c - '0');
  static const unsigned char accents[16] = {0xE1, 0xC1, 0xE9, 0xC9, 0xF2, 0xD2, 0xF3, 0xD3,
                                            0xF6, 0xD6, 0xF5, 0xD5, 0xFA, 0xDA, 0xFC, 0xDC};
  for (int32_t i = 0; i < 16; i++)
    if (c == accents[i]) return 64 + i;
  static const unsigned char marks[9] = {'!', '.', ',', '\'', '"', '-', 0xFE, 0xED, 0xA9};
  for (int32_t i = 0; i < 9; i++)
    if (c == marks[i]) return 80 + i;
  return -1;
}

namespace {

// The text rows drawn larger: the headings.
constexpr int32_t kHeadings[] = {1, 2, 4, 5, 7, 8, 10, 13, 14, 24, 30, 33, 36, 42, 43, 46, 51, 75, 76, 109};

VKBrick *Look(int32_t id) {
  VKBrick *b = TRBrickOf(id);
  if (!b && id && vkpGame) {
    vkpGame->Create(id);
    b = TRBrickOf(id);
  }
  return b;
}

// Every live particle ends in the next step, without fading.
void EndParticles(QVParticle2000 *sys) {
  if (!sys) return;
  for (QVParticleStruct *p = sys->m_chain; p; p = p->m_next) {
    p->m_state = 1;
    p->m_ad = 0;
  }
  sys->m_fadeoutrate = 1.0f;
}

void Emit(QVParticle2000 *sys, int32_t n) {
  VKMatrix identity;
  identity.MakeIdentity();
  for (int32_t i = 0; sys && i < n; i++) sys->Generate(identity);
}

VKVect Player() { return trZuvo ? trZuvo->GetAbsMatrix().t : VKVect{}; }

bool Paused() { return vkpGame && vkpGame->IsPaused(); }

}  // namespace

// Looks the brick up by id and tests its type on each use, so one deleted meanwhile gives null and
// not a stale pointer; the callers accept null.
QVParticle2000 *Credits::System(int32_t id) const {
  VKBrick *b = TRBrickOf(id);
  return b && b->IsDerivedFrom(QVParticle2000FactoryInstance.m_nType) ? static_cast<QVParticle2000 *>(b) : nullptr;
}

VK3dScaleSprite *Credits::Sprite() const {
  VKBrick *b = TRBrickOf(m_pSprite);
  return b && b->IsDerivedFrom(VK3dScaleSpriteFactoryInstance.m_nType) ? static_cast<VK3dScaleSprite *>(b) : nullptr;
}

void Credits::OnActivate() {
  VKBrick *model = Look(m_ModelID), *sprite = Look(m_SpriteID), *start = Look(m_StartID), *end = Look(m_EndID);
  m_pModel = model ? model->GetID() : 0;
  m_pSprite = sprite && sprite->IsDerivedFrom(VK3dScaleSpriteFactoryInstance.m_nType) ? sprite->GetID() : 0;
  m_vStartPos = start ? start->GetAbsMatrix().t : VKVect{};
  m_vEndPos = end ? end->GetAbsMatrix().t : VKVect{};
  const int32_t ids[kSlots] = {m_QVP0ID, m_QVP1ID, m_QVP2ID,  m_QVP3ID,  m_QVP4ID,  m_QVP5ID,  m_QVP6ID, m_QVP7ID,
                               m_QVP8ID, m_QVP9ID, m_QVP10ID, m_QVP11ID, m_QVP12ID, m_QVP13ID, m_QVP14ID};
  for (int32_t i = 0; i < kSlots; i++) {
    VKBrick *b = Look(ids[i]);
    m_pQVP[i] = b ? b->GetID() : 0;
    if (QVParticle2000 *sys = System(m_pQVP[i])) {
      sys->m_duration = 0;
      EndParticles(sys);
      sys->m_state = 1;
      sys->m_durationad = 0;
    }
  }
  VKBrick *kill = Look(m_QVPKillID);
  m_pQVPKill = kill ? kill->GetID() : 0;
  if (QVParticle2000 *sys = System(m_pQVPKill)) {
    Emit(sys, 1);
    sys->m_fadeoutrate = 1.0f;
  }
  m_pLetterMesh.clear();
  m_pCharWidth.clear();
  for (int32_t i = 0; i < m_LetterSRes.m_nCount; i++) {
    // A letter without a mesh still gets an entry, with width 25, so that later indices do not
    // shift. Vertices from x -30 to 40 give 70 + 25 = 95.
    VKMesh *mesh = VKMeshOf(m_LetterSRes.m_pArray[i].GetRes());
    float lo = 0.0f, hi = 0.0f;
    for (int32_t v = 0; mesh && v < mesh->m_nNumVert; v++) {
      const float x = mesh->m_pVertPos[v].x;
      lo = v == 0 || x < lo ? x : lo;
      hi = v == 0 || x > hi ? x : hi;
    }
    m_pLetterMesh.push_back(mesh);
    m_pCharWidth.push_back(hi - lo + 25.0f);
  }
  for (int32_t s = 0; s < kSlots; s++) {
    FreeSlot(s);
    m_nRowInUse[s] = 0;
    m_vRowPos[s] = m_vStartPos;
  }
  m_nBorning = -1;
  // Execute counts this down before testing it, so the first call returns and the second one runs.
  m_bFirst = 2;
  m_nTxtNum = 0;
  m_nNumVisRows = m_nBornFrame = m_nDelay = m_nDestroyNum = m_nDestroyTime = 0;
  m_vRowTrfPos.clear();
  m_vRowTrfPos2.clear();
  m_rRowTrfScl2.clear();
  for (int32_t r = 0; r < kRows; r++) {
    m_RowColor[r] = VKColorRGB{128, 128, 128, 128};
    m_RowScale[r] = 1.0f;
    m_NextRowDeep[r] = 0.0f;
  }
  for (int32_t r : kHeadings) m_RowScale[r] = 1.25f;
  m_bRestarted = 0;
}

void Credits::FreeSlot(int32_t s) {
  m_vRowSprPos[s].clear();
  m_vRowSprPosOrig[s].clear();
  m_rRowSprScl[s].clear();
  m_nRowSprNum[s] = 0;
  m_nRowChrNum[s] = 0;
}

void Credits::Execute() {
  const VKVect player = Player();
  // The distance ignores height. Beyond 50 units the whole roll stands still, births and break-ups
  // included, and goes on from there when the player returns.
  const float dx = player.x - m_vStartPos.x, dz = player.z - m_vStartPos.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  if (m_bFirst > 0) m_bFirst--;
  if (!trZuvo || d > 50.0f || m_bFirst != 0) return;
  float f = 1.0f;
  if (trZuvoAct) {
    const VKVect v = TRPlayerSpeed();
    // Twice the player's speed, held between 1 and 2: a speed of 0.7 pushes with 1.4, a resting
    // player still with 1.
    f = 2.0f * std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    f = f < 1.0f ? 1.0f : (f > 2.0f ? 2.0f : f);
  }
  for (int32_t s = 0; s < kSlots; s++) {
    // A slot retired in the last frame becomes free only now, so SetRow cannot reuse it in the
    // frame in which its old particles are told to end.
    if (m_nRowInUse[s] == 2) m_nRowInUse[s] = 0;
    if (m_nRowInUse[s] != 1) continue;
    std::vector<VKVect> &pos = m_vRowSprPos[s];
    const std::vector<VKVect> &home = m_vRowSprPosOrig[s];
    for (size_t i = 0; i < pos.size(); i++) {
      VKVect &p = pos[i];
      // 5% of the way home per frame: a dot 1 unit off is 0.95 off after one frame and about 0.90
      // after two.
      p.x = 0.95f * p.x + 0.05f * home[i].x;
      p.y = 0.95f * p.y + 0.05f * home[i].y;
      p.z = 0.95f * p.z + 0.05f * home[i].z;
      const VKVect away{p.x + m_vRowPos[s].x - player.x, p.y + m_vRowPos[s].y - player.y,
                        p.z + m_vRowPos[s].z - player.z, 0.0f};
      const float d2 = away.x * away.x + away.y * away.y + away.z * away.z;
      // The push reaches about 2.24 units, the root of 5; a dot exactly at the player is left out
      // because the next line divides by d2.
      if (d2 >= 5.0f || d2 <= 0.0f) continue;
      // The push has length f / (25 * d2), as the second division normalises away: with f = 1 it
      // is 0.04 at distance 1 and 0.01 at distance 2.
      const float k = f / (25.0f * d2) / std::sqrt(d2);
      p.x += away.x * k + QVOneSided(0.05f);
      p.y += away.y * k + QVOneSided(0.05f);
      p.z += away.z * k + QVOneSided(0.05f);
    }
  }
  for (int32_t s = 0; s < kSlots; s++)
    if (m_nRowInUse[s] == 1) m_vRowPos[s].y += m_rScrollSpeed;
  // Comes after the scroll, so a new row is not moved in its first frame. With all slots taken
  // m_nBornFrame stays 0 and SetRow tries again in the next frame.
  if (m_nBornFrame == 0) SetRow();
  if (m_nDestroyTime == 0) SetDestroyRow();
  DestroyRow();
  Execute2();
}

void Credits::SetRow() {
  int32_t slot = 0;
  while (slot < kSlots && m_nRowInUse[slot] != 0) slot++;
  if (slot == kSlots) return;
  const int32_t row = m_nTxtNum;
  const unsigned char *text = reinterpret_cast<const unsigned char *>(CreditLetterTXT[row]);
  VKMatrix o;
  o.MakeIdentity();
  if (VKBrick *start = TRBrickOf(m_StartID)) {
    const VKVect &z = start->GetAbsMatrix().vz;
    o.YRot(atan2f(-z.x, z.z));
  }
  o.XRot(VK_PI_LOW / 2.0f);
  o.Scale(0.01f);
  const int32_t letters = (int32_t)m_pLetterMesh.size();
  float width = 0.0f;
  int32_t dots = 0, chars = 0;
  // A measuring pass: dots must equal the number of positions the second loop pushes, because it
  // also sets how many particles are emitted and how long m_vRowTrfPos becomes.
  for (const unsigned char *c = text; *c; c++, chars++) {
    const int32_t k = Letter2Int(*c);
    if (k < 0 || k >= letters) continue;
    width += m_pCharWidth[k];
    if (m_pLetterMesh[k]) dots += m_pLetterMesh[k]->m_nNumVert;
  }
  FreeSlot(slot);
  m_nRowSprNum[slot] = dots;
  m_nRowChrNum[slot] = chars;
  const float scale = m_RowScale[row];
  float x = -width / 2.0f;
  for (const unsigned char *c = text; *c; c++) {
    const int32_t k = Letter2Int(*c);
    if (k < 0) {
      x += 60.0f;
      continue;
    }
    if (k >= letters) continue;
    for (int32_t v = 0; m_pLetterMesh[k] && v < m_pLetterMesh[k]->m_nNumVert; v++) {
      VKVect p = m_pLetterMesh[k]->m_pVertPos[v], home;
      p.x += x;
      o.Trf3x3(p, home);
      home = home * scale;
      home.w = 0.0f;
      m_vRowSprPosOrig[slot].push_back(home);
      m_vRowSprPos[slot].push_back(home);
      m_rRowSprScl[slot].push_back(2.5f + QVOneSided(2.5f));
    }
    x += m_pCharWidth[k];
  }
  m_nBorning = slot;
  m_nRowInUse[slot] = 1;
  if (QVParticle2000 *sys = System(m_pQVP[slot])) {
    sys->Activate();
    if (dots == 0 || row == 0)
      sys->SetFlag(VKF_HIDDEN);
    else
      sys->ClrFlag(VKF_HIDDEN);
    Emit(sys, dots);
  }
  // Row 142 is followed by row 1, so the hidden row 0 leads in just once after an activation or a
  // restart.
  m_nTxtNum = m_nTxtNum >= kRows - 1 ? 1 : m_nTxtNum + 1;
  m_vRowTrfPos.clear();
  const float half = width / 2.0f;
  for (int32_t i = 0; i < dots; i++) {
    VKVect p{};
    // The cloud is relative to the row position and shifted towards one end: a width of 400 moves
    // it by -2, as letter units shrink by 0.01.
    p.x = 0.75f + QVOneSided(1.5f) - half * 0.01f;
    p.y = -0.25f + QVOneSided(0.5f);
    p.z = 0.25f + QVOneSided(1.0f);
    m_vRowTrfPos.push_back(p);
  }
  m_nBornFrame = 1;
  m_vRowPos[slot] = m_vStartPos;
  m_vRowPos[slot].y -= m_NextRowDeep[row];
  TRTrace("credits line slot %d row %d dots %d", (int)slot, (int)row, (int)dots);
}

void Credits::SetDestroyRow() {
  int32_t slot = 0;
  while (slot < kSlots && !(m_nRowInUse[slot] == 1 && m_vRowPos[slot].y >= m_vEndPos.y)) slot++;
  if (slot == kSlots) return;
  m_nDestroyNum = m_nRowSprNum[slot];
  m_nDestroyTime = kBirth;
  // Stored in world coordinates, because the slot and its row position are given up below and the
  // kill system is placed at the origin.
  m_vRowTrfPos2.clear();
  for (const VKVect &p : m_vRowSprPos[slot])
    m_vRowTrfPos2.push_back(VKVect{p.x + m_vRowPos[slot].x, p.y + m_vRowPos[slot].y, p.z + m_vRowPos[slot].z, 0.0f});
  m_rRowTrfScl2 = m_rRowSprScl[slot];
  m_nRowInUse[slot] = 2;
  FreeSlot(slot);
  EndParticles(System(m_pQVP[slot]));
  if (QVParticle2000 *kill = System(m_pQVPKill)) {
    kill->Activate();
    kill->m_fadeinrate = 1.0f;
    kill->m_fadeoutrate = 0.1f;
    Emit(kill, m_nDestroyNum);
  }
  TRTrace("credits retire slot %d dots %d", (int)slot, (int)m_nDestroyNum);
}

void Credits::DestroyRow() {
  if (m_nDestroyTime == 0) return;
  for (VKVect &p : m_vRowTrfPos2) {
    p.x += QVCentred(0.05f);
    p.y += QVCentred(0.05f) + 2.5f * m_rScrollSpeed;
  }
  if (--m_nDestroyTime == 0) {
    m_vRowTrfPos2.clear();
    m_rRowTrfScl2.clear();
    if (QVParticle2000 *kill = System(m_pQVPKill)) kill->m_fadeoutrate = 1.0f;
  }
}

void Credits::Place(QVParticle2000 *sys, const VKVect &at, const std::vector<VKVect> &dots,
                    std::vector<float> &phases) {
  if (sys) {
    sys->mtx.m_Value.t.x = at.x;
    sys->mtx.m_Value.t.y = at.y;
    sys->mtx.m_Value.t.z = at.z;
    sys->InvalidatePos(0);
    size_t i = 0;
    // Particle i takes dot i in chain order; the shorter of the two lists ends the walk, so a
    // shortfall of particles merely leaves dots undrawn.
    for (QVParticleStruct *p = sys->m_chain; p && i < dots.size(); p = p->m_next, i++) {
      p->m_vp = dots[i];
      p->m_vp.w = 0.0f;
    }
  }
  VK3dScaleSprite *sprite = Sprite();
  if (Paused()) return;
  for (float &phase : phases) {
    phase += m_ScaleSpeed;
    // s climbs from 2.5 to 7.5 and falls back as phase goes from 2.5 to 12.5, then phase drops by
    // 10. Width and height add up to 10 * m_Size: phase 9 gives s = 6, so 6 wide and 4 high, times
    // m_Size.
    if (phase > 12.5f) phase -= 10.0f;
    const float s = phase > 7.5f ? 15.0f - phase : phase;
    if (sprite) {
      sprite->m_Scale = s * m_Size;
      sprite->m_ScaleY = (10.0f - s) * m_Size;
    }
  }
}

void Credits::Execute2() {
  // The birth ends the frame after its 49th step (so lines come every 50
  // frames), or when its slot went.
  if (m_nBornFrame >= kBirth || (m_nBorning >= 0 && m_nRowInUse[m_nBorning] != 1)) {
    m_nBornFrame = 0;
    m_nBorning = -1;
    m_vRowTrfPos.clear();
  } else if (m_nBornFrame >= 1 && !Paused()) {
    const std::vector<VKVect> *target = m_nBorning >= 0 ? &m_vRowSprPos[m_nBorning] : nullptr;
    for (size_t i = 0; target && i < m_vRowTrfPos.size() && i < target->size(); i++) {
      VKVect &b = m_vRowTrfPos[i];
      const VKVect &p = (*target)[i];
      // 15% nearer each frame; after 49 steps about 0.035% of the first distance is left, so the
      // switch to m_vRowSprPos hardly shows. The target itself moves when the player scatters the
      // row.
      b.x = 0.85f * b.x + 0.15f * p.x;
      b.y = 0.85f * b.y + 0.15f * p.y;
      b.z = 0.85f * b.z + 0.15f * p.z;
    }
    m_nBornFrame++;
  }
  VK3dScaleSprite *sprite = Sprite();
  if (sprite) sprite->m_SpriteAlpha = 1.0f;
  for (int32_t s = 0; s < kSlots; s++) {
    if (m_nRowInUse[s] != 1) continue;
    const bool born = s == m_nBorning;
    if (born && m_vRowPos[s].y < m_vStartPos.y) continue;
    Place(System(m_pQVP[s]), m_vRowPos[s], born ? m_vRowTrfPos : m_vRowSprPos[s], m_rRowSprScl[s]);
  }
  if (sprite) sprite->m_SpriteAlpha = (float)m_nDestroyTime / (float)kBirth;
  if (m_nDestroyTime != 0) Place(System(m_pQVPKill), VKVect{}, m_vRowTrfPos2, m_rRowTrfScl2);
}

void Credits::Restart() {
  for (int32_t s = 0; s < kSlots; s++) {
    if (m_nRowInUse[s] == 1) {
      FreeSlot(s);
      EndParticles(System(m_pQVP[s]));
      m_vRowPos[s] = m_vStartPos;
    }
    m_nRowInUse[s] = 0;
  }
  m_nNumVisRows = m_nBornFrame = m_nDelay = m_nDestroyNum = 0;
  m_nTxtNum = 0;
  m_nBorning = -1;
  m_nDestroyTime = 0;
  m_vRowTrfPos.clear();
  m_vRowTrfPos2.clear();
  // The line systems are only flagged here; their ids stay, and Look in OnActivate can create the
  // bricks again.
  for (int32_t s = 0; s < kSlots; s++)
    if (QVParticle2000 *sys = System(m_pQVP[s])) sys->SetFlag(VKF_DELETE);
}

void Credits::OnDeactivate() {
  Restart();
  m_pLetterMesh.clear();
  m_pCharWidth.clear();
}
