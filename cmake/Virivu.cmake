# Build rules by file name, so that a new unit needs no edit here:
#   src/<dir>/**/name.cpp        a library source of the library that owns <dir>
#   src/<dir>/**/name_test.cpp   a GoogleTest unit test, in <library>_tests
#   src/<dir>/**/name_fuzz.cpp   a libFuzzer target, fuzz-name (VIRIVU_FUZZ only)
#   src/app/name_main.cpp        a program; virivu_db_main.cpp becomes virivu-db
#   tests/scenarios/*.cpp, tests/compat/*.cpp   whole-program tests
#   bench/name.cpp               a benchmark program, bench-name

set(VIRIVU_SRC ${CMAKE_SOURCE_DIR}/src)
set(VIRIVU_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/virivu-include)
set_property(GLOBAL PROPERTY VIRIVU_TEST_GROUPS "")
# Warnings are errors in every target made here (the desk's own code), not in code
# brought in from elsewhere.
set(VIRIVU_WARNINGS_AS_ERRORS $<$<BOOL:${VIRIVU_WERROR}>:-Werror>)
set_property(GLOBAL PROPERTY VIRIVU_FUZZ_SOURCES "")

# The include root of one library: a folder of the build tree that holds only that
# library's own folders (links to src/<dir>), so that `#include "<dir>/x.h"` finds a
# header only in a library the includer links, its own or one of its DEPS. An include
# that climbs a tier is refused by the compiler as a missing file, besides the include
# check of the tests. Sets <name>_ROOT in the caller.
function(virivu_include_root name)
  set(root ${VIRIVU_INCLUDE_ROOTS}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(d ${ARGN})
    if(NOT IS_DIRECTORY ${VIRIVU_SRC}/${d})
      message(FATAL_ERROR "library ${name}: src/${d} is not a folder")
    endif()
    get_filename_component(parent ${root}/${d} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${VIRIVU_SRC}/${d} ${root}/${d} SYMBOLIC)
  endforeach()
  set(${name}_ROOT ${root} PARENT_SCOPE)
endfunction()

function(virivu_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  virivu_include_root(${name} ${A_DIRS})
  set(srcs "")
  set(tests "")
  set(fuzz "")
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${VIRIVU_SRC}/${d}/*.cpp)
    foreach(f ${found})
      if(f MATCHES "_test\\.cpp$")
        list(APPEND tests ${f})
      elseif(f MATCHES "_fuzz\\.cpp$")
        list(APPEND fuzz ${f})
      else()
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_compile_options(${name} PRIVATE ${VIRIVU_WARNINGS_AS_ERRORS})
    target_include_directories(${name} PUBLIC ${${name}_ROOT})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${${name}_ROOT})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  if(tests)
    set_property(GLOBAL APPEND PROPERTY VIRIVU_TEST_GROUPS "${name}")
    set_property(GLOBAL PROPERTY VIRIVU_TESTS_${name} "${tests}")
  endif()
  if(fuzz)
    set_property(GLOBAL APPEND PROPERTY VIRIVU_FUZZ_SOURCES "${fuzz}")
  endif()
endfunction()

# The browser page's files, built into the server (webserve/web_server.h findAsset).
function(virivu_web_assets lib)
  set(dir ${VIRIVU_SRC}/webserve/page)
  set(assets "index.html|/|text/html" "desk.js|/desk.js|text/javascript" "desk.css|/desk.css|text/css"
             "cp437_font.js|/cp437_font.js|text/javascript")
  set(files "")
  foreach(a ${assets})
    string(REPLACE "|" ";" parts "${a}")
    list(GET parts 0 name)
    list(APPEND files ${dir}/${name})
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/generated/web_assets.cpp)
  string(REPLACE ";" "," assets_arg "${assets}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DDIR=${dir} "-DASSETS=${assets_arg}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
    COMMENT "Building the browser page into the server" VERBATIM)
  target_sources(${lib} PRIVATE ${out})
endfunction()

function(virivu_programs)
  file(GLOB mains CONFIGURE_DEPENDS ${VIRIVU_SRC}/app/*_main.cpp)
  foreach(m ${mains})
    get_filename_component(base ${m} NAME)
    string(REGEX REPLACE "_main\\.cpp$" "" prog ${base})
    string(REPLACE "_" "-" prog ${prog})
    add_executable(${prog} ${m})
    target_compile_options(${prog} PRIVATE ${VIRIVU_WARNINGS_AS_ERRORS})
    target_link_libraries(${prog} PRIVATE ${VIRIVU_ALL_LIBS})
  endforeach()
endfunction()

function(virivu_test_exe exe)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${exe} ${ARGN})
  target_compile_options(${exe} PRIVATE ${VIRIVU_WARNINGS_AS_ERRORS})
  target_link_libraries(${exe} PRIVATE ${VIRIVU_ALL_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${exe} PRIVATE
    VIRIVU_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VIRIVU_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VIRIVU_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

function(virivu_tests)
  # The tiers: every #include of src/ goes down or sideways within its folder.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME Tiers.EveryIncludeGoesDown
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tiers/check_includes.py ${VIRIVU_SRC})
  add_test(NAME Tiers.AClimbingIncludeIsReported
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tiers/check_includes.py --self-test)
  # The HTTP API against a real server on loopback (Python's http.client, the desk in
  # tmux for the call it takes; that part skips itself without tmux).
  add_test(NAME Api.HttpApiOnLoopback
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/api/http_api_test.py)
  set_tests_properties(Api.HttpApiOnLoopback PROPERTIES TIMEOUT 300
                       ENVIRONMENT "VIRIVU_BINARY_DIR=${CMAKE_BINARY_DIR}")
  # The browser stations end to end: Node.js drives Debian's chromium through
  # playwright-core (`scripts/deps.sh --tests` installs both); skipped only when chromium
  # cannot start.
  find_program(VIRIVU_NODE node)
  foreach(web "BrowserStations|stations" "Dashboard|dashboard")
    string(REPLACE "|" ";" parts "${web}")
    list(GET parts 0 name)
    list(GET parts 1 file)
    if(VIRIVU_NODE)
      add_test(NAME Web.${name} COMMAND ${VIRIVU_NODE} ${CMAKE_SOURCE_DIR}/tests/web/${file}.test.js)
    else()
      add_test(NAME Web.${name} COMMAND ${CMAKE_COMMAND} -E echo "node is not installed (scripts/deps.sh installs it)")
      set_tests_properties(Web.${name} PROPERTIES WILL_FAIL TRUE)
    endif()
    set_tests_properties(Web.${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                         ENVIRONMENT "VIRIVU_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endforeach()
  get_property(groups GLOBAL PROPERTY VIRIVU_TEST_GROUPS)
  foreach(g ${groups})
    get_property(t GLOBAL PROPERTY VIRIVU_TESTS_${g})
    virivu_test_exe(${g}_tests ${t})
  endforeach()
  foreach(kind scenarios compat)
    file(GLOB t CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${kind}/*.cpp)
    if(t)
      virivu_test_exe(${kind}_tests ${t})
    endif()
  endforeach()
endfunction()

function(virivu_benchmarks)
  find_package(benchmark QUIET)
  pkg_check_modules(SQLITE3 QUIET IMPORTED_TARGET sqlite3)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(b ${benches})
    get_filename_component(base ${b} NAME_WE)
    string(REPLACE "_" "-" base ${base})
    add_executable(bench-${base} ${b})
    target_compile_options(bench-${base} PRIVATE ${VIRIVU_WARNINGS_AS_ERRORS})
    target_link_libraries(bench-${base} PRIVATE ${VIRIVU_ALL_LIBS})
    if(TARGET benchmark::benchmark)
      target_link_libraries(bench-${base} PRIVATE benchmark::benchmark)
    endif()
    if(TARGET PkgConfig::SQLITE3)
      target_link_libraries(bench-${base} PRIVATE PkgConfig::SQLITE3)
    endif()
  endforeach()
endfunction()

function(virivu_fuzzers)
  get_property(fuzz GLOBAL PROPERTY VIRIVU_FUZZ_SOURCES)
  add_custom_target(fuzzers)
  foreach(f ${fuzz})
    get_filename_component(base ${f} NAME)
    string(REGEX REPLACE "_fuzz\\.cpp$" "" name ${base})
    string(REPLACE "_" "-" name ${name})
    add_executable(fuzz-${name} ${f})
    target_compile_options(fuzz-${name} PRIVATE ${VIRIVU_WARNINGS_AS_ERRORS})
    target_link_libraries(fuzz-${name} PRIVATE ${VIRIVU_ALL_LIBS})
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers fuzz-${name})
  endforeach()
endfunction()
