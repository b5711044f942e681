// The sound code's links to the I/O-processor layer (platform/iop/sif.h):
// its memory and its server and module registries.
//
// They are reached through weak references so that the sound processor and
// its driver build and run on their own; with the I/O-processor layer linked
// in (the program), every call goes straight through. Without it the memory
// is absent (transfers through it fail) and registration does nothing.
#pragma once
#include <cstdint>

#include "platform/iop/sif.h"

namespace plat {

// I/O-processor memory [addr, addr + size), or null when outside it (or when
// the I/O-processor layer is not linked in).
uint8_t *snd_iop_span(uint32_t addr, uint32_t size);
// Registers a server / a module loader when the I/O-processor layer is there;
// false otherwise.
bool snd_register_server(uint32_t id, IopServer *server);
bool snd_register_module(const char *name, void (*on_load)());

}  // namespace plat
