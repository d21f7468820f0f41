# The parser object's frame: module loading, the sentence reader, word grouping
# and the unknown-word logs, against the test modules and the dictionary in memory.
nolvex_test(engine_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/load_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/read_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/group_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/unknown_log_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dictionary_test.cpp
  LIBS nvengine_fixtures)

# Pages through the real HTML scanner and the parser objects.
nolvex_test(engine_page_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_test.cpp
  LIBS nvengine_fixtures nvscanner)
