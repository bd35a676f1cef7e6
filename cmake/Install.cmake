# The program folder as a user unpacks it: the programs side by side at its
# top (Fenrik finds MASTER, PROJECTS and LANGUAGE beside its executable, and
# the updater and the job file beside itself), the language files and flag
# pictures in LANGUAGE, and the empty MASTER (where the maker's firmware image
# QF-5120.sim goes) and PROJECTS. On Windows the Qt and MinGW runtime DLLs
# the programs import, and Qt's plug-ins, go beside them too.
#   cmake --install BUILD --prefix FOLDER [--strip]   lays the folder out;
#   cpack --config BUILD/CPackConfig.cmake            zips it (Windows), or
#                                                     makes a .tar.gz of it.
# Component programs: everything above. Component docs: the user guide.

set(ql_programs fenrik fenrik-cli uplinda uplinda-cli qd5120-sim)
install(TARGETS ${ql_programs} RUNTIME DESTINATION . COMPONENT programs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/LANGUAGE/ DESTINATION LANGUAGE COMPONENT programs)
install(DIRECTORY DESTINATION MASTER COMPONENT programs)
install(DIRECTORY DESTINATION PROJECTS COMPONENT programs)

# The user guide goes into docs/ of the program folder, as component docs
# (docs/CMakeLists.txt): Fenrik's About window looks for it there.

if(WIN32)
  # Qt finds its platform and style plug-ins in platforms/ and styles/ beside
  # the program. The style gives buttons, boxes and lists the native look.
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin
          LIBRARY DESTINATION platforms RUNTIME DESTINATION platforms COMPONENT programs)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin
          LIBRARY DESTINATION styles RUNTIME DESTINATION styles COMPONENT programs)

  # Every DLL that a program or plug-in imports and that Windows does not
  # supply: Qt's, and the MinGW runtime in its POSIX-threads variant, found by
  # following the import tables with the cross objdump.
  get_target_property(ql_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
  if(NOT ql_qt_core_dll)
    get_target_property(ql_qt_core_dll Qt6::Core IMPORTED_LOCATION)
  endif()
  get_filename_component(ql_qt_bin "${ql_qt_core_dll}" DIRECTORY)
  set(ql_dll_dirs "${ql_qt_bin}")
  foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(found "${found}" REALPATH)
    get_filename_component(found "${found}" DIRECTORY)
    list(APPEND ql_dll_dirs "${found}")
  endforeach()
  list(REMOVE_DUPLICATES ql_dll_dirs)
  set(ql_deployed "")
  foreach(program IN LISTS ql_programs)
    list(APPEND ql_deployed "$<TARGET_FILE:${program}>")
  endforeach()
  install(CODE "
    set(ql_files \"${ql_deployed}\")
    set(ql_dirs \"${ql_dll_dirs}\")
    set(ql_objdump \"${CMAKE_OBJDUMP}\")
    set(ql_strip \"${CMAKE_STRIP}\")
    set(ql_plugins \"$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>;$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>\")
    set(ql_installed_plugins
      \"platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>;styles/$<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin>\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/Install_Windows_Dlls.cmake\")
  " COMPONENT programs)
endif()

set(CPACK_PACKAGE_NAME "QL-5120")
set(CPACK_PACKAGE_VENDOR "Brantel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fenrik and Uplinda: configure and update the QD-5120 converter")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "QL-5120-${PROJECT_VERSION}-windows")
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME "QL-5120-${PROJECT_VERSION}-linux")
endif()
include(CPack)
