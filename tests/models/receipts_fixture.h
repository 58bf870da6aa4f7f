// Set-up of the receipt and pay-out tests: the operation fixture plus the
// notices of the operations caught through their hook.
#pragma once

#include "tests/models/ops_fixture.h"

#include "zbtlib/zbtops.h"

#include <QStringList>

namespace opstest {

class ReceiptsTest : public OpsTest {
protected:
    void SetUp() override {
        OpsTest::SetUp();
        previousHook = zbtops::setNoticeHook([this](const QString& text) { notices << text; });
    }
    void TearDown() override {
        zbtops::setNoticeHook(previousHook);
        OpsTest::TearDown();
    }

    QStringList notices;
    zbtops::NoticeHook previousHook;
};

}  // namespace opstest
