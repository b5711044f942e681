// Materials.
#include "VK/vkmat.h"

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkrender.h"

// Loads, edits and clones materials, whose textures sit in an array of counted references, the
// phases. Load fills the fields from tagged chunks and CreateClone copies them from another
// material; both announce the result to the render system only once it is complete. The array has
// more slots than counted phases at times: num_phases says how many are in use, m_nPhaseSlots how
// many may be indexed. Code that replaces the array while keeping its textures copies the
// references before deleting the old one, so no texture loses its last reference in between.
VKMaterialFactory VKMaterialFactoryInstance;

namespace {

constexpr int32_t kTEXP = VKChunkTag("TEXP");
constexpr int32_t kREFL = VKChunkTag("REFL");
constexpr int32_t kBUMP = VKChunkTag("BUMP");
constexpr int32_t kCOLS = VKChunkTag("COLS");
constexpr int32_t kSHIN = VKChunkTag("SHIN");
constexpr int32_t kSILL = VKChunkTag("SILL");
constexpr int32_t kTRAN = VKChunkTag("TRAN");
constexpr int32_t kCHRO = VKChunkTag("CHRO");
constexpr int32_t kSMOO = VKChunkTag("SMOO");
constexpr int32_t kTWOS = VKChunkTag("TWOS");
constexpr int32_t kCLAM = VKChunkTag("CLAM");
constexpr int32_t kCOLT = VKChunkTag("COLT");

// The smallest stored resource reference: class id and two string lengths.
constexpr int32_t kMinRefBytes = 12;

// Callers carry on as if their check had passed, so this must not return.
[[noreturn]] void LoadError(const char *text) { VKDiag__errorS("Load error: %s\n", text); }

// A texture reference; one naming a resource that is not a texture refers
// to nothing.
void LoadTextureRef(VKFile &file, VKTextureRef &ref) {
  ref.Load(file);
  if (!ref.Get()) VKLetGo(ref);
}

}  // namespace

VKMaterial *VKMaterialOf(VKResource *res) { return dynamic_cast<VKMaterial *>(res); }

void VKTextureRef::SetID(int32_t id) { Change(id && vkCache ? vkCache->GetRes(id) : nullptr); }

int32_t VKTextureRef::GetID() const {
  VKResource *r = GetRes();
  return r ? r->GetCacheID() : 0;
}

VKMaterial::~VKMaterial() {
  // Comes first, while hwMat and the texture references are still in place.
  if (VKRenderSystem *r = VKGetRenderSystem()) r->DeleteMaterial(this);
  DeletePhases();
  idBump.Change(nullptr);
  idRefl.Change(nullptr);
}

int VKMaterial::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKMATERIAL_VERSION) LoadError("Invalid material version.");
  int32_t id = 0;
  // Chunks may come in any order; one that is absent leaves its fields as they were.
  while (file.ReadChunkID(id)) {
    if (id == kTEXP) {
      int32_t n = 0;
      file.ReadInt(n);
      // Checked before allocating, in 64 bits because n * 12 can overflow 32. With 100 bytes left,
      // 8 references (96 bytes) pass and 9 (108) are refused.
      if (n >= 1 && (int64_t)n * kMinRefBytes > VKChunkBytesLeft(file)) LoadError("Bad resource reference.");
      // A repeated chunk replaces the earlier phases instead of adding to them.
      DeletePhases();
      if (n >= 1) ResizePhases(n);
      num_phases = n >= 1 ? n : 0;
      for (int32_t i = 0; i < num_phases; i++) LoadTextureRef(file, phases[i]);
    } else if (id == kREFL) {
      LoadTextureRef(file, idRefl);
    } else if (id == kBUMP) {
      LoadTextureRef(file, idBump);
    } else if (id == kCOLS) {
      file.ReadColor(&ambient, 1, 0);
      file.ReadColor(&diffuse, 1, 0);
      file.ReadColor(&specular, 1, 0);
    } else if (id == kSHIN) {
      file.ReadReal(shininess);
      file.ReadReal(shinstrength);
    } else if (id == kSILL) {
      file.ReadReal(selfillum);
    } else if (id == kTRAN) {
      file.ReadReal(transparency);
    } else if (id == kCHRO) {
      file.ReadInt(chromaKey);
    } else if (id == kSMOO) {
      file.ReadInt(smooth);
    } else if (id == kTWOS) {
      file.ReadInt(twosided);
    } else if (id == kCLAM) {
      file.ReadInt(clamping);
    } else if (id == kCOLT) {
      file.ReadInt(coli_type);
    }
    // Also steps over unknown chunks and unread remainders, so the next id is read from the right
    // place.
    file.SkipChunk();
  }
  act_phase = 0;
  if (VKRenderSystem *r = VKGetRenderSystem()) r->CreateMaterial(this);
  return 1;
}

