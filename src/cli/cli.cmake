# aqualith-calc: the calculation core from the command line. Each subcommand
# lives in its own cmd_*.cpp and is listed in main.cpp.
file(GLOB AQ_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM AQ_CLI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/headless.cpp)
add_executable(aqualith-calc ${AQ_CLI_SOURCES})
target_include_directories(aqualith-calc PRIVATE ${AQ_SOURCE_DIR}/src)
target_link_libraries(aqualith-calc PRIVATE aq_calc CLI11::CLI11 nlohmann_json::nlohmann_json)
if(TARGET aq_tools)
  # One tool session without a page, on a data folder or the built-in copy;
  # a library of its own so the tool tests drive it directly.
  add_library(aq_headless STATIC ${CMAKE_CURRENT_LIST_DIR}/headless.cpp)
  target_include_directories(aq_headless PUBLIC ${AQ_SOURCE_DIR}/src)
  target_link_libraries(aq_headless PUBLIC aq_tools aq_store aq_refdata nlohmann_json::nlohmann_json)
  target_link_libraries(aqualith-calc PRIVATE aq_headless aq_book)
endif()
