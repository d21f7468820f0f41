# The parser object: language modules, sentences and words, reading and grouping,
# parsing, transfer and generation.
add_library(nvengine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParseCallbacks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Generate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReadSentence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Sentence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordGroups.cpp)
target_link_libraries(nvengine PUBLIC nvtextattr nvfoundation nvplatform)
# The name the server's build first linked the parser object under.
add_library(nvparse ALIAS nvengine)
