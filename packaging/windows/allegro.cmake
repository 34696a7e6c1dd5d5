# Allegro for 64-bit Windows: fetched, checked, patched and built static into
# this build folder by build-allegro.sh (nothing of it is kept in our tree),
# then found through its allegro.pc and nowhere else.
set(VESKARO_WINDOWS_ALLEGRO ${CMAKE_BINARY_DIR}/allegro)
message(STATUS "Building Allegro for Windows in ${VESKARO_WINDOWS_ALLEGRO}")
execute_process(
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/build-allegro.sh ${VESKARO_WINDOWS_ALLEGRO}
  RESULT_VARIABLE allegro_result)
if(NOT allegro_result EQUAL 0)
  message(FATAL_ERROR "Allegro for Windows could not be built")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${VESKARO_WINDOWS_ALLEGRO}/prefix)
set(ENV{PKG_CONFIG_LIBDIR} ${VESKARO_WINDOWS_ALLEGRO}/prefix/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# A changed patch or build step builds the library again on the next build.
file(GLOB allegro_patches ${CMAKE_CURRENT_LIST_DIR}/patches/*.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${allegro_patches}
  ${CMAKE_CURRENT_LIST_DIR}/build-allegro.sh ${CMAKE_CURRENT_LIST_DIR}/../allegro-source.sh
  ${CMAKE_CURRENT_LIST_DIR}/allegro.pc.in)
