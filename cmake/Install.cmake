# Installs the static library, its header and a CMake package, so that
# another project can find_package(filesTesto) and link filesTesto::filesTesto.
include(CMakePackageConfigHelpers)

set(filesTesto_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/filesTesto")

install(TARGETS filesTesto EXPORT filesTestoTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  PUBLIC_HEADER DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT filesTestoTargets
  NAMESPACE filesTesto::
  DESTINATION "${filesTesto_package_dir}")

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/filesTestoConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/filesTestoConfig.cmake"
  INSTALL_DESTINATION "${filesTesto_package_dir}")
# 1.x releases keep the file format and the functions' behaviour.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/filesTestoConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/filesTestoConfig.cmake"
  "${PROJECT_BINARY_DIR}/filesTestoConfigVersion.cmake"
  DESTINATION "${filesTesto_package_dir}")
