set(KIT_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Looper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LooperRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Messenger.cpp)
