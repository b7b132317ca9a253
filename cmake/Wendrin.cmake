# One static library per subsystem folder. Sources are picked up by glob so
# that adding a file needs no edit here; tests are every tst_*.cpp in
# <folder>/tests, one executable each.

set(WENDRIN_WARNINGS -Wall -Wextra -Wpedantic)

# What every test runs with.
set(WENDRIN_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu;WENDRIN_TEST=1")
if(WENDRIN_SANITIZE)
    # Any report fails the test. new_delete_type_mismatch is off because
    # QtWebEngine's Chromium frees some objects with a sized delete of the
    # wrong size; our own code (clang 14 has sized deallocation off) never
    # calls a sized delete, so the check could only ever see Chromium's.
    # Leaks of third-party libraries only are suppressed, in
    # tests/sanitizer/lsan.supp.
    list(APPEND WENDRIN_TEST_ENVIRONMENT
         "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:new_delete_type_mismatch=0"
         "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
         "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()

function(wendrin_library name)
    file(GLOB _src CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.qrc)
    list(FILTER _src INCLUDE REGEX "\\.(cpp|h|qrc)$")
    if(NOT _src MATCHES "\\.cpp")
        # A folder whose first source has not landed yet still makes a library.
        set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${_empty} "// no sources yet\nnamespace {}\n")
        list(APPEND _src ${_empty})
    endif()
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${name}
                                              ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${WENDRIN_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARGN})
    if(WENDRIN_BUILD_TESTS)
        wendrin_tests(${name} ${name})
    endif()
endfunction()

# Every tst_<subject>.cpp in <folder>/tests becomes the test <folder>_<subject>.
function(wendrin_tests folder lib)
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests/tst_*.cpp)
    foreach(_t IN LISTS _tests)
        get_filename_component(_base ${_t} NAME_WE)
        string(REGEX REPLACE "^tst_" "" _subject ${_base})
        set(_target ${folder}_${_subject})
        add_executable(${_target} ${_t})
        target_compile_options(${_target} PRIVATE ${WENDRIN_WARNINGS})
        target_link_libraries(${_target} PRIVATE ${lib} testsupport Qt6::Test)
        add_test(NAME ${_target} COMMAND ${_target})
        set_tests_properties(${_target} PROPERTIES
            ENVIRONMENT "${WENDRIN_TEST_ENVIRONMENT}"
            TIMEOUT 300)
    endforeach()
endfunction()
