# Which headers a layer may include is decided by the compiler: a layer is
# compiled against a folder of its own in the build tree,
# layer-include/<target>/, that holds links to its own source folders and to
# the folders its layer dependencies show, and nothing else. A header of a
# layer above, or beside, is not found. What a layer sees follows from what
# it links, so the layer table of README.md is one rule for headers and
# libraries (tools/check-layers.py checks the build against the table).
# Third-party include folders come with their libraries, apart from these.

# quorin_layer_headers(<target> FOLDERS <folders under src>... [SEES <layer targets>...]
#                      [SHOWS <folders under src>...])
# The target's own sources see FOLDERS and what each of SEES shows; the
# targets that link it see SHOWS (FOLDERS unless given: a layer's headers
# include those of the layers below it, which its dependents see too) and
# what each of SEES shows.
function(quorin_layer_headers target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;SEES;SHOWS" ${ARGN})
  if(NOT ARG_SHOWS)
    set(ARG_SHOWS ${ARG_FOLDERS})
  endif()
  set(below "")
  foreach(dep IN LISTS ARG_SEES)
    get_target_property(dep_shows ${dep} QUORIN_LAYER_SHOWS)
    if(NOT dep_shows)
      message(FATAL_ERROR "${target} sees ${dep}, which is no layer library")
    endif()
    list(APPEND below ${dep_shows})
  endforeach()
  _quorin_layer_view(own "${target}" ${ARG_FOLDERS} ${below})
  if(ARG_SHOWS STREQUAL ARG_FOLDERS)
    target_include_directories(${target} PUBLIC ${own})
  else()
    _quorin_layer_view(shown "${target}-shown" ${ARG_SHOWS} ${below})
    target_include_directories(${target} PRIVATE ${own} INTERFACE ${shown})
  endif()
  set(shows ${ARG_SHOWS} ${below})
  list(REMOVE_DUPLICATES shows)
  set_target_properties(${target} PROPERTIES QUORIN_LAYER_SHOWS "${shows}")
endfunction()

# _quorin_layer_view(<out-var> <name> <folders under src>...): the folder of
# links, made again at every configure so that it holds no stale link.
function(_quorin_layer_view out name)
  set(folders ${ARGN})
  list(REMOVE_DUPLICATES folders)
  # A folder inside another listed one is reached through that one's link.
  set(kept "")
  foreach(folder IN LISTS folders)
    set(inside FALSE)
    foreach(other IN LISTS folders)
      string(FIND "${folder}/" "${other}/" at)
      if(at EQUAL 0 AND NOT folder STREQUAL other)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND kept ${folder})
    endif()
  endforeach()
  set(view "${PROJECT_BINARY_DIR}/layer-include/${name}")
  file(REMOVE_RECURSE "${view}")
  foreach(folder IN LISTS kept)
    if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/src/${folder}")
      message(FATAL_ERROR "${name}: no folder src/${folder}")
    endif()
    get_filename_component(parent "${view}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${view}/${folder}" SYMBOLIC)
  endforeach()
  set(${out} "${view}" PARENT_SCOPE)
endfunction()

# One static library per layer, made of every source file under its folder.
# It links DEPS and sees the headers of the layer libraries among them.
# quorin_layer(<target> <folder> [DEPS libs...])
function(quorin_layer target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${folder}/*.cpp" "${folder}/*.c")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set(layers "")
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^quorin_")
      list(APPEND layers ${dep})
    endif()
  endforeach()
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/src" "${folder}")
  quorin_layer_headers(${target} FOLDERS ${relative} SEES ${layers})
endfunction()

# One test program per *_test.cpp under a folder, each linking one layer
# library plus the shared test support.
# quorin_layer_tests(<layer-target> <folder> [LIBS extra...])
function(quorin_layer_tests layer folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  foreach(test_source IN LISTS tests)
    get_filename_component(name "${test_source}" NAME_WE)
    set(exe "${layer}_${name}")
    add_executable(${exe} ${test_source})
    target_link_libraries(${exe} PRIVATE ${layer} quorin_testsupport GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    # Line tables and function names are all a failing test's backtrace
    # needs; full debug info of the GoogleTest-heavy test sources was about a
    # quarter of a cold build. The test sources themselves are optimised
    # lightly: what they test is in the libraries, built as the program is,
    # and -O2 of their large macro-made bodies was a fifth of their build.
    # Debug builds keep it all.
    target_compile_options(${exe} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-g1;-O1>")
    # Tests of the shared sound server (*_pulse_test.cpp) add and remove
    # devices, which shifts device indices: they take turns.
    set(lock "")
    if(name MATCHES "_pulse_test$")
      set(lock RESOURCE_LOCK quorin_pulse_server)
    endif()
    # Every property value is a single word here: a value holding a ";"
    # is split by the generated set_tests_properties, which then reads the
    # rest as property names and loses what follows, the lock included.
    # Tests of cross-thread paths (*_tsan_test) also run under ThreadSanitizer
    # in make tsan, which builds only them (target quorin_tsan_tests).
    set(label "")
    if(name MATCHES "_tsan_test$")
      set(label LABELS tsan)
      if(NOT TARGET quorin_tsan_tests)
        add_custom_target(quorin_tsan_tests)
      endif()
      add_dependencies(quorin_tsan_tests ${exe})
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES ${lock} ${label} ENVIRONMENT "QUORIN_BUILD_DIR=${PROJECT_BINARY_DIR}"
                 ENVIRONMENT_MODIFICATION "QUORIN_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
      DISCOVERY_TIMEOUT 30)
  endforeach()
endfunction()
