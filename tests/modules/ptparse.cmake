# The Portuguese parser-table module: its callbacks and actions linked in, and the
# built P16.DLL loaded as the engine loads it.
nolvex_test(ptparse_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ptparse_words_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ptparse_actions_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ptparse_module_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ptparse_data_test.cpp
  LIBS ptparse_words nvdicstore nvfoundation nvplatform)
add_dependencies(ptparse_tests ptparse)
