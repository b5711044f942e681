/*
 * Plays a movie stored as frames of packets, where a packet names its target by an index into the
 * act's object list. VKPlayMovie rewinds the movie on activation and plays one frame per Execute
 * through Step and Play, until Step returns -1 and the act deactivates itself. Play walks the
 * packets of a frame and hands each known type to a shared packet object, which places a brick,
 * bone or camera, starts or ends an object, or sets a property. The play position is kept in the
 * movie resource, so acts playing the same movie share it.
 */
#include "VK/vkmovie.h"

#include <cmath>
#include <cstring>

#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"
#include "VK/vkskel.h"

namespace {
constexpr int32_t kFRML = VKChunkTag("FRML");

// Copied rather than read through a cast pointer, because a packet size need not be a multiple of
// four and the next header may then be unaligned.
int32_t Word(const uint8_t *p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

VKBrick *AsBrick(VKBase *obj) { return VKAnimObjAs<VKBrick>(obj, &VKBrickFactoryInstance); }

// Reads the flagged parts of a matrix payload: flag `rot` nine floats (the
// axis rows), flag `trans` three floats. False when the payload is short.
bool ReadMatrix(VKPacketData &d, int32_t flags, int32_t rot, int32_t trans, VKMatrix &m) {
  // Rotation comes first in the payload, so both parts together take 48 bytes with the translation
  // at 36. A short translation fails after the rotation was written; callers therefore pass a
  // local matrix and drop it on false.
  if (flags & rot) {
    float r[9];
    if (!d.Floats(r, 9)) return false;
    m.VKMatrix3::Create(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
  }
  if (flags & trans) {
    float t[3];
    if (!d.Floats(t, 3)) return false;
    m.t.x = t[0];
    m.t.y = t[1];
    m.t.z = t[2];
  }
  return true;
}

// After a camera placement: the brick becomes the active camera unless it
// (or an ancestor) is to be deleted or it already is the active one.
void SwitchCamera(VKBrick *b) {
  if (!vkpGame) return;
  for (VKBrick *x = b; x; x = x->GetParent())
    if (x->IsOnFlag(VKF_DELETE)) return;
  if (vkpGame->GetActiveCamera() == static_cast<VKBase *>(b)) return;
  vkpGame->SetActiveCamera(b->m_nID);
}

// A type not listed gives null, and Play then steps over the packet by its size.
VKAnimPacket *PacketOf(int32_t type) {
  if (type == VKChunkTag("TMTX")) return &theMatrixPacket;
  if (type == VKChunkTag("BONE")) return &theBonePacket;
  if (type == VKChunkTag("CAMR")) return &theCameraPacket;
  if (type == VKChunkTag("TCAM")) return &theTargetCameraPacket;
  if (type == VKChunkTag("CAMX")) return &theCameraXPacket;
  if (type == VKChunkTag("CTRL")) return &theControlPacket;
  if (type == VKChunkTag("PROP")) return &thePropertyPacket;
  if (type == VKChunkTag("MSSG")) return &theMessagePacket;
  return nullptr;
}
}  // namespace

// --- registration ---------------------------------------------------------------

const char *VKPropMovieFactory::GetClassName() { return "VKPropMovie"; }
VKProperty *VKPropMovieFactory::Create() { return new VKPropMovie; }
VKPropFactory *VKPropMovie::GetFactory() { return &VKPropMovieFactoryInstance; }
VKPropMovieFactory VKPropMovieFactoryInstance;

VKMovieFactory VKMovieFactoryInstance;
VKPlayMovieFactory VKPlayMovieFactoryInstance("VKPlayMovie");
VK_PROP_TEMPLATE(VKPlayMovie, VKPropResource, m_Movie)
VK_PROP_TEMPLATE(VKPlayMovie, VKPropMovie, m_ObjList)
VK_PROP_TEMPLATE(VKPlayMovie, VKPropIntList, m_SetMode)
VK_PROP_TEMPLATE(VKPlayMovie, VKPropIntList, m_CanSkip)
VK_PROP_TEMPLATE(VKPlayMovie, VKPropID, m_OnSkip)
VKSetMovieFactory VKSetMovieFactoryInstance("VKSetMovie");
VK_PROP_TEMPLATE(VKSetMovie, VKPropIntList, m_On)
VKCheckSkipMovieFactory VKCheckSkipMovieFactoryInstance("VKCheckSkipMovie");
VK_PROP_TEMPLATE(VKCheckSkipMovie, VKPropID, m_OnSkip)

VKMatrixPacket theMatrixPacket;
VKBonePacket theBonePacket;
VKCameraPacket theCameraPacket;
VKTargetCameraPacket theTargetCameraPacket;
VKCameraXPacket theCameraXPacket;
VKControlPacket theControlPacket;
VKPropertyPacket thePropertyPacket;
VKMessagePacket theMessagePacket;

VKActFactory *VKPlayMovie::GetActFactory() { return &VKPlayMovieFactoryInstance; }
VKActFactory *VKSetMovie::GetActFactory() { return &VKSetMovieFactoryInstance; }
VKActFactory *VKCheckSkipMovie::GetActFactory() { return &VKCheckSkipMovieFactoryInstance; }
VKPlayMovieProps::VKPlayMovieProps() {
  // Mode 1 only turns movie mode on at activation, 2 only turns it off at deactivation, and 3 does
  // both.
  m_SetMode = 3;
  m_CanSkip = 1;
}

// --- list and payload ---------------------------------------------------------------

bool VKMovieList::Entry(int32_t i, int32_t &value) const {
  // The result tells a missing entry from a stored 0; value is left untouched when there is no
  // entry.
  if (!ids || i < 0 || i >= count) return false;
  value = ids[i];
  return true;
}

VKBase *VKMovieList::Object(int32_t i) const {
  // The id is resolved for each packet, so no object pointer is held from one frame to the next.
  int32_t id = 0;
  return Entry(i, id) ? VKBase::GetObj(id) : nullptr;
}

bool VKPacketData::Float(float &v) {
  if (pos + 4 > size) return false;
  std::memcpy(&v, p + pos, 4);
  pos += 4;
  return true;
}

bool VKPacketData::Floats(float *v, int32_t n) {
  for (int32_t i = 0; i < n; i++)
    if (!Float(v[i])) return false;
  return true;
}

// --- packets --------------------------------------------------------------------------

void VKMatrixPacket::Play(const VKMovieList &list, uint32_t target, VKPacketData data, int32_t flags) {
  VKBrick *b = AsBrick(list.Object(target & 0xFFFF));
  if (!b) return;
  // Starting from the present matrix keeps whichever part the packet does not carry.
  VKMatrix m = b->mtx.m_Value;
  if (!ReadMatrix(data, flags, 1, 2, m)) return;
  b->SetRelMatrix(m);
  b->InvalidatePos(0);
}

void VKBonePacket::Play(const VKMovieList &list, uint32_t target, VKPacketData data, int32_t flags) {
  // The low 16 bits index the model and the next 15 the bone, both in the object list: 0x00030001
  // is the model at entry 1 and the bone number at entry 3.
  int32_t modelIndex = (int32_t)(target & 0xFFFF), boneIndex = (int32_t)(target >> 16 & 0x7FFF);
  VKSkeletonModel *model = VKSkeletonModelOf(list.Object(modelIndex));
  if (!model || !model->GetMesh()) return;
  if (!model->IsAnimating()) {
    model->BeginSkel();
    if (VKMesh *mesh = model->GetMesh()) mesh->m_pHwAddr |= VKMTYP_SKINNED;
  }
  int32_t num = 0;
  // Bone 0 is addressed by giving the model's own index twice; a bone entry that is missing or
  // holds 0 is refused.
  if (boneIndex != modelIndex && (!list.Entry(boneIndex, num) || num == 0)) return;
  VKBone *bone = model->GetBone(num);
  // With neither part flagged the bone is left alone; otherwise the identity below would replace
  // its pose.
  if (!bone || !(flags & 3)) return;
  // Without rotation rows the rotation is the identity; rotation rows
  // without a translation keep the translation the bone had.
  VKMatrix m;
  m.MakeIdentity();
  if (flags & 1) m.t = bone->m_mGlobal.t;
  if (!ReadMatrix(data, flags, 1, 2, m)) return;
  bone->m_mGlobal = m;
  model->WriteBone(bone);
}

void VKCameraPacket::Play(const VKMovieList &list, uint32_t target, VKPacketData data, int32_t flags) {
  VKBrick *b = AsBrick(list.Object(target & 0xFFFF));
  if (!b) return;
  VKMatrix m = b->mtx.m_Value;
  if (flags & 4) {
    float a[3];
    if (!data.Floats(a, 3)) return;
    // The turns build on the rotation already in m, so it is cleared first. They are applied in
    // the order y, x, z although the payload holds x, y, z.
    m.ClearRotation();
    m.YRot(a[1]);
    m.XRot(a[0]);
    m.ZRot(a[2]);
  }
  if (flags & 8) {
    float t[3];
    if (!data.Floats(t, 3)) return;
    m.t.x = t[0];
    m.t.y = t[1];
    m.t.z = t[2];
  }
  b->SetRelMatrix(m);
  b->InvalidatePos(0);
  // Reached even when neither flag is set, so a packet without data can serve as a plain cut to
  // this camera.
  SwitchCamera(b);
}

void VKTargetCameraPacket::Play(const VKMovieList &list, uint32_t target, VKPacketData data, int32_t flags) {
  VKBrick *b = AsBrick(list.Object(target & 0xFFFF));
  if (!b) return;
  VKMatrix m = b->mtx.m_Value;
  if (flags & 4) {
    float v[6];
    if (!data.Floats(v, 6)) return;
    m.MakeIdentity();
    // The first three floats are the camera's place and the last three its target: from (0, 0, 5)
    // to (0, 0, 15) the direction is (0, 0, 10).
    m.LookAt(VKVect{v[3] - v[0], v[4] - v[1], v[5] - v[2], 0});
    m.t.x = v[0];
    m.t.y = v[1];
    m.t.z = v[2];
  }
  if (flags & 8) {
    float roll;
    if (!data.Float(roll)) return;
    // With flag 8 alone the roll is added to the rotation the brick has now, not to a fresh aim.
    m.ZRot(roll);
  }
  b->SetRelMatrix(m);
  b->InvalidatePos(0);
  SwitchCamera(b);
}

void VKCameraXPacket::Play(const VKMovieList &list, uint32_t target, VKPacketData data, int32_t) {
  VKCamera *cam = VKAnimObjAs<VKCamera>(list.Object(target & 0xFFFF), VKCamera::Factory());
  VKRenderSystem *r = vkpGame ? vkpGame->GetRenderSystem() : nullptr;
  float f;
  if (!cam || !r || !data.Float(f)) return;
  int w = 0, h = 0;
  r->GetScreenDim(w, h);
  // m_nRatio counts in hundredths: 100 on a 640 by 480 screen gives q = 0.75, so a field of view
  // of 60 becomes about 52. A screen without width gives -1, which is turned away before the
  // square root.
  double q = w > 0 ? ((double)cam->m_nRatio * h) / (w * 100.0) : -1;
  if (!(q >= 0)) return;
  cam->m_nFOV = f * (float)std::sqrt(q);
  cam->InitValues();
}

void VKControlPacket::Play(const VKMovieList &list, uint32_t target, VKPacketData, int32_t flags) {
  int32_t id = 0;
  if (!list.Entry((int32_t)(target & 0xFFFF), id)) return;
  // Flag 1 ends the object: a brick is marked for deletion, an act is deactivated. Without it the
  // object is started.
  if (flags & 1) {
    VKBase *obj = VKBase::GetObj(id);
    if (!obj) return;
    if (obj->GetMainType() == VK_MAINTYPE_BRICK)
      obj->SetFlag(VKF_DELETE);
    else if (obj->GetMainType() == VK_MAINTYPE_ACT)
      static_cast<VKAct *>(obj)->Deactivate(1);
    return;
  }
  // The id is looked up among the map's templates because a brick to be started need not exist
  // yet; an act, in contrast, must already exist to be activated.
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  if (!t) return;
  if (t->GetMainType() == VK_MAINTYPE_BRICK) {
    VKBrickProps *bt = static_cast<VKBrickProps *>(t);
    VKBrickProps *pt = bt->GetParentProps();
    if (!pt) return;
    VKBrick *parent = vkpGame->Create(pt);
    if (parent) vkpGame->CreateRecursive(bt, parent);
  } else if (t->GetMainType() == VK_MAINTYPE_ACT) {
    VKBase *obj = VKBase::GetObj(id);
    if (obj && obj->GetMainType() == VK_MAINTYPE_ACT) static_cast<VKAct *>(obj)->Activate(1);
  }
}

void VKPropertyPacket::Play(const VKMovieList &list, uint32_t target, VKPacketData data, int32_t) {
  VKBase *obj = list.Object(target & 0xFFFF);
  if (!obj) return;
  const char *name = reinterpret_cast<const char *>(data.p);
  // The terminator must lie inside the payload, or the strcmp below could read past it.
  const void *end = std::memchr(data.p, 0, (size_t)data.size);
  if (!end) return;
  int32_t len = (int32_t)(static_cast<const uint8_t *>(end) - data.p) + 1;
  // The value follows the name at the next multiple of four: "m_Z0" takes 5 bytes with its
  // terminator, so the float is at 8.
  data.pos = (len + 3) & ~3;
  float v;
  if (!data.Float(v)) return;
  for (VKPropInfo *d = obj->GetFirstProperty(); d; d = d->m_pNext) {
    if (!d->m_szName || std::strcmp(d->m_szName, name) != 0) continue;
    VKProperty *p = obj->GetProperty(d);
    if (auto *i = dynamic_cast<VKPropInt *>(p))
      *i = VKTruncToInt(v);
    else if (auto *r = dynamic_cast<VKPropReal *>(p))
      *r = v;
    else if (auto *a = dynamic_cast<VKPropAngle *>(p))
      *a = v * 0.017453292f;
    // The first property of that name ends the search, even when it is of none of the three types
    // and nothing was set.
    return;
  }
}

void VKMessagePacket::Play(const VKMovieList &, uint32_t, VKPacketData, int32_t) {}

// --- resource ----------------------------------------------------------------------------

VKMovie::~VKMovie() { Free(); }

void VKMovie::Free() {
  for (int32_t i = 0; m_Frames && i < m_nFrames; i++) delete[] m_Frames[i];
  delete[] m_Frames;
  delete[] m_FrameSizes;
  // Reset so that a second call, from a repeated frame chunk or the destructor, finds nothing to
  // delete.
  m_Frames = nullptr;
  m_FrameSizes = nullptr;
  m_nFrames = 0;
}

int VKMovie::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKMOVIE_VERSION_1 && version != VKMOVIE_VERSION_2) VKAnimLoadError("Invalid movie version.");
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kFRML) {
      Free();
      int32_t n = 0;
      file.ReadInt(n);
      if (n > 0) {
        VKAnimCheckFits(file, n, 4, "Bad integer value.");
        // The pointers start as null and m_nFrames is set before any frame is read, so Free can
        // clear up a list that was only partly filled.
        m_Frames = new uint8_t *[(size_t)n]();
        m_FrameSizes = new int32_t[(size_t)n]();
        m_nFrames = n;
        for (int32_t i = 0; i < n; i++) {
          int32_t size = 0;
          file.ReadInt(size);
          // The stored size counts its own four bytes, which are put back in front so that offsets
          // in Play run from the frame's start. A size of 100 reads 96 more bytes; one of 4 or
          // less leaves a 4-byte frame, which Play ignores.
          int32_t rest = size > 4 ? size - 4 : 0;
          VKAnimCheckFits(file, rest, 1, "Bad Chunk length.");
          m_Frames[i] = new uint8_t[(size_t)rest + 4];
          std::memcpy(m_Frames[i], &size, 4);
          if (rest) file.ReadMemBuffer(m_Frames[i] + 4, rest);
          m_FrameSizes[i] = rest + 4;
        }
      }
    }
    file.SkipChunk();
  }
  return 1;
}

