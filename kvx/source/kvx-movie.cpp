/*
 * Implements a label that plays a QMovie it creates and owns. Play rewinds to frame 0 and
 * unpauses. A movie given through KvxQmovie replaces the one being driven.
 */
#include "kvx/source/kvx-movie.h"

#include <QDir>
#include <QFileInfo>
#include <typeinfo>

using platform::Value;

kvx_movie::kvx_movie(kvx::ConstructKey key, QWidget* parent) : kvx_label(key, parent), oMovie(new QMovie(this)) {
    // Caching every frame lets jumpToFrame reach frame 0 whatever the file's format.
    oMovie->setCacheMode(QMovie::CacheAll);
    setMovie(oMovie);
}

Value kvx_movie::KvxDestroyer() {
    // Cleared first, so later calls during teardown see no movie and do nothing.
    oMovie = nullptr;
    return kvx_label::KvxDestroyer();
}

QString kvx_movie::KvxFileName() const { return oMovie ? QDir::toNativeSeparators(oMovie->fileName()) : QString(); }

QString kvx_movie::KvxFileName(const Value& file) {
    // Nonexistent paths and non-texts leave the current file.
    if (oMovie && file.isText() && QFileInfo(file.toText()).isFile()) oMovie->setFileName(file.toText());
    return KvxFileName();
}

QMovie* kvx_movie::KvxQmovie(QMovie* movie) {
    // typeid compares the exact dynamic class, so subclasses of QMovie are refused.
    if (movie && typeid(*movie) == typeid(QMovie)) {
        oMovie = movie;
        setMovie(movie);
    }
    return oMovie.data();
}

bool kvx_movie::KvxPlay() {
    if (oMovie && oMovie->isValid()) {
        // Not start(): it would go on to the frame after the one jumped to.
        oMovie->jumpToFrame(0);
        oMovie->setPaused(false);
    }
    return true;
}

bool kvx_movie::KvxPlay(const Value& file) {
    KvxFileName(file);
    return KvxPlay();
}

bool kvx_movie::KvxStop() {
    if (oMovie) oMovie->stop();
    return true;
}

kvx_movie* KVXMOVIE(const Value& name, const kvx::ParentArg& parent) { return kvx::construct<kvx_movie>(name, parent); }
