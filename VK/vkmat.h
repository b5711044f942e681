// Materials: the surface description ("GMAT") that a mesh's material slots
// refer to: texture phases (the textures texture animation steps through,
// with the active one), reflection and bump textures, ambient, diffuse and
// specular colours, the scalar surface values and the collision type. On
// load and on cloning a material is announced to the render system
// (CreateMaterial), on destruction withdrawn (DeleteMaterial).
#pragma once
#include <cstdint>

#include "VK/vkres.h"
#include "VK/vktex.h"
#include "VK/vktypes.h"

constexpr int32_t VKCLASS_GMAT = VKChunkTag("GMAT");
constexpr int32_t VKMATERIAL_VERSION = 19980409;

// A counted pointer to a texture. It holds one reference on its resource;
// reading it gives the texture, or null when the resource is none or not a
// texture.
class VKTextureRef : public VKResRef {
 public:
  VKTexture *Get() const { return VKTextureOf(GetRes()); }
  operator VKTexture *() const { return Get(); }
  VKTexture *operator->() const { return Get(); }
  bool operator==(const VKTexture *t) const { return Get() == t; }
  bool operator!=(const VKTexture *t) const { return Get() != t; }
  VKTextureRef &operator=(VKTexture *t) {
    Change(t);
    return *this;
  }
  // Refers to the resource of a cache slot (nothing for 0 or an empty slot).
  void SetID(int32_t id);
  // The cache slot of the resource, 0 for none.
  int32_t GetID() const;
};

class VKMaterial : public VKResource {
 public:
  void *hwMat = nullptr;  // the render system's own data
  int32_t num_phases = 0;
  int32_t act_phase = 0;
  VKTextureRef *phases = nullptr;  // m_nPhaseSlots entries, num_phases of them in use
  VKTextureRef idRefl;
  VKTextureRef idBump;
  VKColorRGB ambient = {0, 0, 0, 128};
  VKColorRGB diffuse = {0, 0, 0, 128};
  VKColorRGB specular = {0, 0, 0, 128};
  float shininess = 0;
  float shinstrength = 0;
  float selfillum = 0;
  float transparency = 0;
  int32_t chromaKey = 0;
  int32_t smooth = 0;
  int32_t twosided = 0;
  int32_t clamping = 0;
  int32_t coli_type = 0;

  VKMaterial() = default;
  // DeleteMaterial, DeletePhases, then the bump and reflection references.
  ~VKMaterial() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GMAT; }

  // Colours: a component c becomes the integer part of c x 128 for c <= 1.0,
  // else of c x 0.502 (the 0 .. 255 scale); alpha stays.
  void SetAmbient(float r, float g, float b) { SetColor(ambient, r, g, b); }
  void SetDiffuse(float r, float g, float b) { SetColor(diffuse, r, g, b); }
  void SetSpecular(float r, float g, float b) { SetColor(specular, r, g, b); }
  // The bytes as floats (128 being full).
  void GetAmbient(float &r, float &g, float &b) const { GetColor(ambient, r, g, b); }
  void GetDiffuse(float &r, float &g, float &b) const { GetColor(diffuse, r, g, b); }
  void GetSpecular(float &r, float &g, float &b) const { GetColor(specular, r, g, b); }

  void SetShininess(float v) { shininess = v; }
  float GetShininess() const { return shininess; }
  void SetShinStrength(float v) { shinstrength = v; }
  void SetSelfIllum(float v) { selfillum = v; }
  float GetSelfIllum() const { return selfillum; }
  void SetTransparency(float v) { transparency = v; }
  float GetTransparency() const { return transparency; }
  void SetChromaKey(int32_t v) { chromaKey = v; }
  void SetSmooth(int32_t v) { smooth = v; }
  int32_t GetSmooth() const { return smooth; }
  void SetTwosided(int32_t v) { twosided = v; }
  int32_t GetTwosided() const { return twosided; }
  void SetClamping(int32_t v) { clamping = v; }
  int32_t GetClamping() const { return clamping; }
  void SetColiType(int32_t v) { coli_type = v; }
  int32_t GetColiType() const { return coli_type; }
  void SetHwMat(void *hw) { hwMat = hw; }
  void *GetHwMat() const { return hwMat; }

  // --- phases
  int32_t GetNumPhases() const { return num_phases; }
  // Stores the count; a phase array with fewer slots grows to n slots (the
  // references kept, the new slots empty), so every counted phase exists.
  void SetNumPhases(int32_t n);
  int32_t GetActPhase() const { return act_phase; }
  // Selects phase i when i is below the count (returns 1), else phase 0
  // (returns 0).
  int SetActPhase(int32_t i);
  VKTextureRef *GetPhases() const { return phases; }
  // The texture of phase i (the active phase for a negative i); null
  // without a phase array or for a phase outside it.
  VKTexture *GetTexture(int32_t i) const;
  void SetTexture(int32_t i, VKTexture *t);
  // The cache id of phase i's texture (the active phase for a negative i);
  // 0 without phases or for an empty phase.
  int32_t GetIdText(int32_t i) const;
  // Phase i refers to the cached resource of id.
  void SetIdText(int32_t i, int32_t id);
  VKTextureRef &GetIdRefl() { return idRefl; }
  VKTextureRef &GetIdBump() { return idBump; }
  void SetIdRefl(int32_t id) { idRefl.SetID(id); }
  void SetIdBump(int32_t id) { idBump.SetID(id); }
  // Appends a phase referring to the cached resource of id; returns 1.
  int SetNextPhase(int32_t id);
  // Moves the later phases down by one and lowers the count; the array
  // keeps its slots. Deleting the last phase deletes them all.
  void DeletePhase(int32_t i);
  // Releases every phase reference and the array.
  void DeletePhases();

  // A new cached material with the same textures (its own references),
  // colours and values, active phase 0 and no render-system data; announced
  // to the render system. Its cache id (0 when the cache is full).
  int32_t CreateClone(int = 0);

  // Slots of the phase array (at least num_phases).
  int32_t GetPhaseSlots() const { return m_nPhaseSlots; }

 private:
  int32_t m_nPhaseSlots = 0;
  VKTextureRef *Phase(int32_t i) const;
  void ResizePhases(int32_t slots);
  static void SetColor(VKColorRGB &c, float r, float g, float b);
  static void GetColor(const VKColorRGB &c, float &r, float &g, float &b);
};

class VKMaterialFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKMaterial"; }
  int32_t GetClassId() override { return VKCLASS_GMAT; }
  VKResource *Create() override { return new VKMaterial; }
  int Regeneratable() override { return 0; }
};

extern VKMaterialFactory VKMaterialFactoryInstance;

// The material of a resource, or null when it is none.
VKMaterial *VKMaterialOf(VKResource *res);
