# The windows: a program of its own with one QApplication. The cases that
# depend on window activation and keyboard focus run again on a real X
# server when xvfb-run is there.
fondo_add_test(kvx_windows_tests SOURCES windows_test.cpp LIBS kvx Qt5::Test)
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME kvx_windows_tests_xvfb
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
            $<TARGET_FILE:kvx_windows_tests> --gtest_filter=WinKeys.*:WinModal.*:WinDialog.*:WinChild.*)
  set_tests_properties(kvx_windows_tests_xvfb PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
