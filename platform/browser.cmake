# The browser side of the stand-in layer, for the add-in and the stand-in browser
# that hosts it: one shared library, so both see one session and one marshal table.
file(GLOB NVBROWSER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/browser/*.cpp)
add_library(nvbrowser SHARED ${NVBROWSER_SOURCES})
target_link_libraries(nvbrowser PUBLIC nvplatform)
