# vr_harness_tests(LOCKS <lock>... TARGET <target> [TEST_LIST <var>])
# vr_harness_tests(LOCKS <lock>... NAME <name> COMMAND <arg>... [PROPERTIES <prop> <value>...])
#
# Marks tests that use the harness's shared services: `pulse` (they play,
# record, load modules or change volumes on its daemon) and `display` (they
# show windows, grab keys, send XTEST events).  Call it before
# gtest_discover_tests(<target> ... TEST_LIST <var>) for a GoogleTest
# program (TEST_LIST defaults to <target>_TESTS).  With NAME and COMMAND
# it adds the test itself (in place of add_test, whose tests ctest would
# only define after reading these settings).
#
# Under one set of services (`eval "$(scripts/harness start)"`) the tests
# get the locks as RESOURCE_LOCK and ctest runs them one at a time.  When
# the harness started several sets (`scripts/harness start --sets N`), each
# such test takes one whole set instead (ctest's resource allocation, the
# spec file named by $VR_HARNESS_RESOURCES) and runs beside the tests of
# the other sets; tests/harness/in-set switches it to its set's services.
set(VR_HARNESS_IN_SET ${CMAKE_CURRENT_LIST_DIR}/in-set)
set(VR_HARNESS_CTEST_LOCKS ${CMAKE_CURRENT_LIST_DIR}/ctest_locks.cmake)

function(vr_harness_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;TEST_LIST;NAME" "LOCKS;COMMAND;PROPERTIES")
  if(NOT arg_LOCKS)
    message(FATAL_ERROR "vr_harness_tests: LOCKS is missing")
  endif()
  set(script "include([==[${VR_HARNESS_CTEST_LOCKS}]==])\n")
  if(arg_TARGET)
    set_property(TARGET ${arg_TARGET} PROPERTY CROSSCOMPILING_EMULATOR ${VR_HARNESS_IN_SET})
    if(NOT arg_TEST_LIST)
      set(arg_TEST_LIST ${arg_TARGET}_TESTS)
    endif()
    set(key ${arg_TARGET})
  elseif(arg_NAME AND arg_COMMAND)
    string(MAKE_C_IDENTIFIER "${arg_NAME}" key)
    set(arg_TEST_LIST vr_harness_test_${key})
    set(command "")
    foreach(a ${VR_HARNESS_IN_SET} ${arg_COMMAND})
      string(APPEND command " [==[${a}]==]")
    endforeach()
    string(APPEND script "add_test([==[${arg_NAME}]==]${command})\n"
                         "set(${arg_TEST_LIST} [==[${arg_NAME}]==])\n")
    if(arg_PROPERTIES)
      set(props "")
      foreach(a ${arg_PROPERTIES})
        string(APPEND props " [==[${a}]==]")
      endforeach()
      string(APPEND script "set_tests_properties([==[${arg_NAME}]==] PROPERTIES${props})\n")
    endif()
  else()
    message(FATAL_ERROR "vr_harness_tests: give TARGET, or NAME and COMMAND")
  endif()
  string(APPEND script "vr_harness_lock(${arg_TEST_LIST} [==[${arg_LOCKS}]==])\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/harness_locks_${key}.cmake)
  file(WRITE ${file} "${script}")
  # After the end of this folder's CMakeLists.txt, so that ctest reads it
  # after the discovered tests exist.  (A deferred call reads variables
  # when it runs: the path goes in as text.)
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES [==[${file}]==])")
endfunction()
