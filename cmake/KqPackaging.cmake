# Debian packages of the install components (cpack -G DEB in a build configured with
# CMAKE_INSTALL_PREFIX=/usr): kq7120-driver (library, headers, CMake and pkg-config files, Python
# package, API reference, examples), kq7120-simulator (simulated VISA and chassis) and kq7120-panel
# (front panel, forms, desktop entry and icon). Each has its copyright file, changelog and the
# lintian overrides of cmake/debian/, each override with its reason.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kq7120)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KQ7120 software team <kq7120-software@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL driver simulator panel)
# Debian's packages carry no symbol tables.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The driver and the simulator's libraries are found in the staged packages, not on the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/${KQ_LIB_DIR} ${KQ_SIM_OUTPUT_DIR})
# CPack gives a package with a shared library below /usr/lib maintainer scripts that run ldconfig.
# Debian runs it through the ldconfig trigger instead (the driver's triggers file), and a package
# with a postrm script is left in state "rc" by a removal, so the scripts are taken out again.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/remove-ldconfig-scripts.cmake)

# The first line of each description is the package's synopsis.
set(CPACK_DEBIAN_DRIVER_PACKAGE_NAME kq7120-driver)
set(CPACK_DEBIAN_DRIVER_DESCRIPTION "instrument driver for KQ7120/KQ7110 VXIbus DAC modules
The shared library libkq7120_32.so (Kq7120_32), which controls KQ7120 and
KQ7110 VXIbus digital-to-analog converter modules through a VISA library
loaded at run time, with its C header, CMake package configuration and
pkg-config file, the Python package kq7120, the API reference and example
programs in C and Python.")
set(CPACK_DEBIAN_DRIVER_PACKAGE_SUGGESTS "python3, kq7120-simulator")
# The ldconfig trigger, and the shlibs file: a program built against the driver needs its soname
# in this version or a later one.
get_target_property(kq_driver_soversion kq7120_32 SOVERSION)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/shlibs.in ${CMAKE_BINARY_DIR}/debian/kq7120-driver/shlibs @ONLY)
set(CPACK_DEBIAN_DRIVER_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${CMAKE_BINARY_DIR}/debian/kq7120-driver/shlibs)

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME kq7120-simulator)
set(CPACK_DEBIAN_SIMULATOR_DESCRIPTION "simulated VXI chassis of KQ7120/KQ7110 DAC modules
A VISA library (/usr/lib/kq7120-sim/libvisa.so) over a simulated VXI chassis
of KQ7120 and KQ7110 modules, for writing and trying test programs without
hardware, and the chassis server kq7120-chassis, which serves one simulated
mainframe to every program. A menu entry starts the front panel on it.")

set(CPACK_DEBIAN_PANEL_PACKAGE_NAME kq7120-panel)
set(CPACK_DEBIAN_PANEL_DESCRIPTION "soft front panel for KQ7120/KQ7110 VXIbus DAC modules
The desktop program sfp7120_32, which operates every function of a KQ7120
or KQ7110 module: output levels and ranges, triggers, memory arrays and scan
lists, ARB and FIFO waveforms from files, calibration, status registers and
an SCPI console.")
set(CPACK_COMPONENT_PANEL_DEPENDS driver)

# Copyright file and changelog of each package, in the Debian formats. The simulator and the panel
# carry compiled-in JSON code of another licence.
string(TIMESTAMP KQ_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(READ ${CMAKE_CURRENT_LIST_DIR}/debian/expat-paragraph.txt kq_expat_paragraph)
set(kq_bundled_json_driver "")
set(kq_bundled_json_simulator usr/lib/kq7120-sim/libkq7120sim.so)
set(kq_bundled_json_panel usr/bin/sfp7120_32)
foreach(component driver simulator panel)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(KQ_COPYRIGHT_BUNDLED "")
  set(KQ_COPYRIGHT_BUNDLED_LICENSE "")
  if(kq_bundled_json_${component})
    set(KQ_COPYRIGHT_BUNDLED "
Files: ${kq_bundled_json_${component}}
Copyright: 2026 KQ7120 software team
           2013-2022 Niels Lohmann
           2009 Florian Loitsch
           2008-2009 Bjoern Hoehrmann
License: proprietary and Expat
Comment: Its JSON code is JSON for Modern C++ (nlohmann/json), a header-only
 library compiled in from Debian's nlohmann-json3-dev.
")
    set(KQ_COPYRIGHT_BUNDLED_LICENSE "${kq_expat_paragraph}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/${package}/copyright
    @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/debian/${package}/copyright DESTINATION share/doc/${package}
    COMPONENT ${component})
  kq_install_gzipped(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in share/doc/${package} ${component})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides/${package})
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides/${package}
      DESTINATION share/lintian/overrides COMPONENT ${component})
  endif()
endforeach()

include(CPack)
