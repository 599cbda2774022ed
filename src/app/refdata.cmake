# The service's reference tables and calculation-book templates, read from data/.
add_library(aq_refdata STATIC ${CMAKE_CURRENT_LIST_DIR}/reference_data.cpp)
target_include_directories(aq_refdata PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_refdata PUBLIC nlohmann_json::nlohmann_json)
