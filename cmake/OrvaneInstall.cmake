# Installation and use from other projects. Every shared library that platform/, base/ and
# sqlanywhere/ define installs into the library folder and joins the CMake package Orvane
# (imported as Orvane::<target>); every one that dblib/ defines (the client builds and their
# engine) installs into the folder of client builds. Headers install by folder. A new unit or a
# new library in those folders therefore needs no line here.

include(CMakePackageConfigHelpers)

# The targets a folder and its subfolders define.
function(orv_folder_targets folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    orv_folder_targets(${subfolder} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The shared libraries of the folders.
function(orv_shared_libraries out)
  set(libraries)
  foreach(folder IN LISTS ARGN)
    orv_folder_targets(${PROJECT_SOURCE_DIR}/${folder} targets)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY")
        list(APPEND libraries ${target})
      endif()
    endforeach()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# A library without a name of its own carries the project's prefix in its file name
# (liborvane-vcl.so); the packages' names already carry it (libOrvSa13.so).
function(orv_prefix_file_name target)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name AND NOT target MATCHES "^Orv")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME orvane-${target})
  endif()
endfunction()

orv_shared_libraries(ORV_PUBLIC_LIBRARIES platform base sqlanywhere)
orv_shared_libraries(ORV_CLIENT_LIBRARIES dblib)

cmake_path(ABSOLUTE_PATH ORV_INSTALL_DBLIBDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           OUTPUT_VARIABLE dblib_full)
file(RELATIVE_PATH ORV_SYSTEM_FOLDER ${CMAKE_INSTALL_FULL_LIBDIR} ${dblib_full})
target_compile_definitions(vcl PRIVATE ORV_SYSTEM_FOLDER="${ORV_SYSTEM_FOLDER}")

foreach(library IN LISTS ORV_PUBLIC_LIBRARIES)
  orv_prefix_file_name(${library})
  set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
  target_compile_features(${library} PUBLIC cxx_std_20)
  # Includes are written from the root of the tree, or of the installed headers.
  get_target_property(includes ${library} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    set(rewritten)
    foreach(folder IN LISTS includes)
      if(folder STREQUAL PROJECT_SOURCE_DIR)
        list(APPEND rewritten "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>")
      else()
        list(APPEND rewritten "${folder}")
      endif()
    endforeach()
    set_target_properties(${library} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${rewritten}")
  endif()
  add_library(Orvane::${library} ALIAS ${library})
endforeach()

foreach(library IN LISTS ORV_CLIENT_LIBRARIES)
  orv_prefix_file_name(${library})
endforeach()

# Linking the driver builds the client builds it loads at run time; it does not link them.
if(TARGET OrvSa13)
  foreach(library IN LISTS ORV_CLIENT_LIBRARIES)
    get_target_property(prefix ${library} PREFIX)
    if(prefix STREQUAL "")
      add_dependencies(OrvSa13 ${library})
    endif()
  endforeach()
endif()

install(TARGETS ${ORV_PUBLIC_LIBRARIES} EXPORT OrvaneTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvane)
install(TARGETS ${ORV_CLIENT_LIBRARIES} LIBRARY DESTINATION ${ORV_INSTALL_DBLIBDIR})
install(DIRECTORY platform base sqlanywhere DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvane
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY dblib/client DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvane/dblib
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(ORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orvane)
install(EXPORT OrvaneTargets NAMESPACE Orvane:: DESTINATION ${ORV_CMAKE_DIR})
configure_package_config_file(cmake/OrvaneConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/OrvaneConfig.cmake
                              INSTALL_DESTINATION ${ORV_CMAKE_DIR}
                              PATH_VARS ORV_INSTALL_DBLIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvaneConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvaneConfig.cmake ${PROJECT_BINARY_DIR}/OrvaneConfigVersion.cmake
        DESTINATION ${ORV_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own place, so the installation may move.
file(RELATIVE_PATH ORV_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORV_PC_PREFIX "\${pcfiledir}/${ORV_PC_PREFIX}")
file(RELATIVE_PATH ORV_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH ORV_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/orvane.pc.in ${PROJECT_BINARY_DIR}/orvane.pc.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/orvane.pc INPUT ${PROJECT_BINARY_DIR}/orvane.pc.in)
install(FILES ${PROJECT_BINARY_DIR}/orvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