void VKMovie::Start(VKPropMovie *) { m_nActFrame = 0; }

int32_t VKMovie::Step(VKPropMovie *list) {
  // Three frames give 0, 1, 2 and then -1, so the end is reported one call after the last frame
  // was played.
  if (m_nActFrame >= m_nFrames || m_nActFrame < 0) return -1;
  int32_t i = m_nActFrame++;
  Play(list, m_Frames[i], m_FrameSizes[i]);
  return i;
}

void VKMovie::Play(VKPropMovie *objects, const uint8_t *frame, int32_t size) {
  if (!frame || size < 12) return;
  VKMovieList list(objects);
  // A frame holds its size at 0, the packet count at 8 and packets from 12 on. A packet's header
  // is size, type, target and flags, four bytes each, and the size includes these 16 bytes.
  int32_t packets = Word(frame + 8);
  int32_t at = 12;
  for (int32_t i = 0; i < packets; i++) {
    if (at > size - 16) return;
    int32_t psize = Word(frame + at);
    // A packet must hold its header and fit in the frame; the rest of a
    // frame with a broken packet is not played.
    if (psize < 16 || psize > size - at) return;
    VKAnimPacket *packet = PacketOf(Word(frame + at + 4));
    uint32_t target = (uint32_t)Word(frame + at + 8);
    if (packet) packet->Play(list, target, VKPacketData{frame + at + 16, psize - 16}, Word(frame + at + 12));
    at += psize;
  }
}

