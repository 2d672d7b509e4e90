# Built as Debian builds its own packages: with every hardening flag of dpkg-buildflags (stack
# protector, fortified functions, format checks, read-only relocations, immediate binding), as
# position-independent executables. The build type keeps choosing optimisation and debugging
# information. Left out where it cannot work: without optimisation (Debug) the fortified
# functions are not there, and the sanitizers replace them.
option(VANTREL_HARDEN "Build with the hardening flags of dpkg-buildflags" ON)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

if(NOT VANTREL_HARDEN OR VANTREL_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags (from dpkg-dev) was not found: built without hardening flags")
  return()
endif()

# Only the hardening: dpkg-buildflags' own -g -O2 and its path mapping of the current
# directory are left to the build type and to the mapping below.
function(vantrel_buildflags name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
            "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
            "DEB_${name}_MAINT_STRIP=-g -O2" ${DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
vantrel_buildflags(CPPFLAGS VANTREL_HARDENING_CPPFLAGS)
vantrel_buildflags(CXXFLAGS VANTREL_HARDENING_CXXFLAGS)
vantrel_buildflags(LDFLAGS VANTREL_HARDENING_LDFLAGS)
add_compile_options(${VANTREL_HARDENING_CPPFLAGS} ${VANTREL_HARDENING_CXXFLAGS})
add_link_options(${VANTREL_HARDENING_LDFLAGS})
list(JOIN VANTREL_HARDENING_CPPFLAGS " " cppflags)
list(JOIN VANTREL_HARDENING_CXXFLAGS " " cxxflags)
list(JOIN VANTREL_HARDENING_LDFLAGS " " ldflags)
message(STATUS "Hardening flags: ${cppflags} ${cxxflags} ${ldflags}")
