# Run by cmake --install on a Windows build (see Install.cmake): copies every
# DLL that the installed programs and plug-ins import, and that the folders
# ql_dirs hold, into the program folder; the DLLs of Windows itself stay
# behind. In: ql_files, ql_plugins (where the build finds them), ql_installed_plugins
# (where they land in the folder), ql_dirs, ql_objdump, ql_strip.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "windows+pe")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL "objdump")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${ql_objdump}")
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${ql_files}
  MODULES ${ql_plugins}
  DIRECTORIES ${ql_dirs}
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  RESOLVED_DEPENDENCIES_VAR ql_resolved
  UNRESOLVED_DEPENDENCIES_VAR ql_unresolved)
# What is not found in those folders must be Windows' own: a Qt or a MinGW
# DLL left behind would make the folder fail on a user's machine only.
foreach(dll IN LISTS ql_unresolved)
  if(dll MATCHES "^(Qt6|lib)")
    message(FATAL_ERROR "${dll}, imported by the programs, is in none of: ${ql_dirs}")
  endif()
endforeach()
file(INSTALL ${ql_resolved} DESTINATION "${CMAKE_INSTALL_PREFIX}")
if(CMAKE_INSTALL_DO_STRIP)
  foreach(dll IN LISTS ql_resolved)
    get_filename_component(name "${dll}" NAME)
    execute_process(COMMAND "${ql_strip}" --strip-unneeded "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${name}")
  endforeach()
  foreach(plugin IN LISTS ql_installed_plugins)
    execute_process(COMMAND "${ql_strip}" --strip-unneeded "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${plugin}")
  endforeach()
endif()
