# The grammar tables as the build generated them, and the generator itself.
nolvex_test(grammar_tables_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grammar_tables_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tablegen_test.cpp
  LIBS enparse_tables ptparse_tables nvtablegen_lib)
target_compile_definitions(grammar_tables_tests PRIVATE
  NOLVEX_TABLEGEN="$<TARGET_FILE:nvtablegen>"
  NOLVEX_EN_GRAMMAR="$<TARGET_PROPERTY:enparse_tables,NOLVEX_GRAMMAR>"
  NOLVEX_EN_SOURCE="$<TARGET_PROPERTY:enparse_tables,NOLVEX_GRAMMAR_SOURCE>"
  NOLVEX_EN_HEADER="$<TARGET_PROPERTY:enparse_tables,NOLVEX_GRAMMAR_HEADER>"
  NOLVEX_PT_GRAMMAR="$<TARGET_PROPERTY:ptparse_tables,NOLVEX_GRAMMAR>"
  NOLVEX_PT_SOURCE="$<TARGET_PROPERTY:ptparse_tables,NOLVEX_GRAMMAR_SOURCE>"
  NOLVEX_PT_HEADER="$<TARGET_PROPERTY:ptparse_tables,NOLVEX_GRAMMAR_HEADER>")
add_dependencies(grammar_tables_tests nvtablegen)

nolvex_test(parse_shared_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parse_shared_test.cpp
  LIBS nvtextattr nvfoundation)
