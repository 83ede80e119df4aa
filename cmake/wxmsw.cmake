# wxWidgets for Windows (wxMSW), as tools/build-wxmsw.sh builds it into the
# cache: sets wxWidgets_CONFIG_EXECUTABLE to that build's wx-config, unless
# it is given already (-DwxWidgets_CONFIG_EXECUTABLE=... for a wxMSW of
# one's own). FindwxWidgets then asks it for the flags, as on Linux.
#
# The build machine's own wx-config (/usr/bin, GTK) must never be taken for
# the target's, so nothing is searched for on the PATH.
if(wxWidgets_CONFIG_EXECUTABLE AND
   NOT wxWidgets_CONFIG_EXECUTABLE STREQUAL QUILLIMO_WXMSW_FOUND_CONFIG)
  return()
endif()

execute_process(
  COMMAND "${PROJECT_SOURCE_DIR}/tools/build-wxmsw.sh" --find
  OUTPUT_VARIABLE _quillimo_wxmsw_prefix
  RESULT_VARIABLE _quillimo_wxmsw_built
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _quillimo_wxmsw_built EQUAL 0)
  message(FATAL_ERROR
    "wxWidgets for Windows is not built yet (${_quillimo_wxmsw_prefix}).\n"
    "Run tools/build-wxmsw.sh once (about 12 minutes), or give "
    "-DwxWidgets_CONFIG_EXECUTABLE=<a wxMSW wx-config>, or build without the "
    "window: -DQUILLIMO_GUI=OFF.")
endif()

# The installed wx-config picks among the configurations of its prefix by
# --host; the configuration's own script needs no such option.
file(GLOB _quillimo_wxmsw_configs
  "${_quillimo_wxmsw_prefix}/lib/wx/config/x86_64-w64-mingw32-msw-unicode-static-*")
list(LENGTH _quillimo_wxmsw_configs _quillimo_wxmsw_count)
if(NOT _quillimo_wxmsw_count EQUAL 1)
  message(FATAL_ERROR "expected one static wxMSW configuration in "
    "${_quillimo_wxmsw_prefix}/lib/wx/config, found: ${_quillimo_wxmsw_configs}")
endif()
# Found anew at every configure, so a rebuild with other options (a new
# folder) is picked up.
set(wxWidgets_CONFIG_EXECUTABLE "${_quillimo_wxmsw_configs}" CACHE FILEPATH
  "wx-config of the wxMSW build (tools/build-wxmsw.sh)" FORCE)
set(QUILLIMO_WXMSW_FOUND_CONFIG "${_quillimo_wxmsw_configs}" CACHE INTERNAL "")
# Its libpng lives there too: a root for the target's libraries, so that
# FindwxWidgets' check of the -l libraries finds it.
list(APPEND CMAKE_FIND_ROOT_PATH "${_quillimo_wxmsw_prefix}")
message(STATUS "wxMSW: ${_quillimo_wxmsw_prefix}")
