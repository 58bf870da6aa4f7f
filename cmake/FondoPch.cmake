# Precompiled headers, each built once and shared by the targets of one kind
# (libraries of Qt Core only, framework and shell libraries, and the tests of
# each). Headers that almost every source file of the kind includes. GCC
# takes a precompiled header only when every macro defined for it is defined
# the same way for the user, and no macro its headers test is defined for
# the user alone: a host links exactly what its users link.
option(FONDO_PCH "Share precompiled headers between targets" ON)

set(FONDO_PCH_CORE
  <algorithm> <cstdint> <functional> <map> <memory> <optional> <set> <string> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
  <QPointer> <QString> <QStringList> <QVariant> <QVector>)
set(FONDO_PCH_GUI
  <QAbstractItemModel> <QApplication> <QDialog> <QEvent> <QHeaderView> <QIcon> <QKeyEvent>
  <QLabel> <QLineEdit> <QMainWindow> <QMessageBox> <QPixmap> <QScreen> <QTableView> <QTimer>
  <QToolButton> <QWidget>)
set(FONDO_PCH_TEST <gtest/gtest.h> <QTemporaryDir> <QProcess>)

# fondo_pch_host(<host> <libraries to link> HEADERS ...)
function(fondo_pch_host host)
  cmake_parse_arguments(H "" "" "LIBS;HEADERS" ${ARGN})
  add_library(${host} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/host.cpp)
  target_link_libraries(${host} PRIVATE ${H_LIBS})
  target_precompile_headers(${host} PRIVATE ${H_HEADERS})
  if(host MATCHES "_test_")
    fondo_test_code(${host})
  endif()
endfunction()

if(FONDO_PCH)
  fondo_pch_host(fondo_pch_core LIBS Qt5::Core HEADERS ${FONDO_PCH_CORE})
  if(TARGET Qt5::Widgets)
    fondo_pch_host(fondo_pch_gui LIBS Qt5::Widgets HEADERS ${FONDO_PCH_CORE} ${FONDO_PCH_GUI})
  endif()
endif()

# fondo_use_pch(<target> core|gui|test-core|test-gui)
function(fondo_use_pch target kind)
  if(NOT FONDO_PCH)
    return()
  endif()
  string(REPLACE "-" "_" host "fondo_pch_${kind}")
  if(NOT TARGET ${host})
    if(kind STREQUAL "test-core")
      fondo_pch_host(${host} LIBS Qt5::Core GTest::gtest HEADERS ${FONDO_PCH_CORE} ${FONDO_PCH_TEST})
    elseif(kind STREQUAL "test-gui")
      # Every user links Qt Test and Qt Network too (fondo_add_test).
      fondo_pch_host(${host} LIBS Qt5::Widgets Qt5::Test Qt5::Network GTest::gtest
                     HEADERS ${FONDO_PCH_CORE} ${FONDO_PCH_GUI} ${FONDO_PCH_TEST} <QTest>)
    else()
      message(FATAL_ERROR "no precompiled headers of kind ${kind}")
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()
