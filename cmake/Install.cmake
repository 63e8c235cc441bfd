# What `cmake --install` puts on a machine, and the package by which another
# CMake project finds the client:
#   ${CMAKE_INSTALL_LIBDIR}           the libraries, the platform's service
#                                     libraries they need, the programs the
#                                     modules start and QvConnectivity, side
#                                     by side: each finds the others through
#                                     RUNPATH $ORIGIN, which still holds once
#                                     QvConnectivity has copied them into the
#                                     folders they are used from
#   ${CMAKE_INSTALL_INCLUDEDIR}/quorvane   the public C headers
#   ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane QuorvaneConfig.cmake, its version
#                                     file and the targets Quorvane::qvclient
#                                     (and Quorvane::qvclntui once built)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The platform's shared libraries: every shared library target below
# platform/, found by walking its folders, so a new one is installed and
# copied along without a list to keep.
function(qv_platform_shared_libraries out)
  set(found)
  set(folders ${PROJECT_SOURCE_DIR}/platform)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY")
        list(APPEND found ${target})
      endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

qv_platform_shared_libraries(qv_installed_platform_libraries)
set(qv_installed_libraries ZephClient Wirespan ${qv_installed_platform_libraries})
set(qv_packaged_libraries qvclient)
if(TARGET qvclntui)
  list(APPEND qv_packaged_libraries qvclntui)
endif()
set(qv_installed_programs qv_link_server qv_com_surrogate)
if(TARGET QvConnectivity)
  list(APPEND qv_installed_programs QvConnectivity)
endif()

set_target_properties(${qv_installed_libraries} ${qv_packaged_libraries} ${qv_installed_programs}
  PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${qv_installed_libraries}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${qv_installed_programs}
  RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(library ${qv_packaged_libraries})
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/quorvane>)
endforeach()
install(TARGETS ${qv_packaged_libraries} EXPORT QuorvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/flatapi/qvclient.h ${PROJECT_SOURCE_DIR}/flatapi/qvautomation.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane)
if(EXISTS ${PROJECT_SOURCE_DIR}/dialogs/qvclntui.h)
  install(FILES ${PROJECT_SOURCE_DIR}/dialogs/qvclntui.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane)
endif()

set(qv_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)
install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${qv_package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake INSTALL_DESTINATION ${qv_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  VERSION ${QV_FILE_VERSION_MAJOR}.${QV_FILE_VERSION_MINOR}.${QV_FILE_VERSION_RELEASE}.${QV_FILE_VERSION_BUILD}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake ${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  DESTINATION ${qv_package_dir})
