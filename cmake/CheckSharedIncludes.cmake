# Fails when a source of the shared half includes a screen's folder, or when the
# frame and the flow helpers include the shared forms above them.
#   cmake -DSRC=<app/src> -P CheckSharedIncludes.cmake
# Tests are left out: a shared form's test may open the screens built on it.
if(NOT SRC)
  message(FATAL_ERROR "SRC is not set")
endif()

set(_failures "")
function(check_folder folder pattern why)
  file(GLOB_RECURSE _files ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(f IN LISTS _files)
    if(f MATCHES "_test\\.cpp$")
      continue()
    endif()
    file(STRINGS ${f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS _lines)
      if(line MATCHES "${pattern}")
        file(RELATIVE_PATH rel ${SRC} ${f})
        list(APPEND _failures "${rel}: ${line} (${why})")
      endif()
    endforeach()
  endforeach()
  set(_failures "${_failures}" PARENT_SCOPE)
endfunction()

# A screen's folder is named <something>_page; the shell is my_app and main.
set(_screen "\"([a-z_]+_page/|my_app\\.h|tessaro/nav/(routes|tz_router|nav)\\.h)")
check_folder(components "${_screen}" "a shared piece includes a screen")
check_folder(components/frame "\"components/forms/" "the frame includes a shared form")
check_folder(components/flow "\"components/forms/" "a flow helper includes a shared form")

if(_failures)
  list(JOIN _failures "\n  " _text)
  message(FATAL_ERROR "Includes across the layers:\n  ${_text}")
endif()
message(STATUS "The shared half includes no screen")
