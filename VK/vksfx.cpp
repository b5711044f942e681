/*
 * Loads the sound resources of a level and turns bricks and acts into calls on vkSoundSystem,
 * which can be null and is tested before use. Sound and music acts look up their owner brick and
 * call it, while VKPlaySfx and VKPlayCDTrack call the sound system themselves. A VKSound keeps the
 * handle of what it started together with a loop flag; PlaySound and StopSound set them, and
 * Render uses them later to move, stop or restart the effect as the viewer's distance changes.
 */
#include "VK/vksfx.h"

#include <initializer_list>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vksound.h"

namespace {

constexpr int kFxSend = 16;

void check_version(VKFile &file, int want, const char *text) {
  int version = 0;
  file.ReadInt(version);
  if (version != want) VKDiag__errorS("Load error: %s\n", text);
}

// Leaves the record: every nested chunk after the fields is skipped.
void skip_chunks(VKFile &file) {
  int id = 0;
  while (file.ReadChunkID(id) == 1) file.SkipChunk();
}

}  // namespace

VKSfxFactory vkSfxFactory;
VKSampleFactory vkSampleFactory;
VKMusFactory vkMusFactory;

VKSfx *VKGetSfx(const VKCacheID &id) {
  VKResource *res = id.GetRes();
  // A slot can hold a resource of another class, so the class id is compared before the cast. A
  // handle from an earlier cache generation gives null here too.
  return res && res->GetClassId() == VKSFX_CLASSID ? static_cast<VKSfx *>(res) : nullptr;
}

VKSfx::~VKSfx() {
  if (vkSoundSystem) vkSoundSystem->DeleteSound(this);
}

int VKSfx::Load(VKFile &file) {
  check_version(file, VKSFX_VERSION, "Invalid sound-fx version.");
  // The list follows the order of the values in the file, not that of the members; reordering it
  // would put values into the wrong fields.
  for (int *field : {&bankno, &fxno, &priority, &freq, &volume, &pan, &filter, &variance, &loop, &mode})
    file.ReadInt(*field);
  int n = 0;
  file.ReadInt(n);
  // All n values are read even though 16 are stored, so the file position stays right for the
  // chunks after them: with n = 20 the last 4 are dropped, with n = 3 the other 13 entries stay 0.
  for (int i = 0; i < n; i++) {
    int v = 0;
    file.ReadInt(v);
    if (i < kFxSend) fxsend[i] = v;
  }
  skip_chunks(file);
  // Comes last because CreateSound is given this object, whose bank and object numbers must be
  // filled in by then.
  hwSfx = vkSoundSystem ? vkSoundSystem->CreateSound(this) : nullptr;
  return 1;
}

VKSample::~VKSample() { delete[] buf; }

int VKSample::Load(VKFile &file) {
  check_version(file, VKSAMPLE_VERSION, "Invalid sample version.");
  file.ReadInt(format);
  file.ReadInt(bufsize);
  // The data are read and dropped; a piece at a time, so that a size the
  // file does not hold costs no memory.
  uint8_t piece[4096];
  // A bufsize of 10000 is read as 4096, 4096 and 1808 bytes; zero or a negative size reads
  // nothing.
  for (int left = bufsize; left > 0;) {
    int n = left < (int)sizeof piece ? left : (int)sizeof piece;
    // Without this exit a huge size in a short file would cost up to 524288 futile reads.
    if (!file.ReadMemBuffer(piece, n)) break;
    left -= n;
  }
  file.ReadInt(beginloop);
  file.ReadInt(endloop);
  skip_chunks(file);
  return 1;
}

// Nothing of the body is kept; VKMusic::Play needs just the slot number the resource occupies.
int VKMusicRes::Load(VKFile &file) {
  check_version(file, VKMUSIC_VERSION, "Invalid sound-fx version.");
  skip_chunks(file);
  return 1;
}

// ---- Bricks ----

namespace {

// Descriptor flag of a property holding a resource id.
constexpr int32_t kResourceProp = 8;

// The act's owner brick when it is of the class with the factory given.
template <class Brick>
Brick *OwnerOf(VKAct *act, VKBrickFactory *factory) {
  VKBrick *owner = act->GetOwner();
  // The type test is what makes the cast valid, so Brick and factory must stand for the same
  // class; the compiler does not check that pairing.
  return owner && owner->IsDerivedFrom(factory->m_nType) ? static_cast<Brick *>(owner) : nullptr;
}

}  // namespace

