# The Portuguese parser-table module: its callbacks and actions linked in, checked
# against the shipped Portuguese paradigm, and the built P16.DLL loaded as the
# engine loads it.
nolvex_test(ptparse_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ptparse/words_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ptparse/actions_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ptparse/module_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ptparse/data_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ptparse/parse_test.cpp
  LIBS ptparse_words nvglr nvdicstore nvfoundation nvplatform)
add_dependencies(ptparse_tests ptparse)
