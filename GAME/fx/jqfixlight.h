// Baked point lights and the model effects of the machine stages.
//
// JQFixLight lights level geometry without the renderer's light lists: at
// activation it finds every model template of the world that lies within
// its reach ("maxdist" around the mesh box) and belongs to its light set
// ("lightset", 0: every model), and computes once per vertex how strongly
// the vertex receives a point light at the owner's world position (its
// rate: a fall-off linear in the squared distance between "mindist" and
// "maxdist", times the cosine to the vertex normal unless "type" is 1).
// From then on, whenever a channel of its colour ("colr", "colg", "colb",
// -255..255) has moved by 4 applied units (half the property units) since
// the value last applied, it adds the change, scaled by each vertex's rate,
// to the stored vertex colours. The colours written are shared data: the
// template's static colour list, else the mesh's own colours, so every
// model using them shows the light (two templates sharing a mesh without
// static colours light its colours twice). Bytes clamp at 0 and 255 and the clipped
// part is lost for good. Deactivation writes colour 0 (the instance keeps
// it) and applies that, which takes the contribution out within the same
// threshold, then forgets the rates. A record keeps the template and mesh
// it lights by id and looks its colour array up again at each update
// (skipped while it is gone), over min(vertices, colours) entries.
//
// JQDiscoLight cycles the fix light of its brick through the channels;
// JQFlashLight drives it through a flash cycle of four phases (down, rise,
// up, fall; "state" names the phase that starts next) with fixed or random
// lengths and an optional number of cycles; JQFutofeny spreads the flash
// lights under and after its brick evenly over one cycle (their templates'
// "phase"). A flash light whose four lengths are all 0 passes the whole
// cycle once a frame (one "game:" line).
//
// JQFadeModel fades its model, or every model under its brick, in and out:
// a four-phase cycle (modes 0 and 1) or a phase list text (mode 2, such as
// "W0,30 N90,120;"). The fade reaches a skeleton model as its model alpha,
// a plain model as the grey of its mesh's vertex colours (shared), and a
// brick that is no model as the model alpha of each model below it.
//
// JQWaveAndFade ripples the models directly under its brick: each vertex is
// pushed along the line from the brick's origin by a travelling sine wave
// and the vertex colours pulse with the crests. It keeps a snapshot of the
// meshes (positions and colours, which are shared data) and writes it back
// when it stops, over min(snapshot, current) vertices. JQWaveAndFadeON
// fades the wave in and may switch its brick's JQWaveAndFadeOFF on, which
// takes the snapshot over, fades it out and stops. A wavelength of 0 leaves
// the wave's phase where the distance would put it (no division by 0).
//
// JQProjColliSpheres shows the collision spheres of its brick as rings
// (QVRing children) while it is active.
//
// Trace ("game:" lines):
//   JQFlashLight ID: all phase lengths 0: one cycle a frame in frame N
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKModel;
class VKMesh;
class VKModelProps;
class QVRing;

// --- the fix light --------------------------------------------------------------------

#define JQ_FIXLIGHT_TEMPLATE_FIELDS(X)                 \
  X(VKPropIntList, type, 0)     /* 1: distance only */ \
  X(VKPropReal, mindist, 0.0f)

#define JQ_FIXLIGHT_FIELDS(X)    \
  X(VKPropReal, maxdist, 100.0f) \
  X(VKPropReal, colr, -255.0f)   \
  X(VKPropReal, colg, 255.0f)    \
  X(VKPropReal, colb, -255.0f)   \
  X(VKPropLightSet, lightset, 0)

class JQFixLightProps : public VKActProps {
 public:
  JQ_FIXLIGHT_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  JQ_FIXLIGHT_FIELDS(VK_FIELD_DECLARE)
  JQFixLightProps();
};

// The rates of one lit model. The colour array is found again from the
// template (its static colours) or the mesh at each update.
struct FLRATES {
  int32_t templ = 0;   // the model template's id when its static colours are lit, else 0
  int32_t mesh = 0;    // the mesh's cache id when its own colours are lit
  int32_t vnum = 0;    // vertices with a rate: min(vertices, colours) at activation
  std::vector<float> rate;
};

class JQFixLight : public VKAct {
 public:
  JQ_FIXLIGHT_FIELDS(VK_FIELD_DECLARE)
  float prevcolr = 0, prevcolg = 0, prevcolb = 0;
  std::vector<FLRATES> flrates;  // in the order built
  int32_t active = 0;            // 1 while the rates exist

  JQFixLight();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  void Reset() {}
  // Prepares the light for this one model (no light-set or reach test).
  void Reset(VKModel *model);
  // The colour array a record writes now and its usable length; null when gone.
  static VKColorRGB *Colors(const FLRATES &r, int32_t &n);

