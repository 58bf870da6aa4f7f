/*
 * Thin wrappers over Qt for modules: the MD5 digest as hex of the UTF-8 bytes, a version text
 * built from the build's FONDO_VERSION and Qt's run-time qVersion, tolerant URL parsing, and a new
 * network manager.
 */
#include "app/zmo-exports.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QtGlobal>

namespace fondo {

QString md5(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString runtimeVersion() {
    return QStringLiteral("Fondolino %1 (Qt %2)").arg(QStringLiteral(FONDO_VERSION), QString::fromLatin1(qVersion()));
}

QUrl parseUrl(const QString& text) { return QUrl(text, QUrl::TolerantMode); }

QNetworkAccessManager* newHttpClient(QObject* parent) { return new QNetworkAccessManager(parent); }

}  // namespace fondo
