cmake_minimum_required(VERSION 3.22)
# Checks every #include of the program's folders against the layering that
# each folder's README states on its line
#
#   Layering: may include <folders, or nothing>; Qt: <none | modules>[; <File>: <modules>].
#
# Folders are the ones the build registers (scopelet_folder), nested ones
# such as ui/panel included: an include belongs to the longest of them its
# path starts with, else to the top-level folder it names. Qt modules are the
# ones whose include folder holds the header (QtCore, QtGui, QtWidgets,
# QtSerialPort). The files named after "; <File> <File>...:" may use those
# modules too. Run with
#   cmake -DSOURCE_DIR=<repo> -DFOLDERS=<folder>|<folder>... -DQT_INCLUDE_ROOT=<.../qt6>
#         -P check_layering.cmake
# Fails listing every include that breaks its folder's rule.

if(NOT SOURCE_DIR OR NOT FOLDERS)
  message(FATAL_ERROR "check_layering.cmake needs -DSOURCE_DIR=... and -DFOLDERS=...")
endif()
string(REPLACE "|" ";" folders "${FOLDERS}")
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
    # A file of a nested folder keeps its own folder's rule.
    set(nested FALSE)
    foreach(inner IN LISTS folders)
      if(inner MATCHES "^${folder}/" AND shown MATCHES "^${inner}/")
        set(nested TRUE)
      endif()
    endforeach()
    if(nested)
      continue()
    endif()
    get_filename_component(base "${source}" NAME_WE)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
      # The folder an include names. CMAKE_MATCH_1 is read only after its
      # MATCHES has run: in the same if() it would still hold an earlier match.
      set(target "")
      if(NOT header MATCHES "^\\.\\." AND header MATCHES "^([^/]+)/")
        set(top "${CMAKE_MATCH_1}")
        foreach(candidate IN LISTS folders)
          string(LENGTH "${candidate}" candidate_length)
          string(LENGTH "${target}" target_length)
          if(header MATCHES "^${candidate}/" AND candidate_length GREATER target_length)
            set(target "${candidate}")
          endif()
        endforeach()
        if(target STREQUAL "" AND IS_DIRECTORY "${SOURCE_DIR}/${top}")
          set(target "${top}")
        endif()
      endif()
      if(NOT target STREQUAL "")
        if(NOT target STREQUAL folder AND NOT target IN_LIST allowed_folders
           AND NOT allowed_folders STREQUAL "anything")
          string(REPLACE ";" " " allowed_text "${allowed_folders}")
          string(APPEND failures "${shown}: includes ${header}; ${folder}/ may include: ${allowed_text}\n")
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
