// GS texture memory: units of the area above the frame and z buffers,
// managed least-recently-used, and the uploads through the direct-command
// path.
#include "PS2/ps2ren.h"
#include "platform/ee/launcher.h"
#include "platform/vif1/vif1.h"
#include "platform/vif1/vif1pk.h"

int get_exp(int n) {
  if (n & 1) return 0;
  int e = 0;
  while (n && !(n & 1)) {
    n >>= 1;
    e++;
  }
  return e;
}

int get_expNP2(int n) {
  int e = 0;
  while (e < 30 && (1 << e) < n) e++;
  return e;
}

void PS2RenderSystem::tm_evict(TM_Unit *u) {
  if (u->owner) u->owner->tm_p = nullptr;
  u->owner = nullptr;
}

void PS2RenderSystem::tm_unlink_use(TM_Unit *u) {
  if (u->prev) u->prev->next = u->next;
  else if (tm_root == u) tm_root = u->next;
  if (u->next) u->next->prev = u->prev;
  else if (tm_last == u) tm_last = u->prev;
  u->next = u->prev = nullptr;
}

void PS2RenderSystem::tm_append_use(TM_Unit *u) {
  u->prev = tm_last;
  u->next = nullptr;
  if (tm_last) tm_last->next = u;
  else tm_root = u;
  tm_last = u;
}

void PS2RenderSystem::tm_delete(TM_Unit *u) {
  u->_next = tm_free;
  tm_free = u;
}

void PS2RenderSystem::tm_init() {
  if (!TM_BASE) TM_BASE = new TM_Unit[TM_UNITS];
  tm_free = nullptr;
  for (int i = TM_UNITS - 1; i >= 0; i--) {
    TM_BASE[i] = TM_Unit{};
    TM_BASE[i].paddr = 16380 - 4 * i;
    tm_delete(&TM_BASE[i]);
  }
  tm_head = tm_free;
  tm_free = tm_free->_next;
  tm_head->_next = nullptr;
  tm_root = tm_last = nullptr;
  tm_clear();
}

void PS2RenderSystem::tm_clear() {
  for (TM_Unit *u = tm_head->_next; u;) {
    TM_Unit *n = u->_next;
    tm_evict(u);
    tm_delete(u);
    u = n;
  }
  tm_evict(tm_head);
  tm_head->_next = tm_head->next = tm_head->prev = nullptr;
  tm_head->taddr = FONT_ADDRESS;
  tm_head->size = TM_TOP - FONT_ADDRESS;
  tm_head->cnt = 0;
  tm_root = tm_last = tm_head;
  tm_maxsize = tm_head->size - 32;
  tm_cnt = 1;
}

void PS2RenderSystem::tm_unlock(VKRendTex *rt) {
  if (rt->tm_p) rt->tm_p->cnt = 0;
  rt->flags = 1;
}

// One search from the least recently used unit: a unit of an earlier epoch
// that is large enough (merged with the units after it in address order
// while they are candidates too) is chosen. Every search starts a new epoch.
TM_Unit *PS2RenderSystem::tm_search(int need) {
  auto candidate = [this](const TM_Unit *u) { return u->cnt != -1 && u->cnt < tm_cnt; };
  TM_Unit *found = nullptr;
  for (TM_Unit *u = tm_root; u && !found; u = u->next) {
    if (!candidate(u)) continue;
    for (;;) {
      if (u->size >= need && tm_free) {
        found = u;
        break;
      }
      TM_Unit *f = u->_next;
      if (!f || !candidate(f)) break;
      u->size += f->size;
      u->_next = f->_next;
      tm_evict(f);
      tm_unlink_use(f);
      tm_delete(f);
    }
  }
  tm_cnt += 1;
  return found;
}

int PS2RenderSystem::tm_load(VKRendTex *rt) {
  if (rt->size_tmem == 0) return 1;
  if (TM_Unit *u = rt->tm_p) {
    if (rt->flags == 1) {
      rt->flags = 0;
      u->cnt = 0;
    }
    tm_unlink_use(u);
    tm_append_use(u);
    return 1;
  }
  int need = rt->flags == 2 ? tm_maxsize : rt->size_tmem;
  TM_Unit *u = tm_search(need);
  if (!u) {
    pm_dc_flusha();
    u = tm_search(need);
  }
  if (!u) {
    rt->tex.addr = rt->pal.addr = 0;
    return 0;
  }
  tm_evict(u);
  TM_Unit *n = tm_free;
  tm_free = n->_next;
  n->size = need;
  n->taddr = u->taddr + u->size - need;
  u->size -= need;
  n->_next = u->_next;
  u->_next = n;
  tm_append_use(n);
  n->cnt = rt->flags == 2 ? -1 : tm_cnt;
  n->owner = rt;
  rt->tm_p = n;
  rt->tex.addr = n->taddr;
  rt->pal.addr = n->paddr;
  if (rt->notexturebody == 0) {
    if (rt->tex.pfor == 19)
      LoadTex(rt->tex.addr, 0, rt->tex.bwid / 2, rt->tex_body, rt->size_qw, 0, 0, rt->width / 2, rt->height / 2);
    else
      LoadTex(rt->tex.addr, rt->tex.pfor, rt->tex.bwid, rt->tex_body, rt->size_qw, 0, 0, rt->width, rt->height);
    if (rt->pal_body) LoadTex(rt->pal.addr, 0, 1, rt->pal_body, 64, 0, 0, 16, 16);
  }
  return 1;
}

void PS2RenderSystem::LoadTex(int dbp, int psm, int dbw, const void *data, int qwc, int x, int y, int w, int h) {
  if (!data || qwc <= 0) return;
  // 7 quadwords for the first part, 3 for each further one of 32,767.
  int parts = (qwc + 0x7FFE) / 0x7FFF;
  if (7 + 3 * (parts - 1) > 30) plat::fatal("ps2ren: texture upload too large for a direct command");
  sceVif1Packet pk;
  sceVif1PkInit(&pk, a_dcomm);
  sceVif1PkRefLoadImage(&pk, (uint16_t)dbp, (uint8_t)psm, (uint8_t)dbw, data, (uint32_t)qwc, (uint32_t)x, (uint32_t)y,
                        (uint32_t)w, (uint32_t)h);
  // FLUSHA first: the GS finishes earlier drawing before the texels change.
  a_dcomm[1] = (a_dcomm[1] & ~0xFFFFFFFFull) | plat::vif_code(plat::VIF_FLUSHA, 0, 0);
  pm_dcomm_swap(pk.numlen);
}
