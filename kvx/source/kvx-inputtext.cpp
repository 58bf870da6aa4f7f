/*
 * Builds the plain text field: the constructor only installs the validator, and KVXINPUTTEXT runs
 * the construction protocol.
 */
#include "kvx/source/kvx-inputtext.h"

kvx_inputText::kvx_inputText(kvx::ConstructKey key, QWidget* parent) : QLineEdit(parent), kvx_abstract007(key) {
    kvxInstallValidator();
}

kvx_inputText* KVXINPUTTEXT(const platform::Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_inputText>(name, parent);
}
