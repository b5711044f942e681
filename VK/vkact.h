// Acts: behaviour objects attached to a brick, and their templates.
#pragma once
#include "VK/vkbase.h"

struct VKColiInfo;

class VKAct : public VKBase {
 public:
  VKPropID m_OnActivate;    // object activated when this act is activated
  VKPropID m_OnDeactivate;  // object activated when this act is deactivated
  VKActProps *m_pProps = nullptr;
  // Where this act stands in the trigger chain now running (kChain... bits).
  uint8_t m_nChain = 0;
  static constexpr uint8_t kChainActivating = 1;    // inside its own Activate
  static constexpr uint8_t kChainDeactivating = 2;  // inside its own Deactivate
  static constexpr uint8_t kChainReported = 4;      // its loop has been reported

  VKAct();
  ~VKAct() override;

  int32_t GetMainType() override { return VK_MAINTYPE_ACT; }
  VKBaseFactory *GetBaseFactory() override { return GetActFactory(); }
  // Copies every property of the class from the template.
  virtual void Init(VKActProps *props);
  // Makes a template out of the live act.
  virtual VKActProps *CreateProps();
  virtual VKActFactory *GetActFactory();
  virtual void OnCopy(VKAct *) {}
  virtual void Execute() {}
  virtual void OnRender() {}
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}
  virtual void OnBackup() {}
  // Copies every property from the template again; nothing without one.
  virtual void UpdateProps();
  virtual void OnAutoCollision(VKColiInfo *, int) {}

  // Activation (the pair flag bit 2 / previous-frame bit 2). Activate sets
  // both, calls OnActivate and requests m_OnActivate; Deactivate calls
  // OnDeactivate, clears both and activates m_OnDeactivate. Each returns at
  // once when the previous-frame bit already says it was done. With persist,
  // the template's flag word follows when this act is the template's own.
  // A trigger chain that leads back to an act while it is being activated
  // further up the same chain is not followed again (the first time, one
  // line on the debug output names the act); one that reaches it while it
  // is being deactivated is dropped, the deactivation under way finishing
  // the job. Requests in a later frame are followed as always.
  void Activate(int persist);
  void Deactivate(int persist);
  // The act-side request: with deactivateSelf, Deactivate(1) first; then
  // VKRequest(id, activate, persist). The third argument is not read.
  void Request(int32_t id, int activate, int spare, int deactivateSelf, int persist);

  // All properties of src (same class), then OnCopy.
  void Copy(VKAct *src);
  VKBrick *GetOwner() const { return m_pParent; }
  void SetOwner(VKBrick *owner) { m_pParent = owner; }
  VKAct *GetNext() const { return static_cast<VKAct *>(m_pNext); }
  VKActProps *GetProps() const { return m_pProps; }
  void SetProps(VKActProps *props) { m_pProps = props; }
  static VKActFactory *Factory();

  // Owner's act list: take this act out (its own links stay), the act before
  // it, insert after another act, put another act in its place.
  void Remove();
  VKAct *GetPrev() const;
  void InsertAfter(VKAct *after);
  void Replace(VKAct *other);
  // Writes the owner and next-act ids into the template.
  void UpdateHierarchy();

  // Deactivates an active act (its target fires), then takes it out of its
  // owner's list and destroys it: when the call returns the act is gone, its
  // id names nothing and its handles are dead. Its memory is freed at once,
  // or, while a walk of the game object's trees runs, when the walk ends
  // (VKGame::Retire). An act deleted already is left alone.
  static void DeleteAct(VKAct *act);
  // The act's part of a deletion; see VKGame::Retire.
  void Retire();
  // DeleteAct, destroying the act's template too.
  static void DeleteActProps(VKAct *act);
};

// The request that carries the trigger chain: creates the object of the id
// when it does not exist (VKGame::Create), then activates or deactivates it
// when it is an act. An id naming a brick or anything else that is not an
// act is refused after the creation step; id 0 does nothing.
void VKRequest(int32_t id, int activate, int persist);

class VKActProps : public VKBaseProps {
 public:
  VKPropID m_OnActivate;
  VKPropID m_OnDeactivate;
  VKAct *m_pCreated = nullptr;  // the act made from this template by the game object

  VKActProps() = default;
  ~VKActProps() override;

  // A new act of the template's class with the template's id, initialised
  // from it; not registered anywhere.
  VKAct *Create();
  // The next act template of the owner brick's template, or null.
  VKActProps *GetNext() const;
  VKAct *GetCreated() const { return m_pCreated; }
  void SetCreated(VKAct *act) { m_pCreated = act; }
  VKActFactory *GetActFactory() const;
  // The common part, then every property of the source's class.
  void Copy(VKActProps *src);
  // A run-time copy of one act: a fresh id from 10,240 and its remap entry.
  VKAct *Clone();
  // Reads an "ACTN" record (the chunk has been entered); null when the
  // record is left out.
  static VKActProps *LoadAct(VKFile &file);
};

// The act template of an id, or null when the id names no act template.
VKActProps *VKGetActProps(int32_t id);

extern VKActFactory VKActFactoryInstance;
