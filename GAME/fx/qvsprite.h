// The billboard sprite model QVSprite: one textured quad whose mesh is built
// in code (CreateModell), with a material from the level or a grey one made
// on the spot; each drawn frame rewrites its corners from the half-sizes
// (square, or a diamond with corners on the axes) and faces the camera or
// keeps the brick's own orientation. Base of the single bubble and dust
// sprites.
#pragma once
#include <cstdint>

#include "VK/vkbricks.h"
#include "VK/vkmodel.h"

#define QV_SPRITE_FIELDS(X)           \
  X(VKPropResource, m_MaterialID)     \
  X(VKPropReal, m_Scalex)             \
  X(VKPropReal, m_Scaley)             \
  X(VKPropReal, m_DistFade)           \
  X(VKPropAngle, m_Angle)             \
  X(VKPropInt, m_Distort)             \
  X(VKPropInt, m_Flat)

class VKMaterial;

class QVSprite : public VKModel {
 public:
  QV_SPRITE_FIELDS(VK_FIELD_DECLARE)

  QVSprite();
  ~QVSprite() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Drops the mesh: a loaded sprite has none until CreateModell.
  void OnLoad() override;
  // Camera-facing: the quad at the brick's position with the camera's axes,
  // scaled by the half-sizes (over corners already at the half-sizes: Sx^2
  // by Sy^2) and turned; skipped at or behind the camera plane. Otherwise
  // the brick's matrix turned. Nothing without a mesh.
  void Render(VKMatrix &m) override;
  void GetBoundingSphere(VKSphere &s) override;
  void GetBoundingBox(VKBox &b) override;
  // Render setting 0x80062 and no lights, on the template and the sprite.
  virtual void OnCreate();
  // The quad mesh made the sprite's; its material the sprite's, or a grey
  // self-lit one made (once) by CreateMaterial.
  void CreateModell();
  void CreateMaterial();
  void DeleteModell();

  // --- sprites made by generator acts
  // A new sprite of this sprite's class outside the brick tree with a
  // copy of its properties (the mesh shared); null when the class makes
  // none.
  QVSprite *Offspring();
  // This sprite's own mesh: a morph clone of the shared one with its own
  // four positions (copied) and its own material list of one slot, holding
  // a clone of the shared mesh's first material when there is one. The
  // clone, or null.
  VKMaterial *OwnMesh();
};

// The doubly linked sprite lists of the generators: G has m_chain, S has
// m_parent, m_left and m_right. Attach puts s at the head of g's list.
template <class G, class S>
void QVChainAttach(G *g, S *s) {
  s->m_parent = g;
  s->m_left = nullptr;
  s->m_right = g->m_chain;
  if (g->m_chain) g->m_chain->m_left = s;
  g->m_chain = s;
}
// Takes s out of its generator's list.
template <class S>
void QVChainDetach(S *s) {
  if (s->m_left)
    s->m_left->m_right = s->m_right;
  else if (s->m_parent && s->m_parent->m_chain == s)
    s->m_parent->m_chain = s->m_right;
  if (s->m_right) s->m_right->m_left = s->m_left;
  s->m_left = s->m_right = nullptr;
}
// Steps every sprite of a list from the head (the next one taken before the
// step); a sprite whose step reports its end is deleted.
template <class S>
void QVChainStep(S *chain) {
  for (S *s = chain; s;) {
    S *next = s->m_right;
    if (s->MyExecute()) {
      s->m_parent = nullptr;
      VKBrick::DeleteTree(s);
    }
    s = next;
  }
}
// Deletes every sprite of the list and empties it.
template <class S>
void QVChainDeleteAll(S *&chain) {
  S *s = chain;
  chain = nullptr;
  while (s) {
    S *next = s->m_right;
    s->m_parent = nullptr;
    VKBrick::DeleteTree(s);
    s = next;
  }
}
// A generator's end: its sprites deleted, its host's model dropped and the
// host no longer drawing through it.
template <class G, class S>
void QVChainRelease(G *g, S *host) {
  QVChainDeleteAll(g->m_chain);
  if (!host) return;
  host->DeleteModell();
  if (host->m_parent == g) host->m_parent = nullptr;
}

class QVSpriteProps : public VKModelProps {
 public:
  QV_SPRITE_FIELDS(VK_FIELD_DECLARE)
  QVSpriteProps();
};

using QVSpriteFactory = VKBuiltinBrickFactory<QVSprite, QVSpriteProps>;
extern QVSpriteFactory QVSpriteFactoryInstance;
