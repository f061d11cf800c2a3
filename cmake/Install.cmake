# Installation as a desktop program and the Debian package.
#
# Layout below any prefix:
#   bin/zpr (and bin/zpr-run once it exists)
#   lib/zephyrion/libzpr-cpu.so, libzpr-gpu.so   private, found through the run path of zpr
#   share/zephyrion/Guide.pdf, share/zephyrion/samples/*.stl, airship.obj, nosed_cylinder.step, sample.stp
#   and smoke.stp
#   share/applications/<id>.desktop, share/metainfo/<id>.metainfo.xml with <id> ZPR_APP_ID,
#   share/icons/hicolor/scalable/apps/zephyrion.svg
# The build tree mirrors the share/ part (build/share/zephyrion) so that a zpr started
# from build/bin finds its guide and samples the same way: <program folder>/../share/zephyrion.
include(GNUInstallDirs)

set(ZPR_VERSION 0.1.0)
# The application id: the name of the desktop entry and of the AppStream component,
# reverse-domain so that software centres and desktops can key on it.
set(ZPR_APP_ID org.example.ventaris.Zephyrion)
set(ZPR_PRIVATE_LIBDIR lib/zephyrion)
set(ZPR_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/zephyrion)
set(ZPR_BUILD_SHARE ${CMAKE_BINARY_DIR}/share/zephyrion)

# The guide and the sample bodies in the build tree.
set(ZPR_SAMPLE_FILES sphere.stl cone.stl wing.stl airship_ascii.stl airship.obj sample.stp smoke.stp)
list(TRANSFORM ZPR_SAMPLE_FILES PREPEND ${ZPR_BUILD_SHARE}/samples/ OUTPUT_VARIABLE ZPR_SAMPLE_PATHS)
add_custom_command(OUTPUT ${ZPR_SAMPLE_PATHS}
  COMMAND make_samples ${ZPR_BUILD_SHARE}/samples
  DEPENDS make_samples
  COMMENT "Writing the sample bodies")
add_custom_command(OUTPUT ${ZPR_BUILD_SHARE}/Guide.pdf
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/Guide.pdf ${ZPR_BUILD_SHARE}/Guide.pdf
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/Guide.pdf)
# The CAD sample, a STEP body written with OpenCASCADE.
set(ZPR_CAD_SAMPLE ${ZPR_BUILD_SHARE}/samples/nosed_cylinder.step)
add_custom_command(OUTPUT ${ZPR_CAD_SAMPLE}
  COMMAND make_cad_samples ${ZPR_BUILD_SHARE}/samples
  DEPENDS make_cad_samples
  COMMENT "Writing the sample STEP body")
list(APPEND ZPR_SAMPLE_PATHS ${ZPR_CAD_SAMPLE})
# zpr-run --plot finds its script there, in the build tree as installed.
add_custom_command(OUTPUT ${ZPR_BUILD_SHARE}/scripts/plot-sweep.py
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/scripts/plot-sweep.py ${ZPR_BUILD_SHARE}/scripts/plot-sweep.py
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/plot-sweep.py)
add_custom_target(zpr-data ALL DEPENDS ${ZPR_SAMPLE_PATHS} ${ZPR_BUILD_SHARE}/Guide.pdf
                  ${ZPR_BUILD_SHARE}/scripts/plot-sweep.py)

if(TARGET zpr)
  add_dependencies(zpr zpr-data)
  # The window names its desktop entry (the Wayland app id).
  target_compile_definitions(zpr PRIVATE ZPR_APP_ID="${ZPR_APP_ID}")
  # Beside the program first (the build tree), then the private library folder.
  file(RELATIVE_PATH zpr_bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${ZPR_PRIVATE_LIBDIR})
  set_target_properties(zpr PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/${zpr_bin_to_lib}")
  install(TARGETS zpr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET zpr-run)
  set_target_properties(zpr-run PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/${zpr_bin_to_lib}")
  install(TARGETS zpr-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The step counter the Slurm sweep sizes its time limit with: a helper, not a command.
if(TARGET zpr-setup-steps)
  set_target_properties(zpr-setup-steps PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS zpr-setup-steps RUNTIME DESTINATION ${ZPR_PRIVATE_LIBDIR})
endif()
foreach(library zpr-cpu zpr-gpu)
  if(TARGET ${library})
    install(TARGETS ${library} LIBRARY DESTINATION ${ZPR_PRIVATE_LIBDIR})
  endif()
endforeach()

install(FILES ${ZPR_BUILD_SHARE}/Guide.pdf DESTINATION ${ZPR_SHARE_DIR})
install(FILES ${ZPR_SAMPLE_PATHS} DESTINATION ${ZPR_SHARE_DIR}/samples)
# The sweep scripts and the ParaView slice script, for use from the installed
# program (they find zpr-run on PATH).
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/slurm-sweep.sh ${CMAKE_SOURCE_DIR}/scripts/slurm-sweep-task.sh
                 ${CMAKE_SOURCE_DIR}/scripts/slurm-sweep-collect.sh
                 ${CMAKE_SOURCE_DIR}/scripts/parallel-sweep.sh ${CMAKE_SOURCE_DIR}/scripts/slice-flow.py
                 ${CMAKE_SOURCE_DIR}/scripts/plot-sweep.py
        DESTINATION ${ZPR_SHARE_DIR}/scripts)
install(FILES ${CMAKE_SOURCE_DIR}/scripts/sweep-common.sh DESTINATION ${ZPR_SHARE_DIR}/scripts)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ZPR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zephyrion.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ZPR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/zpr.1 ${CMAKE_SOURCE_DIR}/docs/man/zpr-run.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cpack -G DEB: zpr_<version>_<arch>.deb, installed below /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zpr)
set(CPACK_PACKAGE_VERSION ${ZPR_VERSION})
set(CPACK_PACKAGE_VENDOR "Ventaris")
set(CPACK_PACKAGE_CONTACT "Ventaris <support@ventaris.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop wind tunnel for compressible inviscid flow")
set(CPACK_PACKAGE_DESCRIPTION
    "Zephyrion loads a body as an STL model, sizes, turns and grounds it, refines\n\
its surface, builds a Cartesian cut-cell mesh around it and runs a test of\n\
compressible, inviscid flow (the Euler equations) on the CPU or an NVIDIA GPU,\n\
with forces and moments on the body and an OpenGL view of the flow.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://ventaris.example.org")
# Library dependencies are read from the binaries; what they load by name is added here:
# the OpenGL driver for the viewport and xdg-open for the guide.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# python3-matplotlib draws zpr-run --plot's picture of a sweep.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri | libgl1-nvidia-glvnd-glx, xdg-utils, python3-matplotlib")
# The zephyrion Python module is an extra beside the window and zpr-run: Python and
# NumPy are recommended (apt installs them by default) rather than forced on every
# desktop.
if(ZPR_HAVE_PYTHON)
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", python3, python3-numpy")
endif()
include(CPack)

if(ZPR_BUILD_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/packaging ${CMAKE_BINARY_DIR}/tests/packaging)
endif()
