# The optimised build lays out the functions that opening a project runs
# side by side, in the order of cmake/link_order.txt (written by
# scripts/update-link-order from korv's runs).
#
# Why: the system maps a library's code in pieces of 64 KiB, so a start-up
# that runs a few hundred KiB of code spread over the whole of the host
# library, korv and the modules kept nearly all of their 3 MiB of code
# resident, more than half of korv's memory on a small project. The list
# only orders: a function it names that is gone is passed over, one it does
# not name is laid out after it as before.
#
# The sanitizer build is linked as it is: its code is instrumented, and its
# memory measures nothing.

set(KORV_LINK_ORDER_FILE ${PROJECT_SOURCE_DIR}/cmake/link_order.txt)
set(KORV_LINK_SECTIONS_FILE ${PROJECT_SOURCE_DIR}/cmake/link_order.ld)

if(NOT KORV_SANITIZE)
  find_program(KORV_LLD NAMES ld.lld)
  if(KORV_LLD)
    set(KORV_LINK_ORDER ON)
    # One section per function, so that the linker can move each.
    add_compile_options(-ffunction-sections)
    # Code on pages of its own, as the system's linker lays it out: no page
    # is both data and code, and an address in the code is its offset in
    # the file, which the heap profiler's symbol look-up relies on.
    add_link_options(-fuse-ld=lld "LINKER:--symbol-ordering-file=${KORV_LINK_ORDER_FILE}"
                     "LINKER:--no-warn-symbol-ordering" "LINKER:-z,separate-code"
                     "LINKER:-T,${KORV_LINK_SECTIONS_FILE}")
  else()
    message(STATUS "ld.lld not found (scripts/bootstrap installs it): code laid out as compiled")
  endif()
endif()

# A new list relinks what it orders. Called once every target exists.
function(korv_relink_on_link_order)
  if(NOT KORV_LINK_ORDER)
    return()
  endif()
  korv_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KORV_LINK_ORDER_FILE} ${KORV_LINK_SECTIONS_FILE})
    endif()
  endforeach()
endfunction()
