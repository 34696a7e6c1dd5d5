# Allegro for a system this machine builds the game for but has no Debian
# package of the library for (Windows, web browsers): fetched, checked,
# patched and built static into this build folder by build-allegro.sh
# (nothing of it is kept in our tree), then found through its allegro.pc and
# nowhere else.
#
#   veskaro_build_allegro(PLATFORM_DIR WHAT)
#
# PLATFORM_DIR (windows/ or web/) holds the port: its patches/, its
# toolchain file and its allegro.pc.in.
function(veskaro_build_allegro platform_dir what)
  set(work ${CMAKE_BINARY_DIR}/allegro)
  message(STATUS "Building Allegro for ${what} in ${work}")
  execute_process(COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/build-allegro.sh
                          ${platform_dir} ${work}
                  RESULT_VARIABLE allegro_result)
  if(NOT allegro_result EQUAL 0)
    message(FATAL_ERROR "Allegro for ${what} could not be built")
  endif()
  list(PREPEND CMAKE_FIND_ROOT_PATH ${work}/prefix)
  set(CMAKE_FIND_ROOT_PATH ${CMAKE_FIND_ROOT_PATH} PARENT_SCOPE)
  set(ENV{PKG_CONFIG_LIBDIR} ${work}/prefix/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  # A changed patch or build step builds the library again on the next build.
  file(GLOB allegro_patches ${platform_dir}/patches/*.patch)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${allegro_patches} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/build-allegro.sh
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/allegro-source.sh
    ${platform_dir}/allegro.pc.in ${CMAKE_TOOLCHAIN_FILE})
endfunction()
