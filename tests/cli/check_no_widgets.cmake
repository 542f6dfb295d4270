# scopelet-cli must run without Qt Gui and Qt Widgets: fails when the
# program's needed libraries name either. Run with
#   cmake -DPROGRAM=<path> -DREADELF=<path> -P check_no_widgets.cmake
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the dynamic section of ${PROGRAM}")
endif()
string(REGEX MATCHALL "NEEDED[^\n]*" needed "${dynamic}")
if(NOT needed MATCHES "libQt6Core")
  message(FATAL_ERROR "the check reads nothing: no Qt Core among ${needed}")
endif()
if(needed MATCHES "libQt6(Gui|Widgets|OpenGL|Charts)")
  message(FATAL_ERROR "scopelet-cli links a graphical Qt library: ${CMAKE_MATCH_0}")
endif()
