# gq_package(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [TESTS ...] [TEST_DEPS ...]
#            [UNITY_BATCH <n>])
#
# One package folder = one library target. Headers are included by their path under src/
# ("core/types/token.h"). Tests beside the code become <target>_tests, one CTest test per suite
# (suite_tests.cmake).
#
# Every package is compiled in unity batches when GQ_UNITY is on; with GQ_PCH on, its library
# and its tests use the shared precompiled headers (gq_lib_pch and gq_test_pch below). A source
# that must stay alone (one with inline assembly of its own, say) sets the
# SKIP_UNITY_BUILD_INCLUSION source property; a package whose library sources share file-local
# names gives a smaller UNITY_BATCH of its own. Its tests keep the test batch size.
# Each package also gets <target>_headers, outside `all`, which compiles every header of the
# folder on its own; gq_header_check builds all of them.
function(gq_package target)
  cmake_parse_arguments(A "" "UNITY_BATCH" "SOURCES;DEPS;PRIVATE_DEPS;TESTS;TEST_DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${target} STATIC ${A_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    if(A_UNITY_BATCH)
      _gq_unity(${target} "${A_UNITY_BATCH}")
    else()
      _gq_unity(${target} "${GQ_UNITY_LIB_BATCH_SIZE}")
    endif()
    if(TARGET gq_lib_pch)
      # -pthread only defines _REENTRANT, which the header must see the same everywhere.
      target_compile_options(${target} PRIVATE -pthread)
      target_precompile_headers(${target} REUSE_FROM gq_lib_pch)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY GQ_PACKAGES ${target})
  # One line per package for the include check: target, folder, its three dependency lists and
  # its sources.
  string(REPLACE ";" " " deps "${A_DEPS}")
  string(REPLACE ";" " " private_deps "${A_PRIVATE_DEPS}")
  string(REPLACE ";" " " test_deps "${A_TEST_DEPS}")
  string(REPLACE ";" " " files "${A_SOURCES};${A_TESTS}")
  get_property(recursive GLOBAL PROPERTY GQ_RECURSIVE_PACKAGES)
  set(rooms "")
  if(target IN_LIST recursive)
    set(rooms "rooms")
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY GQ_PACKAGE_MANIFEST
               "${target}\t${CMAKE_CURRENT_SOURCE_DIR}\t${deps}\t${private_deps}\t${test_deps}\t${files}\t${rooms}\n")
  if(GQ_BUILD_TESTS AND A_TESTS)
    add_executable(${target}_tests ${A_TESTS})
    target_link_libraries(${target}_tests PRIVATE ${target} ${A_TEST_DEPS} GTest::gmock GTest::gtest_main)
    _gq_unity(${target}_tests "")
    target_compile_options(${target}_tests PRIVATE ${GQ_TEST_COMPILE_OPTIONS})
    if(TARGET gq_test_pch)
      target_precompile_headers(${target}_tests REUSE_FROM gq_test_pch)
    endif()
    # Listing the suites when CTest starts, not after each link, keeps the build parallel.
    gq_suite_tests(${target}_tests)
  endif()
  _gq_header_check(${target} ${A_PRIVATE_DEPS} ${A_TEST_DEPS})
endfunction()

