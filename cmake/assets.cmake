# gq_embed_assets(<out_var> DIR <folder> TABLE <function>)
#
# Compiles every file under <folder> into the program, gzip-compressed. One build step (the tool
# gq_asset_gzip) compresses the files into the build tree; one generated source pulls all of them
# in with the assembler's .incbin and defines
# `std::span<const gq::assets::EmbeddedFile> gq::assets::<function>()`, the files sorted by their
# path relative to <folder>. A few thousand files therefore cost one tool run and one small
# object, not one object each. The generated sources are returned in <out_var>; add them to a
# target defined in the calling folder (source properties are per folder).
#
# The folder is globbed with CONFIGURE_DEPENDS: adding or removing a file re-runs CMake.

# Writes the file only when its content differs, so that re-running CMake rebuilds nothing.
function(_gq_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

# One embedded file: its symbols, the assembly that includes <path> between them, and its table
# entry under <rel>, appended to the caller's asm, declarations and entries.
macro(_gq_embed_entry sym rel path)
  string(APPEND asm
    "    \".balign 16\\n\"\n"
    "    \".globl ${sym}\\n.hidden ${sym}\\n.type ${sym}, @object\\n${sym}:\\n\"\n"
    "    \".incbin \\\"${path}\\\"\\n\"\n"
    "    \".globl ${sym}_end\\n.hidden ${sym}_end\\n${sym}_end:\\n\"\n"
    "    \".size ${sym}, . - ${sym}\\n\"\n")
  string(APPEND declarations
    "extern const unsigned char ${sym}[] __attribute__((visibility(\"hidden\")));\n"
    "extern const unsigned char ${sym}_end[] __attribute__((visibility(\"hidden\")));\n")
  string(APPEND entries "    {\"${rel}\", ${sym}, ${sym}_end},\n")
endmacro()

# Writes ${gen_dir}/table.cpp from the caller's asm, declarations and entries: the files in
# section .rodata.<section> and the function ${A_TABLE} that lists them. Its path goes to <out>.
function(_gq_write_embed_table out section what)
  if(entries)
    set(body "namespace {\nconst EmbeddedFile kFiles[] = {\n${entries}};\n}  // namespace\n\n"
             "std::span<const EmbeddedFile> ${A_TABLE}() { return kFiles; }\n")
    set(blob "__asm__(\n    \".pushsection .rodata.${section},\\\"a\\\",@progbits\\n\"\n${asm}    \".byte 0\\n\"\n    \".popsection\\n\");\n")
  else()
    set(body "std::span<const EmbeddedFile> ${A_TABLE}() { return {}; }\n")
    set(blob "")
  endif()
  set(table "${gen_dir}/table.cpp")
  _gq_write_if_changed("${table}"
"// Generated: ${what}.
#include \"kelbrin/assets/embedded.h\"

${blob}
extern \"C\" {
${declarations}}

namespace gq::assets {

${body}
}  // namespace gq::assets
")
  set(${out} "${table}" PARENT_SCOPE)
endfunction()

function(gq_embed_assets out_var)
  cmake_parse_arguments(A "" "DIR;TABLE" "" ${ARGN})
  if(NOT A_DIR OR NOT A_TABLE)
    message(FATAL_ERROR "gq_embed_assets: DIR and TABLE are required")
  endif()
  if(NOT TARGET gq_asset_gzip)
    message(FATAL_ERROR "gq_embed_assets: the tool target gq_asset_gzip is not defined")
  endif()
  get_filename_component(root "${A_DIR}" ABSOLUTE)
  set(gen_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded_${A_TABLE}")
  file(MAKE_DIRECTORY "${gen_dir}/gz")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${root}/*")
  list(SORT files)

  set(list_text "")
  set(packed "")
  set(asm "")
  set(declarations "")
  set(entries "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${root}" "${file}")
    if(NOT EXISTS "${file}" OR file MATCHES "[\"\\\\\n\t]")
      message(FATAL_ERROR "gq_embed_assets: cannot embed '${file}' (quote, backslash, tab, newline or semicolon in its name)")
    endif()
    string(MD5 hash "${A_TABLE}/${rel}")
    set(sym "gq_asset_${hash}")
    set(gz "${gen_dir}/gz/${hash}.gz")
    string(APPEND list_text "${file}\t${gz}\n")
    list(APPEND packed "${gz}")
    _gq_embed_entry("${sym}" "${rel}" "${gz}")
  endforeach()

  set(list_file "${gen_dir}/files.txt")
  _gq_write_if_changed("${list_file}" "${list_text}")
  set(generated "")
  if(packed)
    add_custom_command(
      OUTPUT ${packed}
      COMMAND gq_asset_gzip "${list_file}"
      DEPENDS gq_asset_gzip "${list_file}" ${files}
      COMMENT "Compressing the files under ${root}"
      VERBATIM)
  endif()
  _gq_write_embed_table(table gq_assets "the gzip-compressed files embedded from ${root}")
  # Kept out of unity batches: a batch would not carry the dependency on the packed files.
  set_source_files_properties("${table}" PROPERTIES OBJECT_DEPENDS "${packed}" GENERATED TRUE
                              SKIP_UNITY_BUILD_INCLUSION ON)
  list(APPEND generated "${table}" ${packed})
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()

# gq_embed_raw(<out_var> DIR <folder> GLOB <pattern>... TABLE <function>)
#
# Compiles the files under <folder> that match a pattern into the program as they are, without
# compressing them, for files read at every start. Defines
# `std::span<const gq::assets::EmbeddedFile> gq::assets::<function>()` as gq_embed_assets does,
# each entry's bytes being the file itself. The generated source is returned in <out_var>.
function(gq_embed_raw out_var)
  cmake_parse_arguments(A "" "DIR;TABLE" "GLOB" ${ARGN})
  if(NOT A_DIR OR NOT A_TABLE OR NOT A_GLOB)
    message(FATAL_ERROR "gq_embed_raw: DIR, GLOB and TABLE are required")
  endif()
  get_filename_component(root "${A_DIR}" ABSOLUTE)
  set(gen_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded_${A_TABLE}")
  file(MAKE_DIRECTORY "${gen_dir}")
  set(patterns "")
  foreach(pattern IN LISTS A_GLOB)
    list(APPEND patterns "${root}/${pattern}")
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${patterns})
  list(SORT files)

  set(asm "")
  set(declarations "")
  set(entries "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${root}" "${file}")
    if(file MATCHES "[\"\\\\\n\t]")
      message(FATAL_ERROR "gq_embed_raw: cannot embed '${file}' (quote, backslash, tab or newline in its name)")
    endif()
    string(MD5 hash "${A_TABLE}/${rel}")
    set(sym "gq_raw_${hash}")
    _gq_embed_entry("${sym}" "${rel}" "${file}")
  endforeach()
  _gq_write_embed_table(table gq_raw_assets "files embedded as they are from ${root}")
  # Kept out of unity batches: a batch would not carry the dependency on the embedded files.
  set_source_files_properties("${table}" PROPERTIES OBJECT_DEPENDS "${files}" GENERATED TRUE
                              SKIP_UNITY_BUILD_INCLUSION ON)
  set(${out_var} "${table}" PARENT_SCOPE)
endfunction()
