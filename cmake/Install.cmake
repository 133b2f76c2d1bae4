# Installs the library, its header, a CMake package and a pkg-config file,
# so that another project can find_package(filesTesto) and link
# filesTesto::filesTesto, or use pkg-config --cflags --libs filesTesto; and
# the license and the README.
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
# The releases of one major version keep the file format, the functions' behaviour and the ABI.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/filesTestoConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/filesTestoConfig.cmake"
  "${PROJECT_BINARY_DIR}/filesTestoConfigVersion.cmake"
  DESTINATION "${filesTesto_package_dir}")

# pkg-config: the prefix is found from the .pc file's own place, so that the
# install may be moved. A distribution may give the folders as absolute
# paths: those are written as they are, and the .pc file then stays where
# it was installed.
set(filesTesto_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(filesTesto_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH filesTesto_pc_to_prefix "/prefix/${filesTesto_pc_dir}" "/prefix")
  string(REGEX REPLACE "/$" "" filesTesto_pc_to_prefix "${filesTesto_pc_to_prefix}")
  set(filesTesto_pc_prefix "\${pcfiledir}/${filesTesto_pc_to_prefix}")
endif()
foreach(folder LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${folder}}")
    set(filesTesto_pc_${folder} "${CMAKE_INSTALL_${folder}}")
  else()
    set(filesTesto_pc_${folder} "\${prefix}/${CMAKE_INSTALL_${folder}}")
  endif()
endforeach()
set(filesTesto_pc_cflags "")
if(filesTesto_type STREQUAL "SHARED_LIBRARY")
  set(filesTesto_pc_cflags " -DFILESTESTO_SHARED")
endif()
# The library is C++ inside: a C program that links it statically needs the
# C++ runtime too, which a C compiler does not add. The shared library
# brings its own, so there it is only for --static.
set(filesTesto_pc_runtime "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(CMAKE_CXX_FLAGS MATCHES "-stdlib=libc\\+\\+")
    set(filesTesto_pc_runtime "-lc++")
  else()
    set(filesTesto_pc_runtime "-lstdc++")
  endif()
endif()
set(filesTesto_pc_libs "")
set(filesTesto_pc_libs_private "")
if(filesTesto_pc_runtime)
  if(filesTesto_type STREQUAL "SHARED_LIBRARY")
    set(filesTesto_pc_libs_private "\nLibs.private: ${filesTesto_pc_runtime}")
  else()
    set(filesTesto_pc_libs " ${filesTesto_pc_runtime}")
  endif()
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/filesTesto.pc.in" "${PROJECT_BINARY_DIR}/filesTesto.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/filesTesto.pc" DESTINATION "${filesTesto_pc_dir}")

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/filesTesto")
