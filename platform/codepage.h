// The code page "ITWIN": Windows-1252 on disk, QString in memory, with an
// Italian collation. Every byte 0..255 maps to one character and back, so
// a table's bytes survive a read and a write unchanged. The collation weight
// table is documented in doc/codepage.md.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {
namespace codepage {

// The one code page this program provides.
constexpr const char* kItalianWindows = "ITWIN";
bool isKnown(const QString& name);

QChar toUnicode(unsigned char byte);
// The Windows-1252 byte of a character; false when the code page has none.
bool fromUnicode(QChar c, unsigned char* byte);

QString decode(const QByteArray& bytes);
QString decode(const char* data, int size);
// Characters the code page cannot hold become '?' and clear *ok.
QByteArray encode(const QString& text, bool* ok = nullptr);
bool canEncode(const QString& text);
// The first character the code page cannot hold, or a null QChar.
QChar firstUnencodable(const QString& text);

// Case conversion inside the code page: one character for one character, so
// the length never changes (ß stays ß, ÿ becomes Ÿ).
QString upper(const QString& text);
QString lower(const QString& text);
QChar upper(QChar c);
QChar lower(QChar c);

// Collation weight of a byte (a permutation of 0..255).
unsigned char weight(unsigned char byte);
// Bytes replaced by their weights: byte-wise comparison of two such keys is
// the collation order.
QByteArray sortKey(const QByteArray& bytes);
// Compares two texts in the collation; characters outside the code page sort
// after every other, by code point. Ties broken by nothing: equal weights only
// for equal texts, since the weight table is a permutation.
int compare(const QString& a, const QString& b);
int compareIgnoringCase(const QString& a, const QString& b);

}  // namespace codepage
}  // namespace platform
