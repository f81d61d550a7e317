# Pieces every other area uses: the UTF-8 codec.
set(KIT_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Utf8.cpp)