VKSoundFactory VKSoundFactoryInstance;
VKMusicFactory VKMusicFactoryInstance;

VK_PROP_FLAGS(VKSound, VKPropResource, m_SfxID, kResourceProp)
VK_PROP(VKSound, VKPropReal, m_Range)
VK_PROP(VKSound, VKPropReal, m_Volume)
VK_PROP_FLAGS(VKMusic, VKPropResource, m_MusicID, kResourceProp)

VKSound::VKSound() { VK_SOUND_FIELDS(VK_FIELD_DEFAULT) }
VKSoundProps::VKSoundProps() { VK_SOUND_FIELDS(VK_FIELD_DEFAULT) }

VKSound::~VKSound() {
  // A looping effect would otherwise play on with no brick left to stop it.
  if (vkSoundSystem) vkSoundSystem->Stop(m_hSfx);
}

VKBrickFactory *VKSound::GetBrickFactory() { return &VKSoundFactoryInstance; }
VKBrickFactory *VKSound::Factory() { return &VKSoundFactoryInstance; }

VKSfx *VKSound::GetSfx() const { return VKGetSfx(m_SfxID.m_ID); }

VKVect VKSound::ViewPosition(float &distance) {
  if (m_nFlags & VKF_MTXDIRTY) CalcAbsMatrix();
  VKMatrix m = m_CurMtx;
  // The translation of the combined matrix is the brick's place in view space, so its length is
  // the distance to the viewer. Without a game the world position is used, as if the viewer stood
  // at the origin.
  if (vkpGame) m.Multiply(m_CurMtx, vkpGame->mtxView);
  VKVect p = m.t;
  distance = p.GetLength();
  return p;
}

void VKSound::PlaySound(int loop) {
  if (!vkSoundSystem) return;
  // Tests the flag of the previous call, not the argument. A second Play would overwrite the
  // handle of the loop still running.
  if (m_bLoop && vkSoundSystem->IsPlaying(m_hSfx)) return;
  VKSfx *sfx = GetSfx();
  float d = 0.0f;
  VKVect p = ViewPosition(d);
  if (d < m_Range) m_hSfx = vkSoundSystem->Play(sfx, p, m_Range, loop, 1.0f);
  // Stored even when out of range: a loop requested at distance 1200 with range 1000 starts in
  // Render once the distance drops below 1000, while a one-shot is simply not heard.
  m_bLoop = loop;
}

void VKSound::StopSound() {
  if (vkSoundSystem) vkSoundSystem->Stop(m_hSfx);
  m_hSfx = 0;
  // Clearing the flag as well keeps Render from starting the loop again.
  m_bLoop = 0;
}

void VKSound::Render(VKMatrix &) {
  VKSfx *sfx = GetSfx();
  if (!sfx || !vkSoundSystem) return;
  float d = 0.0f;
  VKVect p = ViewPosition(d);
  if (m_hSfx) {
    if (m_Range < d) {
      vkSoundSystem->Stop(m_hSfx);
      // The loop flag stays set, so the branch below can restart the effect. At a distance equal
      // to the range neither branch acts: a playing effect goes on and a silent one stays silent.
      m_hSfx = 0;
    } else {
      vkSoundSystem->Move(m_hSfx, p, m_Range, 1.0f);
    }
  } else if (m_bLoop && d < m_Range) {
    m_hSfx = vkSoundSystem->Play(sfx, p, m_Range, m_bLoop, 1.0f);
  }
}

VKMusic::~VKMusic() { Stop(); }
VKBrickFactory *VKMusic::GetBrickFactory() { return &VKMusicFactoryInstance; }
VKBrickFactory *VKMusic::Factory() { return &VKMusicFactoryInstance; }

void VKMusic::Play() {
  // The id is 0 for a handle of an earlier cache generation, so an old slot number never reaches
  // PlayMusic.
  int id = m_MusicID.GetID();
  if (id && vkSoundSystem) vkSoundSystem->PlayMusic(id);
}

void VKMusic::Stop() {
  if (vkSoundSystem) vkSoundSystem->StopMusic();
}

// ---- Acts ----

