# Running the Win32 test programs under Wine.
#
# Every test runs in one Wine prefix inside the build folder, which the fixture kova_wine
# (tests/win32) boots on first use and keeps served by one persistent wineserver for the whole
# run: each cold Wine start costs seconds.
set(KOVA_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(KOVA_WINE_ENVIRONMENT
    WINEPREFIX=${KOVA_WINEPREFIX}
    WINEARCH=win32
    WINEDEBUG=-all
    # No Mono or Gecko installer prompts when the prefix is booted.
    WINEDLLOVERRIDES=mscoree,mshtml=)

# Makes test name run in the build's Wine session.
function(kova_wine_test name)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${KOVA_WINE_ENVIRONMENT}"
        FIXTURES_REQUIRED kova_wine)
endfunction()

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(WARNING "wine not found: the Win32 tests cannot run (tools/setup.sh win32 installs it)")
endif()
