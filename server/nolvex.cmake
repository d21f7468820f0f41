# The translation object, the host and the program Nolvex; INolvex's proxy and
# stub for its clients; the command-line client.

# INolvex across processes: linked into the server and into every client.
add_library(nvnolvexps STATIC ${CMAKE_CURRENT_LIST_DIR}/NolvexRemote.cpp)
target_link_libraries(nvnolvexps PUBLIC nvplatform)

add_library(nvnolvexcore STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NolvexObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Host.cpp)
target_link_libraries(nvnolvexcore PUBLIC nvscanner nvengine nvfactory nvnolvexps nvfoundation)

add_executable(Nolvex ${CMAKE_CURRENT_LIST_DIR}/Main.cpp)
target_link_libraries(Nolvex PRIVATE nvnolvexcore)
# The type library that registration records beside the server.
add_custom_command(
  OUTPUT ${NOLVEX_BIN_DIR}/Nolvex.tlb
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/Nolvex.tlb.txt ${NOLVEX_BIN_DIR}/Nolvex.tlb
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Nolvex.tlb.txt)
add_custom_target(nolvex_files ALL DEPENDS ${NOLVEX_BIN_DIR}/Nolvex.tlb)
add_dependencies(Nolvex nolvex_files)

add_executable(nolvex-translate ${CMAKE_CURRENT_LIST_DIR}/tools/nolvex_translate.cpp)
target_link_libraries(nolvex-translate PRIVATE nvnolvexps)
