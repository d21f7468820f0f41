# The English-to-Portuguese transfer rules on small trees through a recording
# IParse, the shape of their templates, and the installed T0916.DLL.
nolvex_test(enpttransfer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/enpttransfer_sentence_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enpttransfer_noun_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enpttransfer_verb_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enpttransfer_other_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enpttransfer_module_test.cpp
  LIBS enpttransfer_code enparse_tables ptparse_tables nvplatform)
add_dependencies(enpttransfer_tests enpttransfer)
