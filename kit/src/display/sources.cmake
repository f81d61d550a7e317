# One file per display backend; Display.cpp chooses among them at run time.
set(KIT_DISPLAY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeadlessDisplay.cpp)
set(KIT_DISPLAY_LIBRARIES "")

# The X11 backend, when the X libraries are there; without them the kit shows
# its windows on the headless display only.
pkg_check_modules(KIT_X11 IMPORTED_TARGET x11 xext)
if(KIT_X11_FOUND)
  list(APPEND KIT_DISPLAY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/X11Display.cpp
    ${CMAKE_CURRENT_LIST_DIR}/X11Window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/X11Keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/X11PixelFormat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/X11Resources.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Display.cpp
    PROPERTIES COMPILE_DEFINITIONS KIT_HAVE_X11)
  set(KIT_DISPLAY_LIBRARIES PkgConfig::KIT_X11)
endif()