# gq_folder_package(<target> [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...])
#
# A package whose sources are every .cpp of its folder and whose tests are every *_test.cpp there,
# so that several files can be added to one folder without touching its CMakeLists.txt.
#
# With RECURSE the package also takes the files of its sub-folders (its rooms by concern), except
# testing/ folders and sub-folders that are packages of their own.
function(gq_folder_package target)
  cmake_parse_arguments(A "RECURSE" "UNITY_BATCH" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  if(A_RECURSE)
    _gq_room_files(sources "*.cpp")
    _gq_room_files(tests "*_test.cpp")
    set_property(GLOBAL APPEND PROPERTY GQ_RECURSIVE_PACKAGES ${target})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  gq_package(${target} SOURCES ${sources} DEPS ${A_DEPS} PRIVATE_DEPS ${A_PRIVATE_DEPS}
             TESTS ${tests} TEST_DEPS ${A_TEST_DEPS} UNITY_BATCH ${A_UNITY_BATCH})
endfunction()

# gq_proto_package(<target> <schema.proto>)
#
# A package whose code protoc makes from one schema of its folder at build time. The generated
# header is included as "<folder under src>/<schema>.pb.h"; the schema is registered under its
# own file name.
function(gq_proto_package target proto)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_BINARY_DIR}/gen/${rel})
  file(MAKE_DIRECTORY ${out})
  add_library(${target} STATIC)
  protobuf_generate(TARGET ${target} LANGUAGE cpp
                    PROTOS ${CMAKE_CURRENT_SOURCE_DIR}/${proto}
                    IMPORT_DIRS ${CMAKE_CURRENT_SOURCE_DIR} PROTOC_OUT_DIR ${out})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/gen ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
  set_property(GLOBAL APPEND PROPERTY GQ_PACKAGES ${target})
  set_property(GLOBAL APPEND_STRING PROPERTY GQ_PACKAGE_MANIFEST
               "${target}\t${CMAKE_CURRENT_SOURCE_DIR}\t\t\t\t\t\n")
endfunction()

# The files matching a pattern in the current folder and its rooms.
function(_gq_room_files out pattern)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  set(kept "")
  foreach(f IN LISTS found)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
    get_filename_component(reldir ${rel} DIRECTORY)
    set(own TRUE)
    # Quoted, so that a file at the top (an empty folder) ends the walk at once.
    set(d "${reldir}")
    while(NOT "${d}" STREQUAL "")
      get_filename_component(leaf "${d}" NAME)
      if(leaf STREQUAL "testing" OR EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
        set(own FALSE)
      endif()
      get_filename_component(d "${d}" DIRECTORY)
    endwhile()
    if(own)
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(_gq_unity target batch)
  if(GQ_UNITY)
    if(NOT batch)
      set(batch ${GQ_UNITY_BATCH_SIZE})
    endif()
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# <target>_headers: one small source per header of the package folder, each including only that
# header, so that a header that leans on what its includer happened to include first fails here.
# The library is left out of `all`; `make tsan` builds gq_header_check.
function(_gq_header_check target)
  get_property(recursive GLOBAL PROPERTY GQ_RECURSIVE_PACKAGES)
  if(target IN_LIST recursive)
    _gq_room_files(headers "*.h")
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  if(NOT headers)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/header_check)
  set(sources "")
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${header})
    string(MAKE_C_IDENTIFIER "${rel}" name)
    file(CONFIGURE OUTPUT ${dir}/${name}.cpp CONTENT "#include \"${rel}\"\n" @ONLY)
    list(APPEND sources ${dir}/${name}.cpp)
  endforeach()
  add_library(${target}_headers OBJECT EXCLUDE_FROM_ALL ${sources})
  set(deps ${target} ${ARGN})
  if(GQ_BUILD_TESTS)
    list(APPEND deps GTest::gmock GTest::gtest)
  endif()
  target_link_libraries(${target}_headers PRIVATE ${deps})
  _gq_plain_compile(${target}_headers)
  # The standard headers come precompiled, as for the libraries: parsing them was most of the
  # check's time. A header that leans on a standard header it does not include is found by the
  # thread checker's build (`make tsan`), which has no precompiled header.
  if(TARGET gq_header_pch)
    target_compile_options(${target}_headers PRIVATE -pthread)
    target_precompile_headers(${target}_headers REUSE_FROM gq_header_pch)
  endif()
  if(NOT TARGET gq_header_check)
    add_custom_target(gq_header_check)
  endif()
  add_dependencies(gq_header_check ${target}_headers)
endfunction()

# A header compiles on its own or not whatever the sanitizers, debug information and optimiser
# do, and its check makes objects nobody links: the check's targets compile without them, which
# spares about a tenth of its time.
function(_gq_plain_compile target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "sanitize|^-fno-omit-frame-pointer$|^-fno-pie$|CONFIG:Debug")
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options})
  endif()
  # After the build type's own flags (-g of Debug, say) on the command line.
  target_compile_options(${target} PRIVATE -g0 -O0)
endfunction()