void VKMovie::Skip(VKPropMovie *list) {
  if (m_nFrames < 1) return;
  // Only the last frame is played, so it alone sets the state after a skip. The position stays on
  // it, and a following Step plays it once more before the end is reported.
  m_nActFrame = m_nFrames - 1;
  Play(list, m_Frames[m_nActFrame], m_FrameSizes[m_nActFrame]);
}

void VKMovie::Stop(VKPropMovie *) {}

// --- acts ------------------------------------------------------------------------------------

namespace {
const VKPlayMovieProps &PlayTemplate(const VKPlayMovie *a) {
  return VKTemplateOf<VKPlayMovieProps>(a, VKPlayMovieFactoryInstance);
}
// The list belongs to the template, not to the act; the cast is needed because the movie's methods
// take a plain pointer.
VKPropMovie *MovieObjects(const VKPlayMovie *a) { return const_cast<VKPropMovie *>(&PlayTemplate(a).m_ObjList); }
// The mode is a flag and not a count, so one act clearing it ends it for every other.
void SetMovieMode(bool on) {
  if (!vkpGame) return;
  if (on)
    vkpGame->SetFlag(VKGAME_MOVIE);
  else
    vkpGame->ClrFlag(VKGAME_MOVIE);
}
int CheckSkip() { return vkpGame ? vkpGame->CheckSkipMovie() : 0; }
}  // namespace

