#include "platform/module_runner.h"

#include <QFile>

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace platform {

namespace {

QString& lastError() {
    static QString error;
    return error;
}

void takeError() {
    const char* e = dlerror();
    lastError() = e ? QString::fromLocal8Bit(e) : QString();
}

// The machine this program was built for, 0 when not known here.
constexpr int kMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__i386__)
    EM_386;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#elif defined(__s390x__)
    EM_S390;
#else
    0;
#endif

// Whether `count` entries of `size` bytes from `offset` lie inside a file of
// `fileSize` bytes (no overflow on the way).
bool inside(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize) {
    if (offset > fileSize) return false;
    if (size != 0 && count > (fileSize - offset) / size) return false;
    return true;
}

// The system's loader maps segments past the end of a file cut short and the
// process dies when it touches them: before loading, the file must be a
// complete shared object of this machine. Empty when it is, else the reason.
QString incompleteSharedObject(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot be read");
    const QByteArray bytes = f.readAll();
    const uint64_t fileSize = static_cast<uint64_t>(bytes.size());
    const char* base = bytes.constData();
    ElfW(Ehdr) eh;
    if (fileSize < sizeof eh) return QStringLiteral("too short for a shared object");
    std::memcpy(&eh, base, sizeof eh);
    const unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    const unsigned char ownData = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ownClass ||
        eh.e_ident[EI_DATA] != ownData || eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_type != ET_DYN ||
        (kMachine != 0 && eh.e_machine != kMachine))
        return QStringLiteral("not a shared object of this machine");
    if (eh.e_ehsize < sizeof eh || eh.e_phentsize != sizeof(ElfW(Phdr)) || eh.e_phnum == 0 ||
        !inside(eh.e_phoff, eh.e_phnum, sizeof(ElfW(Phdr)), fileSize))
        return QStringLiteral("program header table outside the file");
    for (uint64_t i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, base + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (!inside(ph.p_offset, 1, ph.p_filesz, fileSize) || (ph.p_type == PT_LOAD && ph.p_filesz > ph.p_memsz))
            return QStringLiteral("segment outside the file");
    }
    if (eh.e_shoff != 0) {
        if (eh.e_shentsize != sizeof(ElfW(Shdr)) || !inside(eh.e_shoff, 1, sizeof(ElfW(Shdr)), fileSize))
            return QStringLiteral("section header table outside the file");
        uint64_t count = eh.e_shnum;
        if (count == 0) {  // more sections than the header can count: the first entry holds the number
            ElfW(Shdr) first;
            std::memcpy(&first, base + eh.e_shoff, sizeof first);
            count = first.sh_size;
        }
        if (!inside(eh.e_shoff, count, sizeof(ElfW(Shdr)), fileSize))
            return QStringLiteral("section header table outside the file");
        for (uint64_t i = 0; i < count; ++i) {
            ElfW(Shdr) sh;
            std::memcpy(&sh, base + eh.e_shoff + i * sizeof sh, sizeof sh);
            if (sh.sh_type != SHT_NOBITS && !inside(sh.sh_offset, 1, sh.sh_size, fileSize))
                return QStringLiteral("section outside the file");
        }
    }
    return QString();
}

}  // namespace

ModuleHandle loadModule(const QString& path) {
    // dlopen searches the library path for a name without "/": keep it a path.
    if (!path.contains(QLatin1Char('/'))) {
        lastError() = QStringLiteral("%1: not a path").arg(path);
        return nullptr;
    }
    const QString incomplete = incompleteSharedObject(path);
    if (!incomplete.isEmpty()) {
        lastError() = path + QStringLiteral(": ") + incomplete;
        return nullptr;
    }
    dlerror();
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_GLOBAL);
    if (h)
        lastError().clear();
    else
        takeError();
    return h;
}

bool unloadModule(ModuleHandle handle) {
    if (!handle) {
        lastError() = QStringLiteral("no module");
        return false;
    }
    dlerror();
    if (dlclose(handle) != 0) {
        takeError();
        return false;
    }
    lastError().clear();
    return true;
}

void* moduleSymbol(ModuleHandle handle, const char* name) {
    if (!name || !*name) return nullptr;
    dlerror();
    void* p = dlsym(handle ? handle : RTLD_DEFAULT, name);
    if (p)
        lastError().clear();
    else
        takeError();
    return p;
}

QString moduleError() { return lastError(); }

}  // namespace platform
