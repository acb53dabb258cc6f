# What `cmake --install` gives an add-in and a user:
#
#   bin/korv                              the command-line host
#   lib/libkorvhost.so                    the headless host (Korv::host)
#   lib/libkorvhost_underlays.so, ...     its engines of some file formats, opened on demand beside it
#   lib/korv/modules/KrXrefService.krx    the reference service (KrXrefService::module),
#   lib/korv/modules/KorvClient.krx       korv's client of the service,
#   lib/korv/modules/KrXopen.qrx, ...     and the host's own modules: the host's module folder
#   include/KorvHost.h, include/KrXrefService.h, include/host/..., include/xrefservice/...
#   lib/cmake/KrXrefService/              the CMake package: find_package(KrXrefService CONFIG)
#   share/doc/krxrefservice/              the documentation
#
# Nothing installed keeps a RUNPATH into the build tree: the module finds the
# host library two folders up, korv one folder up from bin/. The build tree
# uses the same run paths plus $ORIGIN (everything sits in bin/ there), not
# the build-tree paths CMake would otherwise write: those get a trailing empty
# entry (room for the rewrite at install), which the dynamic loader takes as
# the current folder, so a library of the same name there would be loaded.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORV_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/korv/modules)
set(KORV_PACKAGE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KrXrefService)

set_target_properties(korvhost PROPERTIES EXPORT_NAME host BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(KrXrefService PROPERTIES EXPORT_NAME module BUILD_WITH_INSTALL_RPATH ON
                      INSTALL_RPATH "$ORIGIN/../..;$ORIGIN")
# The host's own loadable modules, where the host's dynamic linker finds them.
set(KORV_HOST_MODULES KrXopen KrIsmObj KrDgnIO KrBIMUnderlayZdx)

install(TARGETS korvhost EXPORT KorvHostTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The engines the host opens from its own folder when a file needs them
# (host/util/engine_library.h); loaded, never linked, so not exported.
get_property(korv_host_engines GLOBAL PROPERTY KORV_HOST_ENGINES)
install(TARGETS ${korv_host_engines} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS KrXrefService EXPORT KrXrefServiceTargets
        LIBRARY DESTINATION ${KORV_MODULE_INSTALL_DIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(host_module IN LISTS KORV_HOST_MODULES)
  if(TARGET ${host_module})
    set_target_properties(${host_module} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN/../..;$ORIGIN")
    install(TARGETS ${host_module} LIBRARY DESTINATION ${KORV_MODULE_INSTALL_DIR})
  endif()
endforeach()
if(TARGET korv)
  set_target_properties(korv PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                        INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR};$ORIGIN")
  install(TARGETS korv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# korv's client of the service (its add-in part) goes beside the service.
if(TARGET KorvClient)
  install(TARGETS KorvClient LIBRARY DESTINATION ${KORV_MODULE_INSTALL_DIR})
endif()

# Headers keep their place in the tree, so that the includes between them
# ("host/db/database.h") hold as they are.
korv_public_headers(installed_host_headers host)
korv_public_headers(installed_module_headers xrefservice)
korv_testing_headers(installed_host_testing host)
foreach(header IN LISTS installed_host_headers installed_module_headers installed_host_testing)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
endforeach()
# The umbrellas are also reachable by their own names.
install(FILES ${PROJECT_SOURCE_DIR}/host/KorvHost.h ${PROJECT_SOURCE_DIR}/xrefservice/KrXrefService.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

file(GLOB korv_docs ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${korv_docs} ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT KorvHostTargets NAMESPACE Korv:: DESTINATION ${KORV_PACKAGE_INSTALL_DIR})
install(EXPORT KrXrefServiceTargets NAMESPACE KrXrefService:: DESTINATION ${KORV_PACKAGE_INSTALL_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KrXrefServiceConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KrXrefServiceConfig.cmake
                              INSTALL_DESTINATION ${KORV_PACKAGE_INSTALL_DIR}
                              PATH_VARS KORV_MODULE_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KrXrefServiceConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KrXrefServiceConfig.cmake ${PROJECT_BINARY_DIR}/KrXrefServiceConfigVersion.cmake
        DESTINATION ${KORV_PACKAGE_INSTALL_DIR})

# A Debian package of the same install: `make package`.
set(CPACK_PACKAGE_NAME krxrefservice)
set(CPACK_PACKAGE_VENDOR "The KrXrefService developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reference service for a CAD host, its headless host and korv")
set(CPACK_PACKAGE_CONTACT "krxrefservice developers <krxrefservice@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The run-time libraries the installed files need, found from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libboost-dev")
include(CPack)
