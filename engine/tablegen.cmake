# The grammar modules' parse tables are derived from their grammar descriptions at
# build time by nvtablegen, a tool of the build (not installed).
add_library(nvtablegen_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/tablegen/GrammarTables.cpp)
add_executable(nvtablegen ${CMAKE_CURRENT_LIST_DIR}/tablegen/main.cpp)
target_link_libraries(nvtablegen PRIVATE nvtablegen_lib)
set_target_properties(nvtablegen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# nolvex_grammar_tables(<target> GRAMMAR <file> NAMESPACE <ns> HEADER <path>)
# Generates the tables of <file> into the build tree and builds them as the static
# library <target> (position independent, for the module that links it). HEADER is
# the generated header as sources include it, e.g. "modules/enparse/EnglishTables.h";
# the source lies beside it.
function(nolvex_grammar_tables target)
  cmake_parse_arguments(G "" "GRAMMAR;NAMESPACE;HEADER" "" ${ARGN})
  get_filename_component(grammar ${G_GRAMMAR} ABSOLUTE)
  set(header ${CMAKE_BINARY_DIR}/generated/${G_HEADER})
  string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
  get_filename_component(outdir ${header} DIRECTORY)
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND nvtablegen ${grammar} ${header} ${source} ${G_NAMESPACE} ${G_HEADER}
    DEPENDS nvtablegen ${grammar}
    COMMENT "Deriving the parse tables of ${G_GRAMMAR}"
    VERBATIM)
  add_library(${target} STATIC ${source} ${header})
  set_target_properties(${target} PROPERTIES NOLVEX_GRAMMAR ${grammar}
                                             NOLVEX_GRAMMAR_SOURCE ${source}
                                             NOLVEX_GRAMMAR_HEADER ${header})
endfunction()
