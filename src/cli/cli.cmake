# aqualith-calc: the calculation core from the command line. Each subcommand
# lives in its own cmd_*.cpp and is listed in main.cpp.
file(GLOB AQ_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(aqualith-calc ${AQ_CLI_SOURCES})
target_include_directories(aqualith-calc PRIVATE ${AQ_SOURCE_DIR}/src)
target_link_libraries(aqualith-calc PRIVATE aq_calc CLI11::CLI11 nlohmann_json::nlohmann_json)
if(TARGET aq_tools)
  target_link_libraries(aqualith-calc PRIVATE aq_tools)
endif()
