# The dictionary objects and the in-process server wordbank.so.
add_library(nvdic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DicNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DicObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DicServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DicShell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Entries.cpp)
target_link_libraries(nvdic PUBLIC nvdicstore)

add_library(wordbank MODULE ${CMAKE_CURRENT_LIST_DIR}/WordBank.cpp)
set_target_properties(wordbank PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME wordbank CXX_VISIBILITY_PRESET hidden)
# Only the server's entry points leave the module; its copies of the foundation
# library and the class factory stay its own.
target_link_options(wordbank PRIVATE -Wl,--exclude-libs,ALL)
target_link_libraries(wordbank PRIVATE nvdic nvfactory nvfoundation)