# gq_program_target(): `gq_program` builds what `make run` needs: the gyroquill program once it
# exists, else every package library. The program's path is written to <build>/gyroquill-path.
function(gq_program_target)
  add_custom_target(gq_program)
  if(TARGET gyroquill)
    add_dependencies(gq_program gyroquill)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/gyroquill-path CONTENT "$<TARGET_FILE:gyroquill>\n")
  else()
    file(REMOVE ${CMAKE_BINARY_DIR}/gyroquill-path)
    get_property(packages GLOBAL PROPERTY GQ_PACKAGES)
    foreach(package IN LISTS packages)
      get_target_property(type ${package} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        add_dependencies(gq_program ${package})
      endif()
    endforeach()
  endif()
endfunction()

# gq_test_pch: the precompiled header every test target reuses. It holds GoogleTest and the
# standard headers most tests include, never a header of this project: those change often, and
# a change to one would rebuild every test. All test targets share the compile flags (sanitizers
# included), so one header serves them all; GCC falls back to the plain text where it cannot.
if(GQ_BUILD_TESTS AND GQ_PCH)
  add_library(gq_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  target_link_libraries(gq_test_pch PRIVATE GTest::gmock GTest::gtest)
  # The test targets' own options, which the precompiled header must share.
  target_compile_options(gq_test_pch PRIVATE ${GQ_TEST_COMPILE_OPTIONS})
  target_precompile_headers(gq_test_pch PRIVATE
    <gtest/gtest.h>
    <algorithm> <any> <array> <atomic> <chrono> <condition_variable> <cstdint> <expected>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span>
    <sstream> <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>)
endif()

# gq_lib_pch: the standard headers alone, for the libraries of a build with tests. Most library
# batches spend half their time parsing, and this saves about a fifth of each. No library's
# definitions may reach it (fmt's, say): a library without them could not use it. The program's
# own build (scripts/build-release) compiles without it.
if(GQ_BUILD_TESTS AND GQ_PCH)
  add_library(gq_lib_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  target_compile_options(gq_lib_pch PRIVATE -pthread)
  target_precompile_headers(gq_lib_pch PRIVATE
    <algorithm> <any> <array> <atomic> <chrono> <condition_variable> <cstdint> <expected>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span>
    <sstream> <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>)
endif()

# gq_header_pch: the same standard headers for the header check, compiled as its targets are.
if(GQ_BUILD_TESTS AND GQ_PCH)
  add_library(gq_header_pch OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  target_compile_options(gq_header_pch PRIVATE -pthread)
  _gq_plain_compile(gq_header_pch)
  target_precompile_headers(gq_header_pch PRIVATE
    <algorithm> <any> <array> <atomic> <chrono> <condition_variable> <cstdint> <expected>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span>
    <sstream> <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>)
endif()

# gq_test_subset(<name> FROM <tests target> SOURCES ...): an executable of some of a package's
# test sources, built and linked as the package's tests are, outside `all` and not registered
# with CTest. make test runs such subsets in the release build.
function(gq_test_subset name)
  cmake_parse_arguments(A "" "FROM" "SOURCES" ${ARGN})
  if(NOT TARGET ${A_FROM})
    return()
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  get_target_property(libs ${A_FROM} LINK_LIBRARIES)
  target_link_libraries(${name} PRIVATE ${libs})
  # Each source is batched with those it shares a batch with in the whole set, so that no two
  # files meet that never met there (their file-local names may clash).
  get_target_property(batch ${A_FROM} UNITY_BUILD_BATCH_SIZE)
  if(GQ_UNITY AND batch)
    get_target_property(all_sources ${A_FROM} SOURCES)
    set(index 0)
    foreach(source IN LISTS all_sources)
      get_filename_component(source ${source} ABSOLUTE)
      if(source IN_LIST A_SOURCES)
        math(EXPR group "${index} / ${batch}")
        set_property(SOURCE ${source} TARGET_DIRECTORY ${name} PROPERTY UNITY_GROUP ${name}_${group})
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
  target_compile_options(${name} PRIVATE ${GQ_TEST_COMPILE_OPTIONS})
  if(TARGET gq_test_pch)
    target_precompile_headers(${name} REUSE_FROM gq_test_pch)
  endif()
endfunction()
