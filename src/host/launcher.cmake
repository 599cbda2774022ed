# The installed launcher: the newest installed update that verified, else the
# program next to it. Plain POSIX; no display needed.
add_library(aq_launcher STATIC ${CMAKE_CURRENT_LIST_DIR}/launcher.cpp)
target_include_directories(aq_launcher PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_launcher PUBLIC aq_versions)

add_executable(aqualith-launcher ${CMAKE_CURRENT_LIST_DIR}/launcher_main.cpp)
target_link_libraries(aqualith-launcher PRIVATE aq_launcher)
install(TARGETS aqualith-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
