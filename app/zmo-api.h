// What the program asks of its external modules, and the names under which
// it finds them. A module is a shared object built against the program's
// headers and libraries; it defines its entry points with C linkage so that
// the loader can find them by name:
//
//   module "splash":  extern "C" fondo::SplashObject* openSplash();
//       shows the splash screen; the caller owns the object and calls Close().
//   module "oop001":  extern "C" fondo::MainFormClass* OOP001();
//       answers the main form's class (owned by the module); its New()
//       answers the main form, whose Activate() shows the main window and
//       returns only when the program is to end.
//
// Objects made by a module run the module's code: they must be gone before
// the module is unloaded.
#pragma once

#include "platform/object.h"

#include <QString>
#include <memory>

namespace fondo {

class SplashObject : public platform::Object {
public:
    QString className() const override { return QStringLiteral("SPLASH"); }
    // Hides the splash screen.
    virtual void Close() = 0;
};

class MainForm : public platform::Object {
public:
    // Shows the main window and returns when the program is to end; answers
    // the exit code of the application's event loop.
    virtual int Activate() = 0;
};

class MainFormClass : public platform::Object {
public:
    QString className() const override { return QStringLiteral("OOP001"); }
    // A new main form, owned by the caller.
    virtual std::unique_ptr<MainForm> New() = 0;
};

using OpenSplashFunction = SplashObject* (*)();
using MainFormClassFunction = MainFormClass* (*)();

// The C-linkage names the loader looks up.
inline constexpr const char* kOpenSplashName = "openSplash";
inline constexpr const char* kMainFormClassName = "OOP001";

}  // namespace fondo
