# Runs the Windows build's test programs under wine, through CTest.
#
# Every wine process of the tests uses the build's own wine prefix (32-bit,
# no Mono or Gecko prompts, no debug output, no display). A wineserver that
# the first test started would keep CTest's output pipe open, so a setup test
# starts the server, detached, and prepares the prefix; a cleanup test stops
# it. scripts/test.sh starts that session itself while the Windows build runs
# and holds it across the suite (KOV_WINE_SESSION=held), so the fixture then
# finds it up. Tests that run wine require the fixture (kov_requires_wine).
find_program(KOV_WINE wine REQUIRED)
find_program(KOV_WINESERVER wineserver REQUIRED)
set(KOV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the Windows tests")

set(KOV_WINE_ENV
    ${CMAKE_COMMAND} -E env --unset=DISPLAY
    WINEPREFIX=${KOV_WINEPREFIX}
    WINEARCH=win32
    WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR ${KOV_WINE_ENV} ${KOV_WINE})

function(kov_add_wine_fixture)
    set(session ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh)
    add_test(NAME wine_session_start
        COMMAND ${KOV_WINE_ENV} KOV_WINESERVER=${KOV_WINESERVER} bash ${session} start)
    add_test(NAME wine_session_stop
        COMMAND ${KOV_WINE_ENV} KOV_WINESERVER=${KOV_WINESERVER} bash ${session} stop)
    set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine)
    set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()

function(kov_requires_wine)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine)
endfunction()
