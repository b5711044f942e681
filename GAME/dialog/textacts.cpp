// Text board acts, the camera keeper and the debug utilities.
#include "GAME/dialog/textacts.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "GAME/core/dmisc.h"
#include "GAME/dialog/textmodel.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkrender.h"
#include "VK/vktex.h"

static VKBrickFactory *CameraOwner() { return &VKCameraFactoryInstance; }
JQSaveMySoulFactory JQSaveMySoulFactoryInstance("JQSaveMySoul", CameraOwner);
JQSOSFactory JQSOSFactoryInstance("JQSOS", VKBrick::Factory);

static VKBrickFactory *BoardOwner() { return &JQTextModelFactoryInstance; }
JQChangeTextFactory JQChangeTextFactoryInstance("JQChangeText", BoardOwner);
JQCounterTextFactory JQCounterTextFactoryInstance("JQCounterText", BoardOwner);

VK_REGISTER_TEMPLATE_FIELDS(JQChangeText, JQ_LANGUAGE_TEXT_FIELDS)
// The counter's fields are integers; their descriptors name the text kind,
// and the loader reads each field through its own kind.
VK_PROP_TEMPLATE(JQCounterText, VKPropText, add)
VK_PROP_TEMPLATE(JQCounterText, VKPropText, min)
VK_PROP_TEMPLATE(JQCounterText, VKPropText, max)

VK_PROP_TEMPLATE(JQSaveMySoul, VKPropID, savedbrickid)

namespace {

VKCamera *CurrentCamera() { return vkpGame ? vkpGame->GetActiveCamera() : nullptr; }

// tan(fov/2) of a camera; 0 without one.
float HalfTan(VKCamera *cam) { return cam ? std::tan((float)cam->m_nFOV * 0.5f) : 0.0f; }

// The brick of a handle, any brick class.
VKBrick *BrickOf(VKHandle h) { return VKHandleGetAs<VKBrick>(h, VKBrickFactoryInstance.m_nType); }

// Sets the brick's distance in front of its camera for the camera's field of
// view; nothing when the view has no width.
void PlaceAt(VKBrick *brick, float basecoeff, VKCamera *cam) {
  // basecoeff is tan(fov/2) times distance, so dividing by the present tangent keeps the apparent
  // size. With basecoeff 5, a tangent of 0.5 gives z = 10, and zooming in to 0.25 gives z = 20.
  // The zero test also guards the division.
  float t = HalfTan(cam);
  if (!brick || t == 0.0f) return;
  VKMatrix m;
  brick->GetRelMatrix(m);
  m.t.z = basecoeff / t;
  brick->SetRelMatrix(m);
  brick->InvalidatePos(0);
}

// A run-time act of a class, with an id of its own.
template <class Act>
Act *MakeAct(VKActFactory &factory) {
  VKAct *a = vkObjWizard.CreateAct(factory.m_nType);
  if (!a) return nullptr;
  a->AddToList(VKBase::m_nStaticObjNum);
  // The cast is unchecked: the factory passed in must be the one that makes Act.
  return static_cast<Act *>(a);
}

}  // namespace

// --- text acts ------------------------------------------------------------------

namespace {

int Language() { return vkpGame ? vkpGame->m_Language : 0; }

// The act's owner as a text board, or null for an owner of another class. The test for a type of 0
// comes first, so the cast rests on a real class match.
JQTextModel *BoardOf(VKAct *act) {
  VKBrick *owner = act->GetOwner();
  return owner && JQTextModelFactoryInstance.m_nType && owner->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)
             ? static_cast<JQTextModel *>(owner)
             : nullptr;
}

}  // namespace

VKPropText &JQChangeTextProps::TextOf(int language) { return JQLanguageText(*this, language); }

JQCounterTextProps::JQCounterTextProps() {
  add = 1;
  min = 0;
  max = 100;
}

VKActFactory *JQChangeText::GetActFactory() { return &JQChangeTextFactoryInstance; }
VKActFactory *JQCounterText::GetActFactory() { return &JQCounterTextFactoryInstance; }

// The active flag is cleared even when there is no board, so this act is done after one activation
// either way.
void JQChangeText::OnActivate() {
  if (JQTextModel *board = BoardOf(this)) {
    VKActProps *p = GetProps();
    char *text = p && p->IsDerivedFrom(JQChangeTextFactoryInstance.m_nType)
                     ? static_cast<JQChangeTextProps *>(p)->TextOf(Language()).m_pText
                     : nullptr;
    board->Reset(text);  // no text: the board fades out
  }
  ClrFlag(VKF_ACTIVE);
}

