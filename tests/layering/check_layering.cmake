cmake_minimum_required(VERSION 3.22)
# Checks every #include of the program's folders against the layering that
# each folder's README states on its line
#
#   Layering: may include <folders, or nothing>; Qt: <none | modules>[; <File>: <modules>].
#
# Folders are the project's top-level folders; Qt modules are the ones whose
# include folder holds the header (QtCore, QtGui, QtWidgets, QtSerialPort).
# The files named after "; <File> <File>...:" may use those modules too. Run with
#   cmake -DSOURCE_DIR=<repo> -DQT_INCLUDE_ROOT=<.../qt6> -P check_layering.cmake
# Fails listing every include that breaks its folder's rule.

set(folders state sweep acquire control link display analysis response ui app cli instrument)
set(qt_modules Core Gui Widgets SerialPort Test)
set(failures "")

foreach(folder IN LISTS folders)
  set(readme "${SOURCE_DIR}/${folder}/README.md")
  if(NOT EXISTS "${readme}")
    string(APPEND failures "${folder}/README.md is missing\n")
    continue()
  endif()
  file(STRINGS "${readme}" rule REGEX "^Layering: ")
  if(NOT rule)
    string(APPEND failures "${folder}/README.md has no 'Layering:' line\n")
    continue()
  endif()
  # file(STRINGS) keeps a ';' of the text as "\;": the parts are read at '|'.
  string(REPLACE "\\;" "|" rule "${rule}")
  if(NOT rule MATCHES "^Layering: may include ([^|]*)\\| Qt: ([^|.]*)(\\| ([A-Za-z ]+): ([^.]*))?\\.?$")
    string(APPEND failures "${folder}/README.md: cannot read its line '${rule}'\n")
    continue()
  endif()
  set(allowed_folders "${CMAKE_MATCH_1}")
  set(allowed_qt "${CMAKE_MATCH_2}")
  set(special_file "${CMAKE_MATCH_4}")
  set(special_qt "${CMAKE_MATCH_5}")
  string(REGEX REPLACE "[ ,]+" ";" allowed_folders "${allowed_folders}")
  string(REGEX REPLACE "[ ,]+" ";" allowed_qt "${allowed_qt}")
  string(REGEX REPLACE "[ ,]+" ";" special_qt "${special_qt}")
  string(REGEX REPLACE "[ ,]+" ";" special_file "${special_file}")

  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    get_filename_component(base "${source}" NAME_WE)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
      if(header MATCHES "^([^/]+)/" AND IS_DIRECTORY "${SOURCE_DIR}/${CMAKE_MATCH_1}"
         AND NOT header MATCHES "^\\.\\.")
        set(target "${CMAKE_MATCH_1}")
        if(NOT target STREQUAL folder AND NOT target IN_LIST allowed_folders
           AND NOT allowed_folders STREQUAL "anything")
          string(APPEND failures "${shown}: includes ${header}; ${folder}/ may include: ${allowed_folders}\n")
        endif()
      elseif(header MATCHES "^Q")
        set(module "")
        foreach(m IN LISTS qt_modules)
          if(EXISTS "${QT_INCLUDE_ROOT}/Qt${m}/${header}")
            set(module "${m}")
            break()
          endif()
        endforeach()
        if(module STREQUAL "")
          continue()   # not a Qt class header
        endif()
        set(ok FALSE)
        if(allowed_qt STREQUAL "any" OR module IN_LIST allowed_qt)
          set(ok TRUE)
        elseif(base IN_LIST special_file AND module IN_LIST special_qt)
          set(ok TRUE)
        endif()
        if(NOT ok)
          string(APPEND failures "${shown}: includes <${header}> of Qt ${module}; ${folder}/ may use Qt: ${allowed_qt}\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Layering broken:\n${failures}")
endif()
message(STATUS "Layering holds in: ${folders}")
