# The layer check: every quoted #include in the program's layers and the
# tools goes down the order
#   platform < engine < console < game < main < tools
# (a file may include its own layer and the layers below it). The engine is
# VK/ with the console layer's base services it uses; the rest of PS2/ is the
# console layer, PS2/main.cpp the program's entry above the game.
#   cmake -DROOT=<source folder> -P scripts/check-layers.cmake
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
    endif()
  endforeach()
endforeach()

if(wrong GREATER 0)
  list(JOIN ENGINE_PS2 ", " base)
  message(FATAL_ERROR "check-layers: ${wrong} include(s) against the order "
    "platform < engine (VK/ and ${base}) < console (PS2/) < game (GAME/) < main < tools")
endif()
