# The service client: HTTP transport, the gateway envelope, the per-act calls,
# the reference-data fetch and option sync.
add_library(aq_client STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_transport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gateway_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gateway_acts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gateway_acts_sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gateway_reply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_data.cpp)
target_include_directories(aq_client PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_client PUBLIC aq_store aq_commands PkgConfig::CURL OpenSSL::Crypto Threads::Threads
  nlohmann_json::nlohmann_json)