 private:
  struct Setup {
    float min2, max2;
    VKVect light;
    int32_t type;
  };
  Setup Prepare();
  void AddRecord(const Setup &s, VKModelProps *templ, VKMesh *mesh, int32_t meshid, const VKMatrix &m);
};

// --- colour drivers --------------------------------------------------------------------

#define JQ_DISCOLIGHT_FIELDS(X) \
  X(VKPropInt, tempo, 1)        \
  X(VKPropInt, step, 1)

class JQDiscoLightProps : public VKActProps {
 public:
  JQ_DISCOLIGHT_FIELDS(VK_FIELD_DECLARE)
  JQDiscoLightProps();
};

class JQDiscoLight : public VKAct {
 public:
  JQ_DISCOLIGHT_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<JQFixLight> fixlight;
  int32_t mr = 0, mg = 0, mb = 0, mc = 0, md = 0;

  JQDiscoLight();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override {}
};

#define JQ_FLASHLIGHT_FIELDS(X) \
  X(VKPropReal, phase, 0.0f)    \
  X(VKPropInt, downt, 1)        \
  X(VKPropInt, riset, 1)        \
  X(VKPropInt, upt, 1)          \
  X(VKPropInt, fallt, 1)        \
  X(VKPropReal, dcolr, 0.0f)    \
  X(VKPropReal, dcolg, 0.0f)    \
  X(VKPropReal, dcolb, 0.0f)    \
  X(VKPropReal, ucolr, 255.0f)  \
  X(VKPropReal, ucolg, 255.0f)  \
  X(VKPropReal, ucolb, 255.0f)  \
  X(VKPropInt, loop, 0)

class JQFlashLightProps : public VKActProps {
 public:
  JQ_FLASHLIGHT_FIELDS(VK_FIELD_DECLARE)
  JQFlashLightProps();
};

class JQFlashLight : public VKAct {
 public:
  // Values of state: the phase that starts next.
  enum : int32_t { RISE = 0, UP = 1, FALL = 2, DOWN = 3 };
  float srr = 0, srg = 0, srb = 0;
  float sfr = 0, sfg = 0, sfb = 0;
  float sr = 0, sg = 0, sb = 0;
  int32_t count = 0;
  int32_t state = 0;
  int32_t loopCount = 0;
  VKHandleRef<JQFixLight> fixlight;
  bool m_toldZero = false;  // the all-zero line was written
  // The template an act made without one (in code) works on.
  std::unique_ptr<JQFlashLightProps> m_ownProps;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override {}

 private:
  JQFlashLightProps &Mp();
  // Starts the phase named by state.
  void StartPhase(JQFixLight *fl);
};

class JQFutofeny : public VKAct {
 public:
  std::vector<JQFlashLightProps *> flashlist;
  int32_t flashnum = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override {}
  void OnDeactivate() override;
  // Counts (or, once the list exists, stores) the flash lights of `first`,
  // the bricks after it and their subtrees.
  void FindFlashLights(VKBrick *first);

 private:
  bool m_filling = false;
};

// --- model fades -----------------------------------------------------------------------

#define JQ_FADEMODEL_FIELDS(X) \
  X(VKPropIntList, mode, 0)    \
  X(VKPropText, list)          \
  X(VKPropInt, time1, 0)       \
  X(VKPropInt, time2, 30)      \
  X(VKPropInt, time3, 60)      \
  X(VKPropInt, time4, 30)      \
  X(VKPropInt, loops, 1)

class JQFadeModelProps : public VKActProps {
 public:
  JQ_FADEMODEL_FIELDS(VK_FIELD_DECLARE)
  float start = 0, end = 1;  // set from mode at activation
  JQFadeModelProps();
};

struct FMPHASE {
  int32_t start = 0, end = 0;
  int32_t type = 0;  // 1 fade in, 2 fade out, 3 fade in (render bit 8); 0 ends the list
};

struct MATENTRY {
  VKHandleRef<VKModel> model;
  float otr = 1;
};

class JQFadeModel : public VKAct {
 public:
  std::vector<FMPHASE> fmphase;
  size_t fmph = 0;  // the current entry
  int32_t framecount = 0;
  float stp = 0;
  float step[4] = {};
  int32_t time[4] = {};
  float trans = 0, prevtrans = 0;
  int32_t state = 0;
  int32_t count = 0;
  int32_t loops = 0;
  int32_t materialnum = 0;
  std::vector<MATENTRY> mattable;
  std::unique_ptr<JQFadeModelProps> m_ownProps;  // see JQFlashLight

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  void Scan(VKBrick *mbr, int onlythis, int justcount);
  // The entries of a phase list text (upper-cased in place) and the end entry.
  static std::vector<FMPHASE> InterpretPhaseList(char *text);

 private:
  JQFadeModelProps &Mp();
  void FadeStep();
};

// --- wave and fade ---------------------------------------------------------------------

