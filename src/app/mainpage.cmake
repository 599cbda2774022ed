# The main page: the open-page list, the tool sessions on screen, the account
# and start-up commands.
if(TARGET aq_tools)
  add_library(aq_mainpage STATIC
    ${CMAKE_CURRENT_LIST_DIR}/work_area.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/appearance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/account_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tool_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/book_export.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tool_pages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chain_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/project_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/project_book.cpp)
  target_include_directories(aq_mainpage PUBLIC ${AQ_SOURCE_DIR}/src)
  target_link_libraries(aq_mainpage PUBLIC aq_commands aq_client aq_store aq_tools aq_book PkgConfig::SODIUM
    nlohmann_json::nlohmann_json)
endif()
