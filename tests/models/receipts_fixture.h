// Set-up of the receipt and pay-out tests: the operation fixture plus the
// standard boxes caught through the framework's test hook.
#pragma once

#include "tests/models/ops_fixture.h"

#include "kvx/source/kvx-msgbox.h"

#include <QMessageBox>

namespace opstest {

class ReceiptsTest : public OpsTest {
protected:
    void SetUp() override {
        OpsTest::SetUp();
        previousRunner = kvx::setMessageBoxRunner([this](const kvx::MessageBoxRequest& r) {
            boxes.push_back(r);
            return int(QMessageBox::Ok);
        });
    }
    void TearDown() override {
        kvx::setMessageBoxRunner(previousRunner);
        OpsTest::TearDown();
    }

    // The texts of the boxes shown, each checked to be an information box
    // with the Ok button.
    QStringList boxTexts() const {
        QStringList out;
        for (const kvx::MessageBoxRequest& r : boxes) {
            EXPECT_EQ(r.icon, int(QMessageBox::Information));
            EXPECT_EQ(r.buttons, int(QMessageBox::Ok));
            out << r.text;
        }
        return out;
    }

    std::vector<kvx::MessageBoxRequest> boxes;
    kvx::MessageBoxRunner previousRunner;
};

}  // namespace opstest
