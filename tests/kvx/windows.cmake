# The windows: a program of its own with one QApplication. The cases that
# depend on window activation and keyboard focus run again on a real X
# server when Xvfb is there. The first modal window runs the application's
# loop, which no case before it in the process may have run.
fondo_add_test(kvx_windows_tests SOURCES windows_test.cpp LIBS kvx Qt5::Test
  ALONE WinFirst.ModalWindowWithoutMainWindowRunsTheApplicationLoop)
fondo_add_xvfb_test(kvx_windows_tests_xvfb kvx_windows_tests TIMEOUT 300 ARGS --gtest_filter=WinKeys.*:WinModal.*:WinDialog.*:WinChild.*:*WinShow.*)
