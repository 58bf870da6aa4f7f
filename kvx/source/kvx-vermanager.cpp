/*
 * Holds a version as four non-negative numbers and a trimmed name. set clears everything first and
 * then passes each argument to a setter that ignores values it cannot store. Comparison looks only
 * at the numbers, in the order major, minor, patch, build. A plain value on the other side is
 * first turned into a temporary version through set.
 */
#include "kvx/source/kvx-vermanager.h"

using platform::Number;
using platform::Value;

namespace {

bool storeNumber(Number& field, const Value& v) {
    // A rejected value leaves the field as it is; since set clears first, that field stays 0.
    if (!v.isNumber() || v.toNumber() < Number(0)) return false;
    field = v.toNumber();
    return true;
}

int compareNumbers(const Number& a, const Number& b) {
    const int c = a.compare(b);
    // The raw result is folded to exactly 1, -1 or 0, because the operators test for those three
    // values.
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

}  // namespace

bool kvx_verManager::isDerivedFrom(const QString& name) const {
    // The class name is matched ignoring case, then the base class answers for its own names.
    return name.compare(QLatin1String("KVX_VERMANAGER"), Qt::CaseInsensitive) == 0 ||
           platform::Object::isDerivedFrom(name);
}

kvx_verManager& kvx_verManager::init(const Value& major, const Value& minor, const Value& patch, const Value& build,
                                     const Value& name) {
    return set(major, minor, patch, build, name);
}

kvx_verManager& kvx_verManager::clear() {
    nBuild = nMajor = nMinor = nPatch = Number(0);
    cName.clear();
    return *this;
}

bool kvx_verManager::isEmpty() const { return cName.isEmpty() && isNull(); }

bool kvx_verManager::isNull() const {
    const Number zero(0);
    return nMajor == zero && nMinor == zero && nPatch == zero && nBuild == zero;
}

kvx_verManager& kvx_verManager::set(const Value& major, const Value& minor, const Value& patch, const Value& build,
                                    const Value& name) {
    // Clearing first means an omitted or invalid argument resets its field rather than keeping an
    // older value.
    clear();
    __setMajor(major);
    __setMinor(minor);
    __setPatch(patch);
    __setBuild(build);
    __setName(name);
    return *this;
}

QString kvx_verManager::toString() const {
    return cName + QLatin1Char(' ') + nMajor.toString() + cSeparator + nMinor.toString() + cSeparator +
           nPatch.toString() + cSeparator + nBuild.toString();
}

int kvx_verManager::__compareWith(const Value& other) const {
    if (other.isObject()) {
        const auto* v = other.objectAs<kvx_verManager>();
        // An object that is not a version compares as smaller.
        return v ? __compareWith(*v) : -1;
    }
    kvx_verManager built;
    built.set(other);
    return __compareWith(built);
}

int kvx_verManager::__compareWith(const kvx_verManager& other) const {
    for (auto field : {&kvx_verManager::nMajor, &kvx_verManager::nMinor, &kvx_verManager::nPatch,
                       &kvx_verManager::nBuild}) {
        // The first field that differs decides, and it is compared as a number: 2.10 against 2.9
        // answers 1 at the minor field.
        if (const int c = compareNumbers(this->*field, other.*field)) return c;
    }
    return 0;
}

int kvx_verManager::__digitNumber(const Value& n) {
    // A non-number, or a number of 0 or less, counts as one digit.
    if (!n.isNumber() || !(Number(0) < n.toNumber())) return 1;
    int digits = 1;
    // For 345, the loop runs at 345 and at 34, then stops at 3, giving 3 digits.
    for (int64_t whole = n.toInt(); whole >= 10; whole /= 10) ++digits;
    return digits;
}

void kvx_verManager::__setBuild(const Value& v) { storeNumber(nBuild, v); }
void kvx_verManager::__setMajor(const Value& v) { storeNumber(nMajor, v); }
void kvx_verManager::__setMinor(const Value& v) { storeNumber(nMinor, v); }
void kvx_verManager::__setPatch(const Value& v) { storeNumber(nPatch, v); }

void kvx_verManager::__setName(const Value& v) {
    // A value that is not text leaves the name unchanged; set has already emptied it.
    if (v.isText()) cName = v.toText().trimmed();
}

std::shared_ptr<kvx_verManager> KVXVERMANAGER(const Value& major, const Value& minor, const Value& patch,
                                              const Value& build, const Value& name) {
    auto v = std::make_shared<kvx_verManager>();
    v->init(major, minor, patch, build, name);
    return v;
}
