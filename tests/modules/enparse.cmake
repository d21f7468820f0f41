# The English parser-table module: its callbacks and rule actions linked in, and
# the built P09.DLL loaded as the engine loads it.
nolvex_test(enparse_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/enparse/callbacks_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enparse/sentence_actions_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enparse/noun_phrase_actions_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enparse/verb_phrase_actions_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enparse/other_actions_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enparse/module_test.cpp
  LIBS enparse_code nvtextattr nvfoundation)
add_dependencies(enparse_tests enparse)

# Sentences through the engine with the shipped English data (best analysis:
# production path and key features): shipped.cmake.
