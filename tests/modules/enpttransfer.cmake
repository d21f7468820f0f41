# The English-to-Portuguese transfer rules on small trees through a recording
# IParse, the shape of their templates, and the installed T0916.DLL. Whole
# translations through the installed server are tested once the engine transfers
# and generates.
nolvex_test(enpttransfer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/enpttransfer/sentence_rules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enpttransfer/noun_rules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enpttransfer/verb_rules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enpttransfer/other_rules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enpttransfer/module_test.cpp
  LIBS enpttransfer_code enparse_tables ptparse_tables nvplatform)
add_dependencies(enpttransfer_tests enpttransfer)
