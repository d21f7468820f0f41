# The parser object: language modules, sentences and words, reading and grouping,
# and (in later pieces) parsing, transfer and generation.
add_library(nvengine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Sentence.cpp)
target_link_libraries(nvengine PUBLIC nvtextattr nvfoundation nvplatform)
