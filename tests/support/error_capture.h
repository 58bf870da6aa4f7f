// Records every run-time error handed to the handler while it lives and
// answers false to each; the previous handler is back afterwards.
#pragma once

#include "platform/runtime_error.h"

#include <vector>

namespace testsupport {

class ErrorCapture {
public:
    ErrorCapture() {
        m_previous = platform::setErrorHandler([this](platform::ErrorRecord& e) {
            errors.push_back(e);
            return platform::Value(false);
        });
    }
    ~ErrorCapture() { platform::setErrorHandler(m_previous); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    std::vector<platform::ErrorRecord> errors;

private:
    platform::ErrorHandler m_previous;
};

}  // namespace testsupport
