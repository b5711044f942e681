# Lists a test program's cases and writes the CTest tests that run them in
# groups: the cases of one test suite, in the order the program lists them,
# at most GROUP per process. A process's start and exit (the dynamic loader,
# the registries' static set-up, and under the sanitizers their shadow memory
# and the leak check at exit) cost more than most cases themselves; a group
# pays them once. A group that holds one case is named after it
# ("Suite.Case"), the others "Suite[1]", "Suite[2]" ...; every case of a
# group is named in its filter, so that a failure names its case in the
# group's output.
#   cmake -DEXE=<program> -DOUT=<ctest file> -DWORKDIR=<folder> -DGROUP=<n>
#         -DTIMEOUT=<seconds> -P scripts/gtest-groups.cmake
foreach(var EXE OUT WORKDIR GROUP TIMEOUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "gtest-groups: ${var} is not set")
  endif()
endforeach()

file(REMOVE "${OUT}")
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT 120
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gtest-groups: ${EXE} --gtest_list_tests failed (${rc}):\n${listing}${errors}")
endif()

# The listing: a suite's line ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
# then one indented line per case ("  Case" or "  Case/0  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")

# Writes the tests of one suite's cases.
function(emit_suite suite cases)
  string(REGEX REPLACE "\\.$" "" bare "${suite}")
  list(LENGTH cases total)
  set(group "")
  set(number 0)
  set(index 0)
  foreach(c IN LISTS cases)
    list(APPEND group "${c}")
    math(EXPR index "${index} + 1")
    list(LENGTH group n)
    if(n EQUAL GROUP OR index EQUAL total)
      math(EXPR number "${number} + 1")
      if(total EQUAL 1)
        set(name "${c}")
      else()
        set(name "${bare}[${number}]")
      endif()
      list(JOIN group ":" filter)
      string(APPEND script
        "add_test([=[${name}]=] \"${EXE}\" [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY \"${WORKDIR}\" TIMEOUT ${TIMEOUT})\n")
      set(group "")
    endif()
  endforeach()
  set(script "${script}" PARENT_SCOPE)
endfunction()

set(suite "")
set(cases "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ ]+([^ ]+)")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND cases "${suite}${case}")
    endif()
  elseif(line MATCHES "^([^ ]+)")
    if(cases)
      emit_suite("${suite}" "${cases}")
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(cases "")
  endif()
endforeach()
if(cases)
  emit_suite("${suite}" "${cases}")
endif()
if(script STREQUAL "")
  message(FATAL_ERROR "gtest-groups: ${EXE} lists no test")
endif()
file(WRITE "${OUT}" "${script}")
