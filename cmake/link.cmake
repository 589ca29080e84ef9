# Start-up cost of the tools. Each function and datum gets a section of its own, so that a tool
# linked with gq_lean_link keeps only what it reaches, and with it needs none of the shared
# libraries that only the rest uses (the window's graphics stack, for the headless console).
# Sanitizer builds keep the default layout and linker.
include(CheckLinkerFlag)

if(NOT GQ_SANITIZE)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

# Sanitizer builds link with lld where present: their test executables run to hundreds of
# megabytes, which GNU ld takes many times longer to write. The address checker's builds are
# also position-dependent: each test process then starts without applying the millions of
# relocations that the checks' own data would need, and CTest starts one process per test.
if(GQ_SANITIZE)
  check_linker_flag(CXX "-fuse-ld=lld" GQ_HAVE_LLD)
  if(GQ_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
  # Their executables' line tables and names are written compressed (a third of each file), and
  # their static libraries only point at the objects instead of copying them, so that a build
  # with every test takes a third less disk; the sanitizers' reports still name each file and
  # line.
  check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" GQ_HAVE_COMPRESSED_DEBUG)
  if(GQ_HAVE_COMPRESSED_DEBUG)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--compress-debug-sections=zlib>)
  endif()
  set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  if(GQ_SANITIZE MATCHES "address")
    add_compile_options(-fno-pie)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  endif()
endif()

# gq_lean_link(<target>): unreached code and unneeded libraries are dropped, and the executable
# sits at a fixed address, so the loader has far fewer relocations to apply and pages to touch.
# lld is used where present: GNU ld keeps a library that only dropped code refers to.
function(gq_lean_link target)
  if(GQ_SANITIZE)
    return()
  endif()
  check_linker_flag(CXX "-fuse-ld=lld" GQ_HAVE_LLD)
  if(GQ_HAVE_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
  target_link_options(${target} PRIVATE -no-pie
                      LINKER:-O1,--gc-sections,--as-needed,--hash-style=gnu)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endfunction()

# gq_startup_order(<target> <file>): the functions named in <file> (mangled, one a line) are laid
# side by side at the front of the code, so that the start faults in a few pages of code rather
# than pages spread over the whole program. Only lld reads such a list; names the program lacks
# are skipped without a warning.
function(gq_startup_order target file)
  if(GQ_SANITIZE OR NOT GQ_HAVE_LLD)
    return()
  endif()
  target_link_options(${target} PRIVATE
                      LINKER:--symbol-ordering-file=${file},--no-warn-symbol-ordering)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${file})
endfunction()

# gq_forward_on_demand(<target> <source> <define> <soname> <include dirs>): compiles <source>,
# the forwarders of a library opened on first use, into the target, with <define> naming the
# library file.
function(gq_forward_on_demand target source define soname includes)
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES
    COMPILE_DEFINITIONS "${define}=\"${soname}\"" SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PRIVATE ${includes})
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

# gq_zip_on_demand(<target> <source>): the target defines libzip's functions itself (in
# <source>) and opens the library on the first call, so a run that reads no archive never loads
# it and the cryptography library it needs. Without the library's file name the target links
# libzip as before. GQ_ZIP_ON_DEMAND tells the caller which of the two it got.
function(gq_zip_on_demand target source)
  set(GQ_ZIP_ON_DEMAND OFF PARENT_SCOPE)
  set(soname "")
  foreach(lib IN LISTS LIBZIP_LINK_LIBRARIES)
    if(lib MATCHES "libzip\\.so" AND CMAKE_OBJDUMP)
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${lib} OUTPUT_VARIABLE dump
                      RESULT_VARIABLE rc ERROR_QUIET)
      if(rc EQUAL 0 AND dump MATCHES "SONAME +([^ \t\r\n]+)")
        set(soname "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  if(soname STREQUAL "")
    return()
  endif()
  gq_forward_on_demand(${target} ${source} GQ_ZIP_SONAME "${soname}" "${LIBZIP_INCLUDE_DIRS}")
  set(GQ_ZIP_ON_DEMAND ON PARENT_SCOPE)
endfunction()

# gq_sndfile_on_demand(<target> <source>): as gq_zip_on_demand, for the sound file library and
# the codec libraries it loads. GQ_SNDFILE_ON_DEMAND tells the caller which of the two it got.
function(gq_sndfile_on_demand target source)
  set(GQ_SNDFILE_ON_DEMAND OFF PARENT_SCOPE)
  if(GQ_SANITIZE OR NOT CMAKE_OBJDUMP)
    return()
  endif()
  find_library(GQ_SNDFILE_SHARED NAMES libsndfile.so)
  if(NOT GQ_SNDFILE_SHARED)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${GQ_SNDFILE_SHARED} OUTPUT_VARIABLE dump
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \t\r\n]+)")
    return()
  endif()
  set(soname "${CMAKE_MATCH_1}")
  gq_forward_on_demand(${target} ${source} GQ_SNDFILE_SONAME "${soname}" "${SNDFILE_INCLUDE_DIRS}")
  set(GQ_SNDFILE_ON_DEMAND ON PARENT_SCOPE)
endfunction()

# gq_static_cxx(<target> <fmt source>): the target carries the C++ runtime and the C++ libraries
# it uses (yaml-cpp, RE2, and fmt's compiled part from <fmt source>) instead of loading them,
# which spares the loader most of its symbol look-ups and pages, and the C libraries whose static
# forms are installed. Where a static C++ library is missing the target stays as it was. GQ_STATIC_CXX tells the caller which of the two it got.
function(gq_static_cxx target fmt_source)
  set(GQ_STATIC_CXX OFF PARENT_SCOPE)
  if(GQ_SANITIZE)
    return()
  endif()
  find_library(GQ_YAML_CPP_STATIC NAMES libyaml-cpp.a)
  find_library(GQ_RE2_STATIC NAMES libre2.a)
  if(NOT GQ_YAML_CPP_STATIC OR NOT GQ_RE2_STATIC)
    return()
  endif()
  target_sources(${target} PRIVATE ${fmt_source})
  set_source_files_properties(${fmt_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${target} PRIVATE fmt::fmt ${GQ_YAML_CPP_STATIC} ${GQ_RE2_STATIC})
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  # The C and C++ libraries too, each where its static form is installed, in the order their
  # static forms need: protobuf before zlib, ssl before crypto, vorbisfile before vorbis and ogg.
  foreach(name protobuf ssl crypto vorbisfile vorbis ogg unistring gmp png16 z yaml)
    find_library(GQ_${name}_STATIC NAMES lib${name}.a)
    if(GQ_${name}_STATIC)
      target_link_libraries(${target} PRIVATE ${GQ_${name}_STATIC})
    endif()
  endforeach()
  set(GQ_STATIC_CXX ON PARENT_SCOPE)
endfunction()
