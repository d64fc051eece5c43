# Install rules: `cmake --install build --prefix P` lays the libraries,
# headers and programs out in the usual folders under P, with a CMake package
# (find_package(quorv CONFIG), targets quorv::quorv4_1 and quorv::telvd10)
# and a pkg-config file for each library with a public header. Every program
# and library finds the others through a RUNPATH relative to its own folder,
# so the tree works wherever the prefix is and needs no path of the sources.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORV_VERSION 4.1)
set(QUORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quorv)
# The planner looks for coal.dat and template/ beside its program: they live
# together in a folder of their own, with a link to the program in bin/.
set(QUORV_TOLKDESK_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tolkdesk)

# The RUNPATH that leads from a folder under the prefix to the libraries.
function(quorv_runpath_to_libdir out from)
  file(RELATIVE_PATH rel /${from} /${CMAKE_INSTALL_LIBDIR})
  if(rel STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${rel}" PARENT_SCOPE)
  endif()
endfunction()
quorv_runpath_to_libdir(QUORV_LIB_RUNPATH ${CMAKE_INSTALL_LIBDIR})
quorv_runpath_to_libdir(QUORV_BIN_RUNPATH ${CMAKE_INSTALL_BINDIR})
quorv_runpath_to_libdir(QUORV_TOLKDESK_RUNPATH ${QUORV_TOLKDESK_DIR})

set(QUORV_INSTALLED_LIBRARIES quorv4_1 quorv4_1_ipopt telvd10 telvfd10 telvf10 telvj10 telvxl3
  telvdb3)
set_target_properties(${QUORV_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "${QUORV_LIB_RUNPATH}")
set_target_properties(telvar PROPERTIES INSTALL_RPATH "${QUORV_BIN_RUNPATH}")
# A RUNPATH that the install rewrites is linked with a trailing empty entry
# (and, when the install's is longer, more of them), and the loader reads an
# empty entry as the current folder: a program of the build tree looked for
# every library it needs in whatever folder it was started from, about 120
# failed opens at each start of telvar. The build tree has the install's
# layout for the libraries (one folder) and, with the usual folders, for
# telvar (bin/ beside lib/): those are linked with their install RUNPATH at
# once, which finds the same libraries in both trees and is not rewritten.
set_target_properties(${QUORV_INSTALLED_LIBRARIES} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
file(RELATIVE_PATH quorv_build_bin_to_lib ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
file(RELATIVE_PATH quorv_install_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
if(quorv_build_bin_to_lib STREQUAL quorv_install_bin_to_lib)
  set_target_properties(telvar PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endif()
# The planner's program folder is deeper under the prefix than bin/ is under
# the build: the installed program is its own link, with the install's
# RUNPATH from the start, in the build's folder of the same name (where,
# with the usual folders, that RUNPATH leads to the build's lib/ as well),
# and is installed as it is under the program's name. The program in bin/
# is not installed, so nothing rewrites its RUNPATH. (A file of its own
# name: the build tool's short name `tolkdesk` is the program in bin/.)
add_executable(tolkdesk_installed $<TARGET_OBJECTS:tolkdesk_main>)
target_link_libraries(tolkdesk_installed PRIVATE tolkdesk_ui)
set_target_properties(tolkdesk_installed PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${QUORV_TOLKDESK_DIR}
  INSTALL_RPATH "${QUORV_TOLKDESK_RUNPATH}" BUILD_WITH_INSTALL_RPATH ON)

# The two libraries a C program builds against, and the libraries telvd10
# stands on (an imported telvd10 names them for the linker). Their include
# folders in the sources serve the build only; the installed headers are in
# the prefix's include folder.
set(QUORV_EXPORTED_LIBRARIES quorv4_1 telvd10 telvfd10 telvxl3 telvdb3)
foreach(library ${QUORV_EXPORTED_LIBRARIES})
  get_target_property(dirs ${library} INTERFACE_INCLUDE_DIRECTORIES)
  if(dirs)
    list(TRANSFORM dirs PREPEND "$<BUILD_INTERFACE:")
    list(TRANSFORM dirs APPEND ">")
    set_property(TARGET ${library} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${dirs}")
  endif()
endforeach()
install(TARGETS ${QUORV_EXPORTED_LIBRARIES} EXPORT quorvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/quorv.h ${CMAKE_SOURCE_DIR}/include/telvd10.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The console's engine and the Java binding: loaded, not built against; and
# the Ipopt driver's module, which the library loads from its own folder.
install(TARGETS telvf10 telvj10 quorv4_1_ipopt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/telvd10.jar
  DESTINATION ${CMAKE_INSTALL_DATADIR}/java)

install(TARGETS telvar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:tolkdesk_installed> DESTINATION ${QUORV_TOLKDESK_DIR}
  RENAME tolkdesk)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/coal.dat DESTINATION ${QUORV_TOLKDESK_DIR})
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/template DESTINATION ${QUORV_TOLKDESK_DIR})
file(RELATIVE_PATH QUORV_TOLKDESK_LINK /${CMAKE_INSTALL_BINDIR} /${QUORV_TOLKDESK_DIR}/tolkdesk)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"${QUORV_TOLKDESK_LINK}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tolkdesk\" SYMBOLIC)")

install(EXPORT quorvTargets NAMESPACE quorv:: DESTINATION ${QUORV_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/quorvConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/quorvConfig.cmake INSTALL_DESTINATION ${QUORV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/quorvConfigVersion.cmake
  VERSION ${QUORV_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/quorvConfig.cmake
  ${CMAKE_BINARY_DIR}/cmake/quorvConfigVersion.cmake DESTINATION ${QUORV_CMAKE_DIR})

# pkg-config files, relative to their own folder so that a moved prefix works.
file(RELATIVE_PATH QUORV_PC_PREFIX_FROM_PCDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QUORV_PC_PREFIX_FROM_PCDIR "${QUORV_PC_PREFIX_FROM_PCDIR}")
foreach(pc_library quorv4_1 telvd10)
  if(pc_library STREQUAL "quorv4_1")
    set(QUORV_PC_DESCRIPTION "Quorv optimization library: LP, QP, MIP, nonlinear and global solvers")
  else()
    set(QUORV_PC_DESCRIPTION "Telvar modeling engine embedded in a host program")
  endif()
  set(QUORV_PC_LIBRARY ${pc_library})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/quorv.pc.in
    ${CMAKE_BINARY_DIR}/pkgconfig/${pc_library}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pc_library}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
