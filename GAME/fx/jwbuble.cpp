// The bubble column act.
#include "GAME/fx/jwbuble.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/envirfx.h"
#include "GAME/core/trutil.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

// Runs a fixed array of bubbles from activation to deactivation. OnActivate copies the template
// values into the act, allocates the array and gives each bubble a size and a starting place.
// OnRender then does the work of each drawn frame: it cuts the height at the water, tests the
// player's head against each bubble, restarts or retires bubbles, moves them and draws them
// through one shared sprite. Bubble positions are relative to offset, so the head is brought into
// that frame before it is compared.
JWBubleFactory JWBubleFactoryInstance("JWBuble");
VK_PROP(JWBuble, VKPropID, Sprite)
VK_REGISTER_TEMPLATE_FIELDS(JWBuble, JW_BUBLE_FIELDS)

JWBuble::JWBuble() = default;

JWBubleProps::JWBubleProps() {
  JW_BUBLE_FIELDS(VK_FIELD_DEFAULT)
}

JWBuble::~JWBuble() {
  delete[] bub0;
  bub0 = bub = nullptr;
}

VKActFactory *JWBuble::GetActFactory() { return &JWBubleFactoryInstance; }
VKActFactory *JWBuble::Factory() { return &JWBubleFactoryInstance; }

namespace {

// The generator's 15-bit value, one step.
int32_t Draw() { return VKNextRandom(); }

}  // namespace

// The template, or the defaults for an act made without one.
const JWBubleProps &JWBuble::Props() const {
  static const JWBubleProps defaults;
  return GP ? *GP : defaults;
}

// The draw gives 0 to 31, which 0.032258 maps to 0 to 1; with sizernd 0.8 the factor lies between
// 0.2 and 1.
float JWBuble::Scale() { return 1.0f - (float)(Draw() & 31) * 0.032258f * sizernd; }

void JWBuble::Spread(VKVect &pos) {
  pos.x = ((float)(Draw() & 2047) / 1024.0f - 1.0f) * maxbias;
  pos.z = ((float)(Draw() & 2047) / 1024.0f - 1.0f) * maxbias;
}

void JWBuble::Wasser() {
  float level = 0.0f;
  // With the foot at 5, Height 10 and water at 12, height becomes 7. Without a cut height is left
  // as it was, so OnActivate must set it before calling this.
  if (TREnvirDef::GetWaterLevel(offset, level) && level < offset.y + (float)Props().Height)
    height = level - offset.y;
}

void JWBuble::OnActivate() {
  VKActProps *t = GetProps();
  // A missing template or one of another class leaves GP null, and Props() then supplies the
  // defaults.
  GP = dynamic_cast<JWBubleProps *>(t);
  const JWBubleProps &P = Props();
  VKBase *s = VKBase::GetObj(Sprite);
  spr = s && s->IsDerivedFrom(VK3dSpriteFactoryInstance.m_nType) ? static_cast<VK3dSprite *>(s) : nullptr;
  br = GetOwner();
  if (br) offset = br->GetAbsMatrix().t;
  piece = P.Piece > 0 ? TRBoundCount(this, "Piece", P.Piece) : 0;
  height = P.Height;
  oriscale = spr ? (float)spr->m_Scale : 1.0f;
  vspeed = P.VertSpeed;
  vspeedrnd = P.VertSpeedRnd;
  hspeed = P.HorSpeed;
  hspeedlim = P.HorSpeedLimit;
  maxbias = P.MaxBias;
  sizernd = P.SizeRnd;
  type = P.Type;
  afreq = P.Freq_1;
  freqtar = 1;
  delete[] bub0;
  bub0 = piece ? new BUBLE[piece] : nullptr;
  Wasser();
  const int32_t mode = P.InitTogether;
  for (int32_t i = 0; i < piece; i++) {
    BUBLE &b = bub0[i];
    b.scale = Scale();
    b.state = 1;
    // Spreads the bubbles from the foot to just under the top (255 * 0.0039 = 0.99), so none
    // restarts at once.
    b.pos.y = (float)(Draw() & 255) * 0.0039f * height;
    if (mode == 1 || mode == 2) b.pos.y = 0.0f;
    if (mode == 3) Spread(b.pos);
  }
  oncenum = piece;
  if (spr && P.patch1 == 0) spr->m_ExtRenderSetting = (int32_t)spr->m_ExtRenderSetting | VKERS_NOZSORT;
}

void JWBuble::OnDeactivate() {
  delete[] bub0;
  bub0 = bub = nullptr;
  // OnRender overwrites the sprite's scale for each bubble, so the value saved at activation is
  // put back.
  if (spr) spr->m_Scale = oriscale;
}

