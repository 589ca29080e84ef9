# gq_embed_assets(<out_var> DIR <folder> TABLE <function>)
#
# Compiles every file under <folder> into the program. Each file gets a generated source of its own
# that pulls the bytes in with the assembler's .incbin, so big files cost no conversion; the
# source depends on the file, so editing it rebuilds that one object. A further generated source
# defines `std::span<const gq::assets::EmbeddedFile> gq::assets::<function>()`, the files sorted
# by their path relative to <folder>. The generated sources are returned in <out_var>; add them to
# a target defined in the calling folder (source properties are per folder).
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

function(gq_embed_assets out_var)
  cmake_parse_arguments(A "" "DIR;TABLE" "" ${ARGN})
  if(NOT A_DIR OR NOT A_TABLE)
    message(FATAL_ERROR "gq_embed_assets: DIR and TABLE are required")
  endif()
  get_filename_component(root "${A_DIR}" ABSOLUTE)
  set(gen_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded_${A_TABLE}")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${root}/*")
  list(SORT files)

  set(generated "")
  set(declarations "")
  set(entries "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${root}" "${file}")
    if(NOT EXISTS "${file}" OR file MATCHES "[\"\\\\\n]")
      message(FATAL_ERROR "gq_embed_assets: cannot embed '${file}' (quote, backslash, newline or semicolon in its name)")
    endif()
    string(MD5 hash "${file}")
    set(sym "gq_asset_${hash}")
    set(source "${gen_dir}/${sym}.cpp")
    _gq_write_if_changed("${source}"
"// Generated: the bytes of ${rel}.
__asm__(
    \".pushsection .rodata.gq_assets,\\\"a\\\",@progbits\\n\"
    \".balign 16\\n\"
    \".globl ${sym}\\n\"
    \".hidden ${sym}\\n\"
    \".type ${sym}, @object\\n\"
    \"${sym}:\\n\"
    \".incbin \\\"${file}\\\"\\n\"
    \".globl ${sym}_end\\n\"
    \".hidden ${sym}_end\\n\"
    \"${sym}_end:\\n\"
    \".byte 0\\n\"
    \".size ${sym}, . - ${sym}\\n\"
    \".popsection\\n\");
")
    set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${file}" GENERATED TRUE)
    list(APPEND generated "${source}")
    string(APPEND declarations
      "extern const unsigned char ${sym}[] __attribute__((visibility(\"hidden\")));\n"
      "extern const unsigned char ${sym}_end[] __attribute__((visibility(\"hidden\")));\n")
    string(APPEND entries "    {\"${rel}\", ${sym}, ${sym}_end},\n")
  endforeach()

  if(entries)
    set(body "namespace {\nconst EmbeddedFile kFiles[] = {\n${entries}};\n}  // namespace\n\n"
             "std::span<const EmbeddedFile> ${A_TABLE}() { return kFiles; }\n")
  else()
    set(body "std::span<const EmbeddedFile> ${A_TABLE}() { return {}; }\n")
  endif()
  set(table "${gen_dir}/table.cpp")
  _gq_write_if_changed("${table}"
"// Generated: the table of files embedded from ${root}.
#include \"kelbrin/assets/embedded.h\"

extern \"C\" {
${declarations}}

namespace gq::assets {

${body}
}  // namespace gq::assets
")
  list(APPEND generated "${table}")
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
