# Windows resources of the programs: version information for each, and for
# the two window programs an icon and a manifest (the common controls of
# version 6, and per-monitor DPI awareness of the second kind, which Qt 6
# sets up for itself and expects the manifest to agree with).
enable_language(RC)

# Uplinda keeps a version of its own, in the one header that its window and
# uplinda-cli's report read.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/updater/app/Uplinda_Version.h QL_UPLINDA_VERSION_LINE
     REGEX "Uplinda_Version_Number\\[\\] = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+" QL_UPLINDA_VERSION "${QL_UPLINDA_VERSION_LINE}")
if(NOT QL_UPLINDA_VERSION)
  message(FATAL_ERROR "no Uplinda_Version_Number in src/updater/app/Uplinda_Version.h")
endif()

# "1.902" as Windows numbers it: 1,902,0,0 (and 1.902.0.0 in a manifest).
function(ql_version_parts VERSION COMMAS DOTS)
  string(REPLACE "." ";" parts "${VERSION}")
  set(numbers "")
  foreach(part IN LISTS parts)
    math(EXPR number "${part}")   # "001" is 1
    list(APPEND numbers ${number})
  endforeach()
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN numbers "," commas)
  list(JOIN numbers "." dots)
  set(${COMMAS} "${commas}" PARENT_SCOPE)
  set(${DOTS} "${dots}" PARENT_SCOPE)
endfunction()

# ql_windows_resources(TARGET VERSION DESCRIPTION [ICON file.ico] [MANIFEST])
function(ql_windows_resources TARGET VERSION DESCRIPTION)
  cmake_parse_arguments(R "MANIFEST" "ICON" "" ${ARGN})
  set(QL_RC_NAME ${TARGET})
  set(QL_RC_VERSION ${VERSION})
  set(QL_RC_DESCRIPTION "${DESCRIPTION}")
  set(QL_RC_COMPANY "Brantel")
  ql_version_parts(${VERSION} QL_RC_VERSION_COMMAS QL_RC_VERSION_DOTS)
  ql_version_parts(${PROJECT_VERSION} QL_RC_PRODUCT_COMMAS unused)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/windows-resources)
  set(QL_RC_ICON "")
  if(R_ICON)
    set(QL_RC_ICON "1 ICON \"${R_ICON}\"")
  endif()
  set(QL_RC_MANIFEST "")
  if(R_MANIFEST)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.manifest.in ${dir}/${TARGET}.manifest @ONLY)
    # 1 is the manifest a program's process starts with, 24 its resource type.
    set(QL_RC_MANIFEST "1 24 \"${dir}/${TARGET}.manifest\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in ${dir}/${TARGET}.rc @ONLY)
  target_sources(${TARGET} PRIVATE ${dir}/${TARGET}.rc)
  # windres reads the icon and the manifest itself: a change of either makes
  # the resource object again.
  set(depends ${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in)
  if(R_ICON)
    list(APPEND depends ${R_ICON})
  endif()
  if(R_MANIFEST)
    list(APPEND depends ${dir}/${TARGET}.manifest)
  endif()
  set_source_files_properties(${dir}/${TARGET}.rc PROPERTIES OBJECT_DEPENDS "${depends}")
endfunction()

set(ql_icons ${PROJECT_SOURCE_DIR}/resources/windows)
ql_windows_resources(fenrik ${PROJECT_VERSION} "Fenrik, the QL-5120 configurator"
                     ICON ${ql_icons}/fenrik.ico MANIFEST)
ql_windows_resources(uplinda ${QL_UPLINDA_VERSION} "Uplinda, the QL-5120 updater"
                     ICON ${ql_icons}/uplinda.ico MANIFEST)
ql_windows_resources(fenrik-cli ${PROJECT_VERSION} "Fenrik, the QL-5120 configurator, on the command line")
ql_windows_resources(uplinda-cli ${QL_UPLINDA_VERSION} "Uplinda, the QL-5120 updater, on the command line")
ql_windows_resources(qd5120-sim ${PROJECT_VERSION} "A simulated QD-5120 converter on loopback UDP")