// "Kills 07/10" gives lead 6, value 7 and rest "/10"; leading zeros are not kept in the value. On
// false the three outputs are left untouched. rest points into text, so it lives only as long as
// text does.
bool JQSplitNumber(const char *text, int &lead, int64_t &value, const char **rest) {
  const char *digits = text ? std::strpbrk(text, "0123456789") : nullptr;
  if (!digits) return false;
  const char *after = digits;
  value = 0;
  // Clamping after each digit keeps value * 10 far inside 64 bits, however long the run of digits
  // is.
  for (; *after >= '0' && *after <= '9'; after++)
    value = std::min<int64_t>(value * 10 + (*after - '0'), INT32_MAX);
  lead = (int)(digits - text);
  *rest = after;
  return true;
}

// Rebuilds the board's text around its first number: with add 5 and max 100, "Score 98 pts"
// becomes "Score 100 pts". The number is read from the board's text for the current language. The
// early returns skip the ClrFlag at the end.
void JQCounterText::OnActivate() {
  JQTextModel *board = BoardOf(this);
  JQTextModelProps *bt = board ? static_cast<JQTextModelProps *>(board->GetProps()) : nullptr;
  if (!bt || !bt->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) return;
  const char *text = bt->TextOf(Language()).m_pText;
  int lead = 0;
  int64_t value = 0;
  const char *after = nullptr;
  if (!JQSplitNumber(text, lead, value, &after)) return;
  const JQCounterTextProps &t = VKTemplateOf<JQCounterTextProps>(this, JQCounterTextFactoryInstance);
  // The sum is made in 64 bits, so a saturated value plus a large add cannot overflow before it is
  // clamped. max is applied last and wins if min is greater.
  value += (int32_t)t.add;
  if (value < (int32_t)t.min) value = (int32_t)t.min;
  if (value > (int32_t)t.max) value = (int32_t)t.max;
  // text and after still point into the source string, so the result is built in a separate
  // buffer; snprintf cuts it at 383 characters plus the terminator.
  char out[kBufferSize];
  std::snprintf(out, sizeof out, "%.*s%lld%s", lead, text, (long long)value, after);
  board->Reset(out);
  ClrFlag(VKF_ACTIVE);
}

// --- keeper ---------------------------------------------------------------------

VKActFactory *JQSaveMySoul::GetActFactory() { return &JQSaveMySoulFactoryInstance; }
VKActFactory *JQSaveMySoul::Factory() { return &JQSaveMySoulFactoryInstance; }
VKBrick *JQSaveMySoul::GetSavedBrick() const { return BrickOf(savedbrick); }
JQSOS *JQSaveMySoul::GetMaster() const { return VKHandleGetAs<JQSOS>(master, JQSOSFactoryInstance.m_nType); }

JQSaveMySoul *JQSaveMySoul::CreateMe(VKCamera *except, VKBrick *brick) {
  VKCamera *cam = CurrentCamera();
  if (!cam || cam == except) return nullptr;
  JQSaveMySoul *keeper = nullptr;
  // Keepers are matched by brick, so one camera can carry several for different bricks. A null
  // brick matches none and leads to a new keeper. A new keeper has no savedbrick until its caller
  // or OnActivate stores one, and until then this search cannot find it.
  for (VKAct *a = cam->GetFirstAct(); a && !keeper; a = a->GetNext())
    if (a->IsDerivedFrom(JQSaveMySoulFactoryInstance.m_nType) && brick &&
        static_cast<JQSaveMySoul *>(a)->GetSavedBrick() == brick)
      keeper = static_cast<JQSaveMySoul *>(a);
  if (!keeper) {
    keeper = MakeAct<JQSaveMySoul>(JQSaveMySoulFactoryInstance);
    if (!keeper) return nullptr;
    cam->AddActLast(keeper);
    // Lets OnActivate go on without props. Callers that already have a watcher set this back to 0
    // and fill in master themselves.
    if (!except) keeper->waitsformaster = 1;
  }
  VKRequest(keeper->m_nID, 1, 0);
  return keeper;
}

// Reads the distance from the matrix relative to the parent, so the brick must already hang on the
// current camera. At z = 10 and a tangent of 0.5 the coefficient is 5. The watcher gets the same
// value and field of view, so its next Execute sees no false change.
void JQSaveMySoul::SetBaseCoeff() {
  VKCamera *cam = CurrentCamera();
  VKBrick *b = GetSavedBrick();
  if (!b) return;
  VKMatrix m;
  b->GetRelMatrix(m);
  basecoeff = HalfTan(cam) * m.t.z;
  if (JQSOS *w = GetMaster()) {
    w->basecoeff = basecoeff;
    w->prevfov = cam ? (float)cam->m_nFOV : 0.0f;
  }
}

