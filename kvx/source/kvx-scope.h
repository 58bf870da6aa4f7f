// The object scope stack: code that configures a container opens a scope on
// it for the length of a block, and objects constructed without a parent
// inside the block take the innermost open scope's object as their parent.
// One stack for the program (one GUI thread); scopes nest.
//
//   kvx::ObjectScope scope(frame);        // opens; closes at the end of the block
//   kvx_widget* w = KVXWIDGET("EDIT1");   // a child of frame
#pragma once

#include <QObject>

class kvx_qobj;

namespace kvx {

class ObjectScope {
public:
    // `object` is not owned; a scope whose object is destroyed answers none.
    explicit ObjectScope(QObject* object);
    ~ObjectScope();
    ObjectScope(const ObjectScope&) = delete;
    ObjectScope& operator=(const ObjectScope&) = delete;

private:
    quint64 m_id;
};

// The Qt object of the innermost open scope (level 0) or of the scope that
// many levels further out; nullptr when there are fewer scopes or the
// object is gone.
QObject* scopeObject(int level = 0);

}  // namespace kvx

// The framework object of the innermost open scope (level 0) or of the scope
// that many levels further out; nullptr when there is none.
kvx_qobj* KVX_QWITH(int level = 0);
