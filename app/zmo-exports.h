// Services the program keeps for its external modules, whether or not the
// program itself calls them: an MD5 digest, the run-time version text, a URL
// parser and an HTTP client (Qt's QCryptographicHash, QUrl and
// QNetworkAccessManager behind small functions with names of their own).
// Qt's splash-screen class QSplashScreen is there through Qt Widgets, which
// the program links.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QObject;

namespace fondo {

// The MD5 digest of the text's UTF-8 bytes, 32 lower-case hex digits.
QString md5(const QString& text);
// "Fondolino <version> (Qt <run-time version>)".
QString runtimeVersion();
// The URL in the text, parsed tolerantly (invalid when it cannot be read).
QUrl parseUrl(const QString& text);
// A new HTTP client; owned by `parent` (the caller when it is nullptr).
QNetworkAccessManager* newHttpClient(QObject* parent = nullptr);

}  // namespace fondo
