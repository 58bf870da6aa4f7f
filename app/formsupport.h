// What the two record-editor forms share: the translated texts, the
// settings values, the stop box that puts the focus back on its field, the
// refusal of text the code page cannot hold, and the steps of building a
// labelled editor box and the tool bar.
#pragma once

#include "platform/value.h"

#include <QRect>
#include <QString>
#include <functional>

class QWidget;
class kvx_abstract007;
class kvx_cwBoxLabeled;
class kvx_modalWindow;
class kvx_toolButton;

namespace forms {

// The text through the framework's translation, context "thisapp".
QString tr(const QString& text);
// A value of the settings table.
platform::Value setting(const char* key);

// The stop box with the translated message, then the focus back on the
// field. Answers false, for the exit check that calls it.
bool refuse(kvx_abstract007* field, const QString& message);

// A validator callback that refuses typed text the code page cannot hold.
platform::Value codePageValidator();

// A labelled box of the given kind (2 text, 3 numeric) named `name` under
// `parent`, at `geometry`, with the translated caption.
kvx_cwBoxLabeled* makeBox(int kind, const char* name, QWidget* parent, const QRect& geometry, const QString& caption);
// The central widget places its boxes at fixed places, with no layout to
// size it: its minimum size takes in every box and a margin as wide as the
// boxes' own, so that the window opens showing all of them.
void fitCentral(QWidget* central);
// The box's editor.
kvx_abstract007* editorOf(kvx_cwBoxLabeled* box);

// A modal window under `parent` with the form's caption, maximum size the
// setting "MinQSize", centred.
kvx_modalWindow* makeWindow(QWidget* parent, const QString& caption);
// The tool bar of an editor form inside `window`, with its exit button
// (closes the window) and its save button "btsave" (disabled), whose click
// runs `save`. Answers the save button.
kvx_toolButton* makeToolBar(kvx_modalWindow* window, const std::function<void()>& save);

// An exit-check or key callback that runs `step` (answering its logical).
platform::Value callback(const std::function<bool()>& step);

}  // namespace forms