VKSoundActFactory<VKPlaySound, VKPlaySoundProps> VKPlaySoundFactoryInstance("VKPlaySound", &VKSoundFactoryInstance);
VKSoundActFactory<VKStopSound, VKActProps> VKStopSoundFactoryInstance("VKStopSound", &VKSoundFactoryInstance);
// The second argument is the owner's brick class; this act and VKPlayCDTrack take the general
// brick factory because they do not use their owner.
VKSoundActFactory<VKPlaySfx, VKPlaySfxProps> VKPlaySfxFactoryInstance("VKPlaySfx", &VKBrickFactoryInstance);
VKSoundActFactory<VKPlayMusic, VKActProps> VKPlayMusicFactoryInstance("VKPlayMusic", &VKMusicFactoryInstance);
VKSoundActFactory<VKStopMusic, VKActProps> VKStopMusicFactoryInstance("VKStopMusic", &VKMusicFactoryInstance);
VKSoundActFactory<VKPlayCDTrack, VKPlayCDTrackProps> VKPlayCDTrackFactoryInstance("VKPlayCDTrack",
                                                                                  &VKBrickFactoryInstance);

VK_PROP(VKPlaySound, VKPropIntList, m_bLoop)
VK_PROP_FLAGS(VKPlaySfx, VKPropResource, m_Sfx, kResourceProp)
VK_PROP(VKPlaySfx, VKPropIntList, m_bLoop)
VK_PROP(VKPlayCDTrack, VKPropInt, m_nTrack)
VK_PROP(VKPlayCDTrack, VKPropIntList, m_bLoop)

VKActFactory *VKPlaySound::GetActFactory() { return &VKPlaySoundFactoryInstance; }
VKActFactory *VKStopSound::GetActFactory() { return &VKStopSoundFactoryInstance; }
VKActFactory *VKPlaySfx::GetActFactory() { return &VKPlaySfxFactoryInstance; }
VKActFactory *VKPlayMusic::GetActFactory() { return &VKPlayMusicFactoryInstance; }
VKActFactory *VKStopMusic::GetActFactory() { return &VKStopMusicFactoryInstance; }
VKActFactory *VKPlayCDTrack::GetActFactory() { return &VKPlayCDTrackFactoryInstance; }

void VKPlaySound::Execute() {
  if (VKSound *owner = OwnerOf<VKSound>(this, &VKSoundFactoryInstance)) owner->PlaySound(m_bLoop);
  // Reached with or without a matching owner, so the act cannot stay active waiting for one.
  Deactivate(0);
}

void VKStopSound::Execute() {
  if (VKSound *owner = OwnerOf<VKSound>(this, &VKSoundFactoryInstance)) owner->StopSound();
  Deactivate(0);
}

// The effect starts here, Execute watches it and OnDeactivate stops it, all through m_hSfx.
void VKPlaySfx::OnActivate() {
  if (vkSoundSystem) m_hSfx = vkSoundSystem->Play(VKGetSfx(m_Sfx.m_ID), m_bLoop);
}

void VKPlaySfx::Execute() {
  // With no sound system the act ends at its first Execute instead of waiting for an effect that
  // never started.
  if (!vkSoundSystem || !vkSoundSystem->IsPlaying(m_hSfx)) Deactivate(1);
}

void VKPlaySfx::OnDeactivate() {
  // Needed when the act is deactivated while its effect still plays, as with a looping one.
  if (vkSoundSystem) vkSoundSystem->Stop(m_hSfx);
}

void VKPlayMusic::Execute() {
  if (VKMusic *owner = OwnerOf<VKMusic>(this, &VKMusicFactoryInstance)) owner->Play();
  // The act ends at once without stopping the music, which is left to VKStopMusic or the brick's
  // destructor.
  Deactivate(1);
}

void VKStopMusic::Execute() {
  if (VKMusic *owner = OwnerOf<VKMusic>(this, &VKMusicFactoryInstance)) owner->Stop();
  Deactivate(1);
}

VKPlayCDTrack::VKPlayCDTrack() {
  m_nTrack = 2;
  m_bLoop = 1;
}
// These defaults repeat those of the act's constructor and must be changed together with them.
VKPlayCDTrackProps::VKPlayCDTrackProps() {
  m_nTrack = 2;
  m_bLoop = 1;
}

void VKPlayCDTrack::OnActivate() {
  if (vkSoundSystem) vkSoundSystem->PlayCDTrack(m_nTrack, m_bLoop);
  // The request is made once, so the act finishes during its own activation and needs no Execute.
  Deactivate(1);
}