class JQWaveAndFadeProps : public VKActProps {
 public:
  VKPropReal fadedphase, fadedamp, fadedlambda, fadedspeed;
  VKPropReal phase, amp, lambda, speed;
  VKPropInt fadetime;
  VKPropReal colr, colg, colb;
  VKPropReal contrast;
  JQWaveAndFadeProps();
};

class JQWaveAndFadeONProps : public JQWaveAndFadeProps {
 public:
  VKPropInt offtime;
  JQWaveAndFadeONProps() { offtime = 0; }
};

class JQWaveAndFadeOFFProps : public JQWaveAndFadeProps {};

struct MODELLIST {
  VKHandleRef<VKModel> model;
  int32_t meshid = 0;
  std::vector<VKVect> savedvertices;
  std::vector<VKColorRGB> savedcolors;  // the colour array's colours (the array itself is
                                        // found through the model at each use)
  float pcr = 0, pcg = 0, pcb = 0;
  float charsize = 0;
};

class JQWaveAndFade : public VKAct {
 public:
  float amp = 0, lambda = 0, phase = 0, speed = 0;
  float colr = 1, colg = 1, colb = 1;
  float fade = 1, fadestep = 1, fadephase = 0;
  int32_t state = 0;
  std::vector<MODELLIST> modellist;
  bool m_hasList = false;  // a snapshot is held (possibly of no model)
  std::unique_ptr<JQWaveAndFadeProps> m_ownProps;  // see JQFlashLight

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  int WaveModel(MODELLIST *ml, float amp, float lambda, float phase);
  // The template (a private one for an act made in code).
  JQWaveAndFadeProps &Mp();

 protected:
  void Snapshot();
  void TakeEntry(MODELLIST &ml, VKModel *model);
  // The array the act writes for a model now (see TakeEntry) and its length.
  static VKColorRGB *ColorList(VKModel *model, int32_t &n);
  void Restore();
};

class JQWaveAndFadeOFF;

class JQWaveAndFadeON : public JQWaveAndFade {
 public:
  int32_t offtime = 0;
  VKHandleRef<JQWaveAndFadeOFF> kikapcsolo;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQWaveAndFadeOFF : public JQWaveAndFade {
 public:
  VKHandleRef<JQWaveAndFadeON> bekapcsolo;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

// --- collision-sphere rings --------------------------------------------------------------

#define JQ_PROJCOLLISPHERES_FIELDS(X) \
  X(VKPropReal, colr, 0.5f)           \
  X(VKPropReal, colg, 1.0f)           \
  X(VKPropReal, colb, 0.7f)           \
  X(VKPropInt, sides, 12)

class JQProjColliSpheresProps : public VKActProps {
 public:
  JQ_PROJCOLLISPHERES_FIELDS(VK_FIELD_DECLARE)
  JQProjColliSpheresProps();
};

class JQProjColliSpheres : public VKAct {
 public:
  std::vector<VKHandleRef<QVRing>> ringlist;
  int32_t ringcount = 0;
  int32_t saverendset = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  QVRing *CreateRing(VKBrick *b, const VKVect &centre, float radius, float red, float green, float blue);
};

using JQFixLightFactory = VKActFactoryOf<JQFixLight, JQFixLightProps>;
using JQDiscoLightFactory = VKActFactoryOf<JQDiscoLight, JQDiscoLightProps>;
using JQFlashLightFactory = VKActFactoryOf<JQFlashLight, JQFlashLightProps>;
using JQFutofenyFactory = VKActFactoryOf<JQFutofeny, VKActProps>;
using JQFadeModelFactory = VKActFactoryOf<JQFadeModel, JQFadeModelProps>;
using JQWaveAndFadeFactory = VKActFactoryOf<JQWaveAndFade, JQWaveAndFadeProps>;
using JQWaveAndFadeONFactory = VKActFactoryOf<JQWaveAndFadeON, JQWaveAndFadeONProps>;
using JQWaveAndFadeOFFFactory = VKActFactoryOf<JQWaveAndFadeOFF, JQWaveAndFadeOFFProps>;
using JQProjColliSpheresFactory = VKActFactoryOf<JQProjColliSpheres, JQProjColliSpheresProps>;
extern JQFixLightFactory JQFixLightFactoryInstance;
extern JQDiscoLightFactory JQDiscoLightFactoryInstance;
extern JQFlashLightFactory JQFlashLightFactoryInstance;
extern JQFutofenyFactory JQFutofenyFactoryInstance;
extern JQFadeModelFactory JQFadeModelFactoryInstance;
extern JQWaveAndFadeFactory JQWaveAndFadeFactoryInstance;
extern JQWaveAndFadeONFactory JQWaveAndFadeONFactoryInstance;
extern JQWaveAndFadeOFFFactory JQWaveAndFadeOFFFactoryInstance;
extern JQProjColliSpheresFactory JQProjColliSpheresFactoryInstance;
