// The standard boxes in a process with no application at all: nothing is
// shown, the text goes to standard error, the escape button answers.
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-msginfo.h"

#include <gtest/gtest.h>

using platform::Value;

TEST(BoxesWithoutApplication, AnswerTheEscapeButton) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MSGINFO("Modulo x non trovato.", "Fondolino", Value(), Value(), ":LOGO"), 1024);
    EXPECT_EQ(MSGYESNO("Continuare?"), 65536);
    EXPECT_EQ(MSGBOX("t", Value(), Value(), Value(), Value(), 3), 1024);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Fondolino: Modulo x non trovato."), std::string::npos);
    EXPECT_NE(err.find("Continuare?"), std::string::npos);
}
