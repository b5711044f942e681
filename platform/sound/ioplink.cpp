/*
 * Passes three calls on to functions that may be absent from the link, testing each one's address
 * first, since calling an unlinked weak function would jump to address zero.
 */
#include "platform/sound/ioplink.h"

namespace plat {

// Weak references: null until the I/O-processor layer is linked in.
void *iop_ptr(uint32_t addr, size_t size) __attribute__((weak));
void iop_register_server(uint32_t id, IopServer *server) __attribute__((weak));
void iop_register_module(const char *name, void (*on_load)()) __attribute__((weak));

uint8_t *snd_iop_span(uint32_t addr, uint32_t size) {
  if (!iop_ptr) return nullptr;
  return (uint8_t *)iop_ptr(addr, size);
}

// True means only that the call was passed on.
bool snd_register_server(uint32_t id, IopServer *server) {
  if (!iop_register_server) return false;
  iop_register_server(id, server);
  return true;
}

bool snd_register_module(const char *name, void (*on_load)()) {
  if (!iop_register_module) return false;
  iop_register_module(name, on_load);
  return true;
}

}  // namespace plat