void JQSaveMySoul::OnActivate() {
  myprops = GetProps();
  // Two ways in: props that name a brick, or a keeper from CreateMe that still needs its watcher.
  // A keeper handed an existing watcher has neither and stops here.
  if (!waitsformaster && !myprops) return;
  waitsformaster = 0;
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (JQSOS *w = root ? MakeAct<JQSOS>(JQSOSFactoryInstance) : nullptr) {
    // The watcher sits on the world root rather than on a camera, so it can go on comparing
    // cameras when the current one changes.
    root->AddActLast(w);
    w->keeper = VKHandleOf(this);
    w->prevcam = VKHandleOf(CurrentCamera());
    w->prevfov = CurrentCamera() ? (float)CurrentCamera()->m_nFOV : 0.0f;
    VKRequest(w->m_nID, 1, 0);
    // Must be set before SetBaseCoeff below, which finds the watcher through it to pass on the
    // coefficient.
    master = VKHandleOf(w);
  }
  if (myprops && myprops->IsDerivedFrom(JQSaveMySoulFactoryInstance.m_nType)) {
    VKBase *b = VKBase::GetObj(static_cast<JQSaveMySoulProps *>(myprops)->savedbrickid);
    // The id may name an object of another kind; only a brick is kept.
    if (b && b->GetMainType() == VK_MAINTYPE_BRICK) {
      savedbrick = VKHandleOf(b);
      SetBaseCoeff();
    }
  }
}

// Hands the brick on when this keeper stops. If its owner is no longer the current camera, a
// keeper there takes over brick, coefficient and watcher; otherwise the brick goes to the world
// root and the watcher stores what is needed to hang it up again.
void JQSaveMySoul::OnDeactivate() {
  VKBrick *brick = GetSavedBrick();
  if (!brick) return;
  VKCamera *cam = CurrentCamera();
  VKBrick *owner = GetOwner();
  JQSOS *w = GetMaster();
  if (owner != cam) {
    JQSaveMySoul *next = CreateMe(owner && owner->IsDerivedFrom(VKCameraFactoryInstance.m_nType)
                                      ? static_cast<VKCamera *>(owner)
                                      : nullptr,
                                  brick);
    if (next && next != this) {
      next->savedbrick = savedbrick;
      next->basecoeff = basecoeff;
      next->master = master;
      next->waitsformaster = 0;
      // cam is not null here, since CreateMe returns a keeper only when there is a current camera.
      if (w) {
        w->keeper = VKHandleOf(next);
        w->prevcam = VKHandleOf(cam);
        w->prevfov = (float)cam->m_nFOV;
      }
      // Link first: PlaceAt sets the distance relative to the parent, which has to be the new
      // camera by then.
      brick->Link(cam);
      PlaceAt(brick, basecoeff, cam);
      return;
    }
  }
  // No camera to take it: the watcher holds it under the world root.
  if (VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr) brick->Link(root);
  if (w) {
    w->savedbrick = savedbrick;
    w->basecoeff = basecoeff;
  }
}

// --- watcher --------------------------------------------------------------------

VKActFactory *JQSOS::GetActFactory() { return &JQSOSFactoryInstance; }
VKActFactory *JQSOS::Factory() { return &JQSOSFactoryInstance; }
JQSaveMySoul *JQSOS::GetKeeper() const {
  return VKHandleGetAs<JQSaveMySoul>(keeper, JQSaveMySoulFactoryInstance.m_nType);
}

// Compares this frame's camera with the last one. Same camera: only a changed field of view moves
// the brick. New camera while the watcher holds the brick: it is hung there under a keeper.
// Otherwise the keeper is deactivated, and its OnDeactivate moves the brick.
void JQSOS::Execute() {
  VKCamera *cam = CurrentCamera();
  VKCamera *before = VKHandleGetAs<VKCamera>(prevcam, VKCameraFactoryInstance.m_nType);
  if (cam && cam == before) {
    JQSaveMySoul *k = GetKeeper();
    if (k && (float)cam->m_nFOV != prevfov) PlaceAt(k->GetSavedBrick(), k->basecoeff, cam);
  } else if (VKBrick *brick = BrickOf(savedbrick); brick && cam) {
    brick->Link(cam);
    if (JQSaveMySoul *k = JQSaveMySoul::CreateMe(before, brick)) {
      k->savedbrick = savedbrick;
      k->basecoeff = basecoeff;
      k->master = VKHandleOf(this);
      k->waitsformaster = 0;
      keeper = VKHandleOf(k);
    }
    PlaceAt(brick, basecoeff, cam);
    // The keeper holds the brick again; clearing the handle sends the next camera change through
    // the keeper's deactivation instead of this branch.
    savedbrick = 0;
  } else if (JQSaveMySoul *k = GetKeeper()) {
    k->Deactivate(0);
  }
  // Stored last, because the branches above compare against the previous frame's values.
  prevcam = VKHandleOf(cam);
  prevfov = cam ? (float)cam->m_nFOV : 0.0f;
}

