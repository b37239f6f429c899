# Writes the program's build date, the day its sources were made, as a C
# header: cmake -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P BuildDate.cmake
#
# The day is that of SOURCE_DATE_EPOCH when it is set (reproducible builds:
# packagers set it), else that of the commit the tree was checked out at,
# else that of the newest source file (an unpacked archive keeps the times
# of its files). Never the clock of the build: two builds of one commit
# make the same program. The day is taken in UTC, so that where it is built
# does not change the program either.
#
# Only the day goes in, and the file is rewritten only when it changes:
# a commit of the same day rebuilds nothing.

set(epoch "")
set(origin "")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(origin "SOURCE_DATE_EPOCH")
endif()
if(epoch STREQUAL "")
  find_program(QUORIN_GIT git)
  if(QUORIN_GIT)
    # Only a checkout of this tree itself: an unpacked archive inside some
    # other repository (a packaging one) must not take that one's commit.
    execute_process(COMMAND "${QUORIN_GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      file(REAL_PATH "${SOURCE_DIR}" tree)
      file(REAL_PATH "${top}" top)
    endif()
    if(NOT failed AND top STREQUAL tree)
      execute_process(COMMAND "${QUORIN_GIT}" -C "${SOURCE_DIR}" log -1 --format=%ct
                      OUTPUT_VARIABLE committed OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE failed ERROR_QUIET)
    endif()
    if(NOT failed AND top STREQUAL tree AND committed MATCHES "^[0-9]+$")
      set(epoch "${committed}")
      set(origin "the commit")
    endif()
  endif()
endif()
if(epoch STREQUAL "")
  file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*" "${SOURCE_DIR}/CMakeLists.txt")
  set(epoch 0)
  foreach(source IN LISTS sources)
    file(TIMESTAMP "${source}" changed "%s" UTC)
    if(changed GREATER epoch)
      set(epoch "${changed}")
    endif()
  endforeach()
  set(origin "the newest source file")
endif()

# string(TIMESTAMP) reads the time it formats from SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
string(TIMESTAMP day "%b %d %Y" UTC)
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT
"// Made by cmake/BuildDate.cmake from ${origin}: the day the sources were made.
#pragma once
#define QUORIN_BUILD_DATE \"${day}\"
")
