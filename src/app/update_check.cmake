# The main page's update check: due time, the service's answer, the dismissed version.
add_library(aq_updatecheck STATIC ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp)
target_include_directories(aq_updatecheck PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_updatecheck PUBLIC aq_client aq_store aq_commands nlohmann_json::nlohmann_json)