// --- debug utilities --------------------------------------------------------------

int EditHex(int x, int y, uint32_t *value) {
  // Shared by all calls and kept between them, so the cursor stays put when another value is
  // edited. 0 is the lowest digit, drawn rightmost.
  static int cursor = 0;
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  if (in && in->GetDigital(2) && in->GetDigital(3)) {
    uint32_t fresh = in->button & ~in->buttonold;
    // Cancelling does not undo steps already written to *value; a caller that wants the old number
    // has to keep it.
    if (fresh & 0x1) return -1;
    if (fresh & 0x4) return 1;
    if (fresh & 0x8000) cursor++;
    if (fresh & 0x10000) cursor--;
    if (cursor < 0) cursor = 7;
    if (cursor > 7) cursor = 0;
    int shift = 4 * cursor;
    int digit = (int)((*value >> shift) & 0xF);
    // Both step buttons pressed at once cancel out: -1 + 1 leaves the digit as it was.
    if (fresh & 0x4000)
      digit = digit - 1 + ((fresh & 0x2000) ? 1 : 0);
    else if (fresh & 0x2000)
      digit++;
    // The digit wraps by itself without a carry: stepping 0x1F up at cursor 0 gives 0x10.
    if (digit < 0) digit = 15;
    if (digit > 15) digit = 0;
    *value = (*value & ~(0xFu << shift)) | (uint32_t)digit << shift;
    if (debugptr) {
      debugptr->ShowAsc(x + (7 - cursor) * 16, y + 11, "^");
      debugptr->ShowAsc(x + (7 - cursor) * 16, y + 9, "-");
    }
  }
  if (debugptr) debugptr->ShowHex(x, y, (int)*value);
  return 0;
}

int GetTGASize(tagTGAHeader *h) { return h->wWidth * h->wHeight * (h->bits / 8) + 20 + h->idLength; }

tagTGAHeader *CreateNewTGA24(int width, int height) {
  // The upper limit is what the header's 16-bit width and height can hold.
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return nullptr;
  // Computed in size_t, as the largest allowed picture would overflow an int.
  size_t size = 20 + (size_t)width * (size_t)height * 3;
  // The parentheses zero the buffer, so header fields not set below are 0. It is allocated as
  // uint8_t, so cast the returned pointer back to that type before delete[].
  uint8_t *buf = new (std::nothrow) uint8_t[size]();
  if (!buf) return nullptr;
  auto *h = reinterpret_cast<tagTGAHeader *>(buf);
  h->imageType = 2;
  h->bits = 24;
  h->wWidth = (uint16_t)width;
  h->wHeight = (uint16_t)height;
  static const uint8_t kFirst[3] = {50, 60, 80}, kOther[3] = {10, 25, 40};
  uint8_t *p = buf + 20;
  for (int row = 0; row < height; row++) {
    // Rows toggle every 10 and swap the two colours: in row 0 columns 0 to 8 use kFirst and 9 to
    // 18 kOther, in row 10 the other way round.
    bool rowToggle = (row / 10) % 2 != 0;
    for (int col = 0; col < width; col++) {
      // The square toggles after the 9th pixel of a row, then every 10.
      bool colToggle = col >= 9 && ((col - 9) / 10) % 2 == 0;
      const uint8_t *c = (rowToggle != colToggle) ? kOther : kFirst;
      *p++ = c[0];
      *p++ = c[1];
      *p++ = c[2];
    }
  }
  return h;
}

// The last texture made without a cache slot (the cache owns the others).
static std::unique_ptr<VKTexture> g_unlisted;

int CreateNewTexture(char *, char *, tagTGAHeader *picture) {
  auto *t = new VKTexture;
  if (!picture) {
    // reset deletes the texture held before, so at most one without a slot exists at a time.
    g_unlisted.reset(t);
    return 0;
  }
  // A nonzero slot means the cache owns the texture, so it must not go into g_unlisted as well, or
  // it would be deleted twice.
  int slot = vkCache ? vkCache->AddEntry(t) : 0;
  if (!slot) {
    g_unlisted.reset(t);
    return 0;
  }
  if (vkpGame && vkpGame->GetRenderSystem()) vkpGame->GetRenderSystem()->CreateTexture(t);
  return slot;
}
