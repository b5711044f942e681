// Acts: behaviour objects attached to a brick, and their templates.
#pragma once
#include "VK/vkbase.h"

struct VKColiInfo;

class VKAct : public VKBase {
 public:
  VKPropID m_OnActivate;    // object activated when this act is activated
  VKPropID m_OnDeactivate;  // object activated when this act is deactivated
  VKActProps *m_pProps = nullptr;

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

  // All properties of src (same class), then OnCopy.
  void Copy(VKAct *src);
  VKBrick *GetOwner() const { return m_pParent; }
  void SetOwner(VKBrick *owner) { m_pParent = owner; }
  VKAct *GetNext() const { return static_cast<VKAct *>(m_pNext); }
  VKActProps *GetProps() const { return m_pProps; }
  void SetProps(VKActProps *props) { m_pProps = props; }
  static VKActFactory *Factory();
};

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
