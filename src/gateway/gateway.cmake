# The stand-in service: a core library (tested directly) and the executable.
pkg_check_modules(GD REQUIRED IMPORTED_TARGET gdlib)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
# Asio and Beast (header-only) carry the HTTP layer.
find_package(Boost 1.74 REQUIRED)

add_library(aq_gateway_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/accounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byte_range.cpp
  ${CMAKE_CURRENT_LIST_DIR}/captcha.cpp
  ${CMAKE_CURRENT_LIST_DIR}/captcha_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/invitations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/migrations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pg_db.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rate_limit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sessions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sqlite_db.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/users.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_orders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_pool.cpp)
# Beast is heavy to compile: its one file stays out of the unity batches.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/http_server.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(aq_gateway_core PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_gateway_core PUBLIC
  Boost::headers PkgConfig::SQLITE3 PkgConfig::LIBPQ PkgConfig::SODIUM PkgConfig::GD
  OpenSSL::Crypto nlohmann_json::nlohmann_json Threads::Threads)

if(TARGET aq_refdata)
  add_executable(aqualith-gateway ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(aqualith-gateway PRIVATE aq_gateway_core aq_refdata CLI11::CLI11)
  target_compile_definitions(aqualith-gateway PRIVATE
    AQ_DEFAULT_DATA_DIR="${AQ_DATA_DIR}"
    AQ_DEFAULT_FILES_DIR="${AQ_DATA_DIR}/service")
else()
  message(STATUS "aqualith-gateway is skipped until the reference-data library aq_refdata exists")
endif()
