// kvx_movie: a framework label that plays an animated picture through a Qt
// movie it owns (every frame cached).
#pragma once

#include "kvx/source/kvx-label.h"

#include <QMovie>
#include <QPointer>

class kvx_movie : public kvx_label {
    Q_OBJECT
public:
    // Use KVXMOVIE. The label shows its own movie, which has no file yet.
    kvx_movie(kvx::ConstructKey key, QWidget* parent);

    // Drops the movie reference, then the label's destroyer.
    platform::Value KvxDestroyer() override;
    // The movie's file, with native separators.
    QString KvxFileName() const;
    // A text naming an existing file becomes the movie's file; anything else
    // changes nothing.
    QString KvxFileName(const platform::Value& file);
    // The movie the other operations drive.
    QMovie* KvxQmovie() const { return oMovie.data(); }
    // A movie of exactly the class QMovie (not a subclass) replaces it and
    // the label shows it; the caller keeps owning it. Anything else changes
    // nothing.
    QMovie* KvxQmovie(QMovie* movie);
    // Starts a valid movie from its first frame (an invalid one is not
    // started); with a file, KvxFileName runs with it first. Answers true.
    bool KvxPlay();
    bool KvxPlay(const platform::Value& file);
    // Stops the movie. Answers true.
    bool KvxStop();

protected:
    QPointer<QMovie> oMovie;
};

// A movie label named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent. Owned by the parent, or by
// the caller when it has none.
kvx_movie* KVXMOVIE(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
