# Read by ctest (through the include files that vr_harness_tests writes),
# after the tests of a folder exist.  See tests/harness/locks.cmake.
if(NOT COMMAND vr_harness_lock)
  set(vr_harness_spec "$ENV{VR_HARNESS_RESOURCES}")
  if(vr_harness_spec AND EXISTS "${vr_harness_spec}")
    # ctest takes this file when its command line names none.
    set(CTEST_RESOURCE_SPEC_FILE "${vr_harness_spec}")
  else()
    set(vr_harness_spec "")
  endif()

  # vr_harness_lock(<variable holding test names> <locks>)
  macro(vr_harness_lock list_var locks)
    if(${list_var})
      if(vr_harness_spec)
        set_tests_properties(${${list_var}} PROPERTIES RESOURCE_GROUPS "vrset:1")
      else()
        set_tests_properties(${${list_var}} PROPERTIES RESOURCE_LOCK "${locks}")
      endif()
    endif()
  endmacro()
endif()
