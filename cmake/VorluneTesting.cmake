# Helpers shared by every test folder.
#
# vorlune_add_qt_test(NAME src... LIBS lib... [LABELS l...])
#   One QtTest executable registered with CTest. Tests run on the offscreen
#   platform and read the local backend's addresses from the environment that
#   scripts/test.sh exports (SUPABASE_URL, SUPABASE_ANON_KEY, ...).
function(vorlune_add_qt_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE vorlune_common Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false"
    TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
