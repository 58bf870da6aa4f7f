// Shared by the table widget, tree widget and text edit tests: one
// offscreen QApplication for the program, top-level widgets deleted after
// each test, and callbacks written as lambdas.
#pragma once

#include "platform/value.h"
#include "tests/kvx/kvx_test_app.h"

#include <QApplication>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace itemwidgets {

class WidgetTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        testApplication();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

inline platform::Value block(std::function<void(const platform::Array&)> fn) {
    return platform::Value::block([fn](const platform::Array& a) {
        fn(a);
        return platform::Value();
    });
}

}  // namespace itemwidgets
