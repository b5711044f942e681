# The layer check: every quoted #include in the program's layers and the
# tools goes down the order
#   platform < engine < console < game < main < tools
# (a file may include its own layer and the layers below it). The engine is
# VK/ with the console layer's base services it uses; the rest of PS2/ is the
# console layer, PS2/main.cpp the program's entry above the game.
#   cmake -DROOT=<source folder> -P scripts/check-layers.cmake
# Inside the game the rooms keep an order of their own (a room may include
# itself and the rooms below it):
#   base (core, fx, dialog) < maps < player < creatures, frontend < devices < levels
# The player room offers one header to the rooms below it, GAME/player/player.h
# (the player as the rest of the game reaches it); its other headers, the
# control act's GAME/player/ctrl.h above all, stay above them.
# Prints each wrong-way include and fails; silent when all is in order.
if(NOT ROOT)
  message(FATAL_ERROR "check-layers: ROOT (the source folder) is not set")
endif()

# The console layer's base services, which belong to the engine.
set(ENGINE_PS2 PS2/asciistrings PS2/ps2timer PS2/ps2vu0 PS2/vkmem)
set(LAYER_NAMES platform engine console game main tools)

# The layer of a path below ROOT, as its index in LAYER_NAMES; -1 for a path
# that is in no layer.
function(layer_of path out)
  set(rank -1)
  string(REGEX REPLACE "\\.(h|cpp)$" "" stem "${path}")
  if(path MATCHES "^platform/")
    set(rank 0)
  elseif(path MATCHES "^VK/")
    set(rank 1)
  elseif(path STREQUAL "PS2/main.cpp")
    set(rank 4)
  elseif(path MATCHES "^PS2/")
    list(FIND ENGINE_PS2 "${stem}" base)
    if(base GREATER -1)
      set(rank 1)
    else()
      set(rank 2)
    endif()
  elseif(path MATCHES "^GAME/")
    set(rank 3)
  elseif(path MATCHES "^tools/")
    set(rank 5)
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

set(ROOM_NAMES "the base (core, fx, dialog)" maps player "creatures and frontend" devices levels)
# The player room's offer to the rooms below it.
set(PLAYER_OFFER GAME/player/player.h)

# The room rank of a game path (its index in ROOM_NAMES); -1 for a path
# outside GAME/ or in no room.
function(room_of path out)
  set(rank -1)
  if(path MATCHES "^GAME/(core|fx|dialog)/")
    set(rank 0)
  elseif(path MATCHES "^GAME/maps/")
    set(rank 1)
  elseif(path MATCHES "^GAME/player/")
    set(rank 2)
  elseif(path MATCHES "^GAME/(creatures|frontend)/")
    set(rank 3)
  elseif(path MATCHES "^GAME/devices/")
    set(rank 4)
  elseif(path MATCHES "^GAME/levels/")
    set(rank 5)
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/platform/*.cpp ${ROOT}/platform/*.h ${ROOT}/VK/*.cpp ${ROOT}/VK/*.h
  ${ROOT}/PS2/*.cpp ${ROOT}/PS2/*.h ${ROOT}/GAME/*.cpp ${ROOT}/GAME/*.h
  ${ROOT}/tools/*.cpp ${ROOT}/tools/*.h)
list(SORT files)

set(wrong 0)
foreach(file ${files})
  layer_of(${file} from)
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    layer_of(${header} to)
    list(GET LAYER_NAMES ${from} from_name)
    if(to EQUAL -1 OR header MATCHES "\\.\\.")
      message("${file}: includes \"${header}\", which is in no layer (includes name a layer folder: "
        "platform/, VK/, PS2/, GAME/, tools/)")
      math(EXPR wrong "${wrong} + 1")
    elseif(to GREATER from)
      list(GET LAYER_NAMES ${to} to_name)
      message("${file}: the ${from_name} layer includes \"${header}\" of the ${to_name} layer above it")
      math(EXPR wrong "${wrong} + 1")
    elseif(from EQUAL 3 AND to EQUAL 3)
      room_of(${file} from_room)
      room_of(${header} to_room)
      if(header STREQUAL PLAYER_OFFER)
        set(to_room 0)
      endif()
      if(from_room EQUAL -1 OR to_room EQUAL -1)
        message("${file}: includes \"${header}\": game files live in a room (GAME/core, fx, dialog, maps, "
          "player, creatures, frontend, devices or levels/<level>)")
        math(EXPR wrong "${wrong} + 1")
      elseif(to_room GREATER from_room)
        list(GET ROOM_NAMES ${from_room} from_room_name)
        list(GET ROOM_NAMES ${to_room} to_room_name)
        message("${file}: the game's room ${from_room_name} includes \"${header}\" of ${to_room_name} above it")
        math(EXPR wrong "${wrong} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(wrong GREATER 0)
  list(JOIN ENGINE_PS2 ", " base)
  message(FATAL_ERROR "check-layers: ${wrong} include(s) against the order "
    "platform < engine (VK/ and ${base}) < console (PS2/) < game (GAME/) < main < tools, and inside the game "
    "base (core, fx, dialog) < maps < player < creatures, frontend < devices < levels "
    "(the player offers GAME/player/player.h to the rooms below it)")
endif()
