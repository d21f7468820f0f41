# The generalised LR parser: a small grammar of the tests' own, and the English
# tables with actions that only accept.
nolvex_grammar_tables(glr_test_tables
  GRAMMAR ${CMAKE_CURRENT_LIST_DIR}/glr_test.grammar
  NAMESPACE glr_test_tables
  HEADER tests/engine/GlrTestTables.h)
target_link_libraries(glr_test_tables PUBLIC nvfoundation)

nolvex_test(glr_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/glr_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/glr_english_test.cpp
  LIBS nvglr glr_test_tables enparse_tables nvdicstore nvtextattr nvfoundation)

# The parser object reading, parsing and keeping its sentence's tree.
nolvex_test(glr_parse_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/glr_parse_test.cpp
  LIBS nvengine_fixtures)
