# Fixtures that the engine's tests share: the test grammars' tables, the test
# language modules as real module files, a dictionary in memory and a scripted
# scanner. The modules' language codes hold hexadecimal letters, so their file
# names ("P1a.DLL", "T1a2B.DLL") show the case rules:
#   P1a.DLL   source grammar          P2b.DLL   target grammar
#   T1a2B.DLL transfer 1a -> 2b       P3c.DLL   no GetParserTables export
#   P4d.DLL   wrong action count      P5e.DLL   a shift out of range
#   P6f.DLL   target grammar          T1a6F.DLL too few transfer rules
#   P7a.DLL   target grammar, and no transfer module T1a7A.DLL
set(NOLVEX_TEST_MODULE_DIR ${CMAKE_BINARY_DIR}/tests/engine-modules)

nolvex_grammar_tables(fixture_source_tables
  GRAMMAR ${CMAKE_CURRENT_LIST_DIR}/fixtures/source.grammar
  NAMESPACE fixture_source_tables
  HEADER tests/engine/fixtures/SourceTables.h)
nolvex_grammar_tables(fixture_target_tables
  GRAMMAR ${CMAKE_CURRENT_LIST_DIR}/fixtures/target.grammar
  NAMESPACE fixture_target_tables
  HEADER tests/engine/fixtures/TargetTables.h)

function(nolvex_test_module name)
  cmake_parse_arguments(M "" "" "DEFINES;LIBS" ${ARGN})
  add_library(fixture_module_${name} MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/TestModule.cpp)
  set_target_properties(fixture_module_${name} PROPERTIES
    PREFIX "" SUFFIX ".DLL" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${NOLVEX_TEST_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden)
  target_compile_definitions(fixture_module_${name} PRIVATE ${M_DEFINES})
  target_link_options(fixture_module_${name} PRIVATE -Wl,--exclude-libs,ALL)
  target_link_libraries(fixture_module_${name} PRIVATE ${M_LIBS} nvtextattr nvfoundation)
endfunction()

nolvex_test_module(P1a DEFINES FIXTURE_PARSER FIXTURE_SOURCE_TABLES LIBS fixture_source_tables)
nolvex_test_module(P2b DEFINES FIXTURE_PARSER FIXTURE_TARGET_TABLES LIBS fixture_target_tables)
nolvex_test_module(T1a2B DEFINES FIXTURE_TRANSFER)
nolvex_test_module(P3c DEFINES FIXTURE_PARSER FIXTURE_SOURCE_TABLES FIXTURE_NO_EXPORT LIBS fixture_source_tables)
nolvex_test_module(P4d DEFINES FIXTURE_PARSER FIXTURE_SOURCE_TABLES FIXTURE_BAD=1 LIBS fixture_source_tables)
nolvex_test_module(P5e DEFINES FIXTURE_PARSER FIXTURE_SOURCE_TABLES FIXTURE_BAD=2 LIBS fixture_source_tables)
nolvex_test_module(P6f DEFINES FIXTURE_PARSER FIXTURE_TARGET_TABLES LIBS fixture_target_tables)
nolvex_test_module(T1a6F DEFINES FIXTURE_TRANSFER FIXTURE_BAD=3)
nolvex_test_module(P7a DEFINES FIXTURE_PARSER FIXTURE_TARGET_TABLES LIBS fixture_target_tables)

add_library(nvengine_fixtures STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fixtures/FakeDic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fixtures/FakeScanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fixtures/TestDictionary.cpp)
target_link_libraries(nvengine_fixtures PUBLIC nvengine nvdic)
target_compile_definitions(nvengine_fixtures PUBLIC NOLVEX_TEST_MODULE_DIR="${NOLVEX_TEST_MODULE_DIR}")
add_custom_target(nvengine_test_modules DEPENDS
  fixture_module_P1a fixture_module_P2b fixture_module_T1a2B fixture_module_P3c fixture_module_P4d
  fixture_module_P5e fixture_module_P6f fixture_module_T1a6F fixture_module_P7a)
add_dependencies(nvengine_fixtures nvengine_test_modules)
