# Start-up cost of the tools. Each function and datum gets a section of its own, so that a tool
# linked with gq_lean_link keeps only what it reaches, and with it needs none of the shared
# libraries that only the rest uses (the window's graphics stack, for the headless console).
# Sanitizer builds keep the default layout and linker.
include(CheckLinkerFlag)

if(NOT GQ_SANITIZE)
  add_compile_options(-ffunction-sections -fdata-sections)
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