void VKMaterial::SetColor(VKColorRGB &c, float r, float g, float b) {
  c.r = VKColorByte(r);
  c.g = VKColorByte(g);
  c.b = VKColorByte(b);
}

// Not the inverse of SetColor: 1.0 is stored as 128 and read back as 128.0, which SetColor would
// turn into 64.
void VKMaterial::GetColor(const VKColorRGB &c, float &r, float &g, float &b) {
  r = (float)c.r;
  g = (float)c.g;
  b = (float)c.b;
}

// --- phases -----------------------------------------------------------------------

void VKMaterial::ResizePhases(int32_t slots) {
  auto *a = new VKTextureRef[(size_t)slots];
  // Bounded by both sizes: growing from 2 to 4 slots copies 0 and 1 and leaves 2 and 3 empty. The
  // caller sets num_phases.
  for (int32_t i = 0; i < m_nPhaseSlots && i < slots; i++) a[i].Change(phases[i].GetRes());
  delete[] phases;
  phases = a;
  m_nPhaseSlots = slots;
}

VKTextureRef *VKMaterial::Phase(int32_t i) const {
  if (i < 0) i = act_phase;
  // Tests against the slots, not the count, so a slot past num_phases can still be reached.
  return phases && i >= 0 && i < m_nPhaseSlots ? &phases[i] : nullptr;
}

void VKMaterial::SetNumPhases(int32_t n) {
  if (n > m_nPhaseSlots) ResizePhases(n);
  num_phases = n;
}

int VKMaterial::SetActPhase(int32_t i) {
  bool below = i < num_phases;
  act_phase = below ? i : 0;
  return below;
}

VKTexture *VKMaterial::GetTexture(int32_t i) const {
  VKTextureRef *p = Phase(i);
  return p ? p->Get() : nullptr;
}

void VKMaterial::SetTexture(int32_t i, VKTexture *t) {
  if (VKTextureRef *p = Phase(i)) p->Change(t);
}

int32_t VKMaterial::GetIdText(int32_t i) const {
  VKTextureRef *p = Phase(i);
  return p ? p->GetID() : 0;
}

void VKMaterial::SetIdText(int32_t i, int32_t id) {
  if (VKTextureRef *p = Phase(i)) p->SetID(id);
}

int VKMaterial::SetNextPhase(int32_t id) {
  int32_t n = num_phases > 0 ? num_phases : 0;
  auto *a = new VKTextureRef[(size_t)n + 1];
  // Copies only counted phases: with 2 in use out of 4 slots, the new array has 3, and references
  // in the unused slots go with the old one.
  for (int32_t i = 0; i < n && i < m_nPhaseSlots; i++) a[i].Change(phases[i].GetRes());
  a[n].SetID(id);
  delete[] phases;
  phases = a;
  m_nPhaseSlots = n + 1;
  num_phases = n + 1;
  return 1;
}

void VKMaterial::DeletePhase(int32_t i) {
  if (i < 0 || i >= num_phases) return;
  // Deleting phase 1 of 3 copies phase 2 into slot 1; slot 2 keeps its reference too, though the
  // count is now 2.
  for (int32_t j = i; j + 1 < num_phases && j + 1 < m_nPhaseSlots; j++) phases[j].Change(phases[j + 1].GetRes());
  if (--num_phases == 0) DeletePhases();
}

void VKMaterial::DeletePhases() {
  delete[] phases;
  phases = nullptr;
  m_nPhaseSlots = 0;
  num_phases = 0;
}

int32_t VKMaterial::CreateClone(int) {
  auto *m = new VKMaterial;
  if (num_phases > 0) {
    m->ResizePhases(num_phases);
    for (int32_t i = 0; i < num_phases && i < m_nPhaseSlots; i++) m->phases[i].Change(phases[i].GetRes());
  }
  m->num_phases = num_phases;
  m->act_phase = 0;
  m->idRefl.Change(idRefl.GetRes());
  m->idBump.Change(idBump.GetRes());
  m->ambient = ambient;
  m->diffuse = diffuse;
  m->specular = specular;
  m->shininess = shininess;
  m->shinstrength = shinstrength;
  m->selfillum = selfillum;
  m->transparency = transparency;
  m->chromaKey = chromaKey;
  m->smooth = smooth;
  m->twosided = twosided;
  m->clamping = clamping;
  m->coli_type = coli_type;
  if (VKRenderSystem *r = VKGetRenderSystem()) r->CreateMaterial(m);
  int32_t id = vkCache ? vkCache->AddEntry(m) : 0;
  // The destructor also withdraws the clone from the render system, undoing the announcement
  // above.
  if (!id) delete m;  // nothing can refer to it
  return id;
}
