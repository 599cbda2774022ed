# Both Debian packages built from the release preset (its own build folder),
# checked, and run from a throwaway root.
find_program(AQ_LINTIAN lintian)
find_program(AQ_DPKG_DEB dpkg-deb)
if(AQ_LINTIAN AND AQ_DPKG_DEB)
  add_test(NAME package_debian COMMAND ${AQ_SOURCE_DIR}/tests/package/package_test.sh)
  # The release build may start from nothing: a long time on two cores.
  set_tests_properties(package_debian PROPERTIES LABELS package TIMEOUT 3600)
endif()
