find_package(GTest REQUIRED)
include(GoogleTest)

# The vptr check, which the top-level file leaves out for the application library's sake, is on in
# the test programs and their shared fixtures: every type they see has its information visible.
set(QUENLO_TEST_SANITIZE)
if(QUENLO_SANITIZE MATCHES "undefined")
  set(QUENLO_TEST_SANITIZE -fsanitize=vptr)
endif()

# One precompiled header for every test program: GoogleTest, GoogleMock, Qt Test, QCoro's task and
# the Qt headers most tests include, parsed once instead of once per test file. It belongs to a
# small program of its own so that it is built with the same flags as the tests (position-
# independent executable code). GCC checks each use: a test whose settings differ simply reads
# the headers themselves.
add_executable(quenlo_test_pch ${CMAKE_CURRENT_LIST_DIR}/test_pch_anchor.cpp)
target_compile_options(quenlo_test_pch PRIVATE ${QUENLO_TEST_SANITIZE})
# The Qt modules the application links: Qt Test's header reads which of them a program has.
target_link_libraries(quenlo_test_pch PRIVATE GTest::gtest GTest::gmock Qt6::Widgets Qt6::Network Qt6::WebSockets
                                              Qt6::Svg Qt6::DBus Qt6::Concurrent Qt6::Test QCoro6::Core)
target_precompile_headers(quenlo_test_pch PRIVATE
  <gtest/gtest.h> <gmock/gmock.h>
  <QtTest/QTest> <QtTest/QSignalSpy>
  <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QFile> <QtCore/QJsonArray> <QtCore/QJsonDocument>
  <QtCore/QJsonObject> <QtCore/QTemporaryDir> <QtCore/QTimer>
  <QtWidgets/QApplication> <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QPushButton>
  <QtWidgets/QWidget>
  <QCoroTask>
  <functional> <memory> <optional> <string> <vector>)
# Qt Test defines each program's build and source folders as absolute paths, which would make the
# header fit no program but its own and keep the compiler cache from serving a clone in another
# folder (scripts/build.sh); no test looks files up through them. For the same reason a test's own
# definitions name places by their paths below the build or source folder, never absolute ones
# (tests/support/test_paths.h).
get_target_property(_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_definitions}")

# Each test program's sources are compiled a few at a time in one unit, which saves most of the
# cost of reading the same project headers again for every file. File-local names must therefore
# stay apart within a program: a file whose helpers would clash keeps them in a namespace named
# after the file.
option(QUENLO_UNITY_TESTS "Compile each test program's sources in batches" ON)

# _quenlo_batch_test_sources(<target> <sources...>)
# Adds a test program's sources to it, eight .cpp files at a time in one unit. The batch files are
# written here rather than by CMake's own batching, which includes each source by its absolute path:
# these name each source by its path below the source root (an include folder of every test), so a
# clone in another folder compiles the very same text and the compiler cache serves it. A batch file
# is rewritten only when its list changes, so configuring again rebuilds nothing; the compiler's
# dependency file names the sources it includes, so editing one rebuilds its batch.
# The sources stay in the program as headers, where the meta-object compiler still finds them and
# the headers named after them. A source that includes its own generated .moc file, and one outside
# the source root, is compiled on its own.
function(_quenlo_batch_test_sources target)
  set(_batch)
  set(_count 0)
  set(_batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(_written)
  foreach(_source IN LISTS ARGN)
    get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH _relative ${CMAKE_SOURCE_DIR} ${_path})
    set(_alone TRUE)
    if(_path MATCHES "\\.cpp$" AND NOT _relative MATCHES "^\\.\\./" AND EXISTS ${_path})
      file(STRINGS ${_path} _moc_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.moc[\">]")
      if(NOT _moc_includes)
        set(_alone FALSE)
      endif()
    endif()
    if(_alone)
      target_sources(${target} PRIVATE ${_source})
      continue()
    endif()
    target_sources(${target} PRIVATE ${_path})
    set_source_files_properties(${_path} PROPERTIES HEADER_FILE_ONLY ON)
    string(APPEND _batch "#include \"${_relative}\"\n")
    math(EXPR _count "${_count} + 1")
    math(EXPR _full "${_count} % 8")
    if(_full EQUAL 0)
      _quenlo_write_batch(${target} ${_batch_dir} "${_batch}" _written)
      set(_batch)
    endif()
  endforeach()
  if(_batch)
    _quenlo_write_batch(${target} ${_batch_dir} "${_batch}" _written)
  endif()
endfunction()

# Writes the next batch file of <target> with <content>, only if it differs from what is there.
function(_quenlo_write_batch target dir content written_var)
  list(LENGTH ${written_var} _index)
  set(_file ${dir}/batch_${_index}.cpp)
  set(_text "// Generated by the build: one unit of ${target}'s sources.\n${content}")
  file(WRITE ${_file}.new "${_text}")
  file(COPY_FILE ${_file}.new ${_file} ONLY_IF_DIFFERENT)
  file(REMOVE ${_file}.new)
  target_sources(${target} PRIVATE ${_file})
  list(APPEND ${written_var} ${_file})
  set(${written_var} ${${written_var}} PARENT_SCOPE)
endfunction()

# quenlo_add_test_library(<name> SOURCES ... LIBS ... [DEFINITIONS ...])
# A fixture, fake or helper that several test programs (or benchmarks) share, compiled once. It is
# built as the test programs are: with their precompiled header, and as code for executables only
# (the compiler's position-independent default), which is what that header was made for.
function(quenlo_add_test_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test QCoro6::Core
                                       quenlo_test_paths ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(${name} PRIVATE ${QUENLO_TEST_SANITIZE})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_precompile_headers(${name} REUSE_FROM quenlo_test_pch)
endfunction()

# quenlo_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK <name>] [INDEXED_PARAMS])
# Builds a GoogleTest executable and registers each of its cases with CTest. Tests run headless.
# Cases that hold one shared resource (a well-known bus name, say) name it in RESOURCE_LOCK so
# that CTest never runs two of them at once. INDEXED_PARAMS names value-parameterised cases by
# their index where their values print as raw bytes.
function(quenlo_add_gtest name)
  cmake_parse_arguments(ARG "INDEXED_PARAMS" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  # One test group (unit, integration or e2e) per program: the one it names, else the folder its
  # module sits in. The test script runs and times the groups one by one.
  set(_group)
  foreach(_label IN ITEMS unit integration e2e)
    if(_label IN_LIST ARG_LABELS)
      set(_group ${_label})
    endif()
  endforeach()
  if(NOT _group AND CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/(unit|integration|e2e)/")
    list(APPEND ARG_LABELS ${CMAKE_MATCH_1})
  endif()
  if(QUENLO_UNITY_TESTS)
    add_executable(${name})
    # The batch files name their sources from the source root.
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    _quenlo_batch_test_sources(${name} ${ARG_SOURCES})
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock quenlo_test_main ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${QUENLO_TEST_SANITIZE})
  target_precompile_headers(${name} REUSE_FROM quenlo_test_pch)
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
      ${_slots})
  # The labels are set on the discovered cases afterwards: gtest_discover_tests keeps only the
  # first element of a list-valued property. Its list of the program's cases is ${name}_TESTS.
  set(_labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${_labels_file}
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels_file})
endfunction()
