# The browser side of the stand-in layer, for the add-in and the stand-in browser
# that hosts it: one shared library, so both see one session and one marshal table.
file(GLOB NVBROWSER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/browser/*.cpp)
add_library(nvbrowserlayer SHARED ${NVBROWSER_SOURCES})
target_link_libraries(nvbrowserlayer PUBLIC nvplatform)

# The stand-in browser: its window as a library for tests, and the program.
add_library(nvbrowserhost STATIC ${CMAKE_CURRENT_LIST_DIR}/browser/host/BrowserHost.cpp)
target_link_libraries(nvbrowserhost PUBLIC nvbrowserlayer)
add_executable(nvbrowser ${CMAKE_CURRENT_LIST_DIR}/browser/host/nvbrowser.cpp)
target_link_libraries(nvbrowser PRIVATE nvbrowserhost)
