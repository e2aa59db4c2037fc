find_package(GTest REQUIRED)
include(GoogleTest)

# quenlo_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK <name>] [INDEXED_PARAMS])
# Builds a GoogleTest executable and registers each of its cases with CTest. Tests run headless.
# Cases that hold one shared resource (a well-known bus name, say) name it in RESOURCE_LOCK so
# that CTest never runs two of them at once. INDEXED_PARAMS names value-parameterised cases by
# their index where their values print as raw bytes.
function(quenlo_add_gtest name)
  cmake_parse_arguments(ARG "INDEXED_PARAMS" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock quenlo_test_main ${ARG_LIBS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(_lock)
  if(ARG_RESOURCE_LOCK)
    set(_lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  # A media case runs real encoders and helper processes: it counts as two of CTest's slots, so a
  # full parallel run never piles so many of them up that condition waits elsewhere time out.
  set(_slots)
  if("media" IN_LIST ARG_LABELS)
    set(_slots PROCESSORS 2)
  endif()
  set(_values)
  if(ARG_INDEXED_PARAMS)
    set(_values NO_PRETTY_VALUES)
  endif()
  gtest_discover_tests(${name}
    ${_values}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT ${ARG_TIMEOUT}
      ${_lock}
      ${_slots}
      # Last: an empty label list must not swallow the next property's name.
      LABELS "${ARG_LABELS}")
endfunction()