void JWBuble::Effect() {
  TRActor *player = TRPlayerActor();
  if (!player || !trZuvoAct) return;
  const float e = Props().Energy;
  if (type == 1)
    TRPlayerAirIncrease(player, e, 1);
  else if (e > 0.0f)
    TRPlayerCure(player, e);
  else
    TRPlayerHurt(player, -e, 0);
}

void JWBuble::OnRender() {
  if (!bub0) return;
  const JWBubleProps &P = Props();
  Wasser();
  if (P.InitTogether != 2) {
    // The wait sweeps up and down, normally two steps a frame, and may overshoot its bounds:
    // Freq_1 2 and Freq_2 6 give 4, 6, 7, 5, 3, 1, 3.
    afreq += freqtar;
    if (afreq > P.Freq_2) {
      freqtar = -1;
    } else {
      afreq += freqtar;
      if (afreq < P.Freq_1) freqtar = 1;
    }
    // afreq becomes a bubble's state, where 0 would mean ended.
    if (afreq < 1) afreq = 1;
  }
  // The player's head (bone 14 of its skeleton) relative to the foot.
  bool inColumn = false;
  VKVect h;
  if (type != 0 && trZuvo) {
    VKSkeletonModel *skel = TRPlayerActor() ? TRPlayerSkeleton() : nullptr;
    VKBone *bone = skel ? skel->GetBone(14) : nullptr;
    if (bone) {
      VKVect head;
      trZuvo->GetAbsMatrix().Trf(bone->m_mGlobal.t, head);
      h = head - offset;
      inColumn = 0.0f < h.y && h.y < height && -maxbias < h.x && h.x < maxbias && -maxbias < h.z && h.z < maxbias;
    }
  }
  const float sense = P.SenseDistance;
  VKMatrix M;
  M.MakeIdentity();
  const bool paused = vkpGame && (vkpGame->m_nFlags & VKGAME_PAUSED);
  for (int32_t i = 0; i < piece; i++) {
    BUBLE &b = bub0[i];
    bool restart = false;
    if (inColumn && h.x - sense < b.pos.x && b.pos.x < h.x + sense && h.y - sense < b.pos.y &&
        b.pos.y < h.y + sense && h.z - sense < b.pos.z && b.pos.z < h.z + sense) {
      Effect();
      restart = true;
    } else if (b.pos.y > height) {
      restart = true;
    }
    if (restart) {
      if (P.InitTogether == 2 && b.state != 0) {
        b.state = 0;
        if (--oncenum == 0) {
          Deactivate(1);
          // The loop must not go on, because OnDeactivate frees the array it walks.
          return;
        }
      } else {
        // Waiting at the foot (or across it) for afreq drawn frames.
        b.state = afreq;
        b.pos = VKVect{};
        if (P.InitTogether == 3) Spread(b.pos);
        b.speed = VKVect{};
        b.scale = Scale();
      }
    }
    if (b.state == 1) {
      if (!paused) {
        // Larger bubbles rise faster: with the default speeds, scale 1 gives 0.15 to 0.2 a frame
        // and scale 0.2 gives 0.07 to 0.12.
        b.speed.y = (1.0f - (float)(Draw() & 31) * 0.032258f * vspeedrnd + b.scale) * vspeed;
        b.speed.x += (0.5f - (float)(Draw() & 31) * 0.032258f) * hspeed;
        b.speed.z += (0.5f - (float)(Draw() & 31) * 0.032258f) * hspeed;
        b.speed.x = b.speed.x > hspeedlim ? hspeedlim : (b.speed.x < -hspeedlim ? -hspeedlim : b.speed.x);
        b.speed.z = b.speed.z > hspeedlim ? hspeedlim : (b.speed.z < -hspeedlim ? -hspeedlim : b.speed.z);
        b.pos += b.speed;
        b.pos.x = b.pos.x > maxbias ? maxbias : (b.pos.x < -maxbias ? -maxbias : b.pos.x);
        b.pos.z = b.pos.z > maxbias ? maxbias : (b.pos.z < -maxbias ? -maxbias : b.pos.z);
      }
      M.t = offset + b.pos;
      M.t.w = 1.0f;
      if (spr) {
        spr->m_Scale = b.scale * oriscale;
        spr->Render(M);
      }
    } else if (b.state >= 2) {
      // A wait of 3 drops to 2 in the restart frame and to 1 in the next; the bubble rises in the
      // one after.
      b.state--;
    }
  }
}
