// The settings file: a list of four values that external modules save to and
// load from a file of their choosing, in a tagged binary encoding (see
// doc/settings-file.md). Loading treats the file as outside input: every
// length is checked against the bytes present and a damaged file changes
// nothing.
#pragma once

#include "platform/object.h"
#include "platform/value.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class config : public platform::Object {
public:
    // config():New(): a new object holding four empty texts.
    static std::shared_ptr<config> New();

    QString className() const override { return QStringLiteral("CONFIG"); }

    // Appends four empty texts to the list; answers the object.
    config* INIT();
    // Remembers the name; when the file exists and holds a valid list, copies
    // its values in (putConfig) and marks the object loaded. Answers the list.
    platform::Value Load(const QString& cFile);
    // Writes the list to `cFile`, or to the last loaded name when no name is
    // given. Answers whether the file was written (atomically replaced).
    bool SAVE(const platform::Value& cFile = platform::Value());
    // The list itself: changing it changes the settings.
    platform::Value getConfig() const { return m_aConfig; }
    // Copies the first values of aValues over the same positions.
    platform::Value putConfig(const platform::Value& aValues);
    bool isLoaded() const { return m_lLoaded; }

protected:
    config();

    platform::Value m_aConfig;
    bool m_lLoaded = false;
    platform::Value m_cFilename;
};

namespace settingsfile {
// Encoding of one value (tags 0..16, 29..32, 39) and of a whole file.
QByteArray encodeValue(const platform::Value& v);
QByteArray encodeFile(const platform::Value& list);
// Decodes the first value of `bytes` (a final 0x1A dropped); nothing when
// the bytes are not a valid encoding.
std::optional<platform::Value> decodeFile(const QByteArray& bytes);
}  // namespace settingsfile
