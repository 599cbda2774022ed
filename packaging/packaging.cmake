# Debian packages built by CPack from the release build:
#   aqualith          the program, its launcher, aqualith-calc, desktop entry and
#                     icons; every install rule without a component lands here
#   aqualith-gateway  the service: systemd unit, system user, configuration
#                     in /etc/aqualith-gateway, data in /var/lib/aqualith-gateway
# cmake --preset release && cmake --build --preset release
#   --target aqualith aqualith-launcher aqualith-calc aqualith-gateway && cpack --preset release
include(GNUInstallDirs)
set(AQ_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(AQ_PACKAGE_MAINTAINER "Aqualith maintainers <maintainers@aqualith.invalid>"
    CACHE STRING "Maintainer field of the Debian packages")

# Debian wants the changelog and copyright of each package in its doc folder,
# the changelog compressed without a time stamp.
set(_aq_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9nc ${AQ_PACKAGING_DIR}/changelog OUTPUT_FILE ${_aq_changelog}
                RESULT_VARIABLE _aq_gzip)
if(NOT _aq_gzip EQUAL 0)
  message(FATAL_ERROR "gzip could not compress packaging/changelog")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AQ_PACKAGING_DIR}/changelog)

# The program.
if(TARGET aqualith-calc)
  install(TARGETS aqualith-calc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT aqualith)
endif()
install(FILES ${AQ_PACKAGING_DIR}/copyright ${_aq_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/aqualith COMPONENT aqualith)

# The service.
if(TARGET aqualith-gateway)
  install(TARGETS aqualith-gateway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gateway)
  install(DIRECTORY ${AQ_DATA_DIR}/reference ${AQ_DATA_DIR}/calcbook ${AQ_DATA_DIR}/service
          DESTINATION ${CMAKE_INSTALL_DATADIR}/aqualith-gateway COMPONENT gateway)
  install(FILES ${AQ_PACKAGING_DIR}/gateway/gateway.conf DESTINATION /etc/aqualith-gateway COMPONENT gateway)
  install(FILES ${AQ_PACKAGING_DIR}/gateway/aqualith-gateway.service DESTINATION /lib/systemd/system
          COMPONENT gateway)
  install(FILES ${AQ_PACKAGING_DIR}/copyright ${_aq_changelog} ${AQ_SOURCE_DIR}/docs/service.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/aqualith-gateway COMPONENT gateway)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME aqualith)
set(CPACK_PACKAGE_VENDOR "Aqualith")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${AQ_PACKAGE_MAINTAINER}")
# The service's /etc and /lib/systemd files have absolute destinations: staged
# under DESTDIR, never written to the build machine; the rest under /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL aqualith gateway)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE aqualith)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${AQ_PACKAGE_MAINTAINER}")

set(CPACK_DEBIAN_AQUALITH_PACKAGE_NAME aqualith)
set(CPACK_DEBIAN_AQUALITH_PACKAGE_SECTION science)
set(CPACK_COMPONENT_AQUALITH_DESCRIPTION
    "calculator for building water supply and drainage design
Aqualith computes pipe sizes, design peak flows, head losses, tank volumes
and hot-water heat by the national design methods, in exact decimal
arithmetic, each with a calculation book to paste into design documents.
It includes aqualith-calc, which runs every tool from the command line.")

set(CPACK_DEBIAN_GATEWAY_PACKAGE_NAME aqualith-gateway)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_SECTION net)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_GATEWAY_PACKAGE_CONTROL_EXTRA
    ${AQ_PACKAGING_DIR}/gateway/conffiles ${AQ_PACKAGING_DIR}/gateway/postinst
    ${AQ_PACKAGING_DIR}/gateway/prerm ${AQ_PACKAGING_DIR}/gateway/postrm)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_GATEWAY_DESCRIPTION
    "service for the Aqualith calculator
The service the Aqualith program talks to: accounts with picture captcha
and SMS codes, reference tables and calculation-book templates, option
synchronisation, work orders answered by staff, invitations, update
announcements and what's-new notes. It runs as a system service under its
own user and keeps its data in /var/lib/aqualith-gateway.")

include(CPack)
