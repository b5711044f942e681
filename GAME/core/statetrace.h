// Creature state changes: every creature act changes its state field
// through TRSetState, which writes, while the trace is on, one line for each
// change (nothing when the value stays):
//   game: state frame F CLASS ID FIELD A -> B
// (F the executed frame, CLASS and ID the act's class and id, FIELD the
// field's name, A the old and B the new value as integers): a record of
// fixed fields led by the frame, like the message lines (gamemsg.h).
#pragma once
#include <cstdint>
#include <type_traits>

class VKAct;

void TRTraceState(const VKAct *act, const char *field, int32_t from, int32_t to);

template <class T>
void TRSetState(const VKAct *act, T &field, std::type_identity_t<T> value, const char *name) {
  if (field != value) TRTraceState(act, name, (int32_t)field, (int32_t)value);
  field = value;
}