// Null when there is no resource or it is not a movie; the callers test for this.
VKMovie *VKPlayMovie::GetMovie() const { return dynamic_cast<VKMovie *>(PlayTemplate(this).m_Movie.m_ID.GetRes()); }

void VKPlayMovie::OnActivate() {
  if (VKMovie *movie = GetMovie()) movie->Start(MovieObjects(this));
  int32_t mode = PlayTemplate(this).m_SetMode;
  if (mode == 1 || mode == 3) SetMovieMode(true);
}

void VKPlayMovie::Execute() {
  const VKPlayMovieProps &t = PlayTemplate(this);
  VKMovie *movie = GetMovie();
  if (t.m_CanSkip && movie && CheckSkip()) {
    movie->Skip(MovieObjects(this));
    Request(t.m_OnSkip, 1, 1, 1, 1);
    return;
  }
  int32_t played = -1;
  // A missing movie or an empty object list leaves played at -1, so the act ends on this first
  // update.
  if (movie && t.m_ObjList.GetCount() > 0) played = movie->Step(MovieObjects(this));
  if (played < 0) Deactivate(1);
}

void VKPlayMovie::OnDeactivate() {
  int32_t mode = PlayTemplate(this).m_SetMode;
  if (mode == 2 || mode == 3) SetMovieMode(false);
  if (VKMovie *movie = GetMovie()) movie->Stop(MovieObjects(this));
}

void VKSetMovie::OnActivate() {
  SetMovieMode(VKTemplateOf<VKSetMovieProps>(this, VKSetMovieFactoryInstance).m_On != 0);
  Deactivate(1);
}

void VKCheckSkipMovie::Execute() {
  // Outside movie mode a skip is not even asked for; within it the act stays active after its
  // request.
  if (!vkpGame || !vkpGame->IsMovie()) return;
  if (CheckSkip()) Request(VKTemplateOf<VKCheckSkipMovieProps>(this, VKCheckSkipMovieFactoryInstance).m_OnSkip, 1, 1, 1, 1);
}
