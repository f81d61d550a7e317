# One file per display backend; Display.cpp chooses among them at run time.
set(KIT_DISPLAY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeadlessDisplay.cpp)
set(KIT_DISPLAY_LIBRARIES "")
