# Helpers shared by every folder of the build.

# nolvex_test(NAME SOURCES a.cpp b.cpp LIBS x y)
# A GoogleTest program whose cases CTest lists one by one. Tests never reach the
# network and never touch the user's own settings: see tests/support/TestEnv.h.
function(nolvex_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE nolvex_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "NOLVEX_OFFLINE=1" TIMEOUT 900)
endfunction()

# nolvex_bench(NAME SOURCES a.cpp LIBS x y)
function(nolvex_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# What an installation holds is declared through the two helpers below, so that
# nolvex_installation (the target the demo and the tests that install build)
# builds exactly that and no test or benchmark.
add_custom_target(nolvex_installation)

# nolvex_install(TARGET...)
# Deliverables go to bin/ of the installation folder, as they lie in bin/ of the
# build; the installed copies find each other through $ORIGIN alone.
function(nolvex_install)
  install(TARGETS ${ARGN} RUNTIME DESTINATION bin LIBRARY DESTINATION bin)
  add_dependencies(nolvex_installation ${ARGN})
endfunction()

# nolvex_install_files(MADE_BY TARGET DESTINATION DIR FILES a b)
# Files the build writes (MADE_BY is the target that writes them), installed.
function(nolvex_install_files)
  cmake_parse_arguments(F "" "MADE_BY;DESTINATION" "FILES" ${ARGN})
  install(FILES ${F_FILES} DESTINATION ${F_DESTINATION})
  add_dependencies(nolvex_installation ${F_MADE_BY})
endfunction()
