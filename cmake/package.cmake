# gq_package(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [TESTS ...] [TEST_DEPS ...])
#
# One package folder = one library target. Headers are included by their path under src/
# ("core/types/token.h"). Tests beside the code become <target>_tests, discovered by CTest.
function(gq_package target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS;TESTS;TEST_DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${target} STATIC ${A_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
  if(GQ_BUILD_TESTS AND A_TESTS)
    add_executable(${target}_tests ${A_TESTS})
    target_link_libraries(${target}_tests PRIVATE ${target} ${A_TEST_DEPS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# gq_folder_package(<target> [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...])
#
# A package whose sources are every .cpp of its folder and whose tests are every *_test.cpp there,
# so that several files can be added to one folder without touching its CMakeLists.txt.
function(gq_folder_package target)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  gq_package(${target} SOURCES ${sources} DEPS ${A_DEPS} PRIVATE_DEPS ${A_PRIVATE_DEPS}
             TESTS ${tests} TEST_DEPS ${A_TEST_DEPS})
endfunction()
