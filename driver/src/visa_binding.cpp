/*
 * Loads a VISA shared library at run time with dlopen and forwards each wrapper below to the
 * function of the same name found in it. One process-wide Binding owns the library handle and a
 * table of function pointers. The first wrapper call loads the library and looks up every entry,
 * and it publishes the table only when none is missing. On any failure nothing is published, the
 * reason goes to standard error once per file name, and the wrappers return
 * VI_ERROR_LIBRARY_NFOUND, with the next call trying again. useLibrary switches to another file
 * name and drops the current binding.
 */
#include "visa_binding.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <type_traits>
#include <utility>

namespace kq7120::visa {
namespace {

constexpr const char* kDefaultLibrary = "libvisa.so";
constexpr const char* kLibraryVariable = "KQ7120_VISA_LIBRARY";

// A lab PC's VISA is not always on the loader's path as libvisa.so; the variable names it by path.
std::string chosenLibrary() {
    const char* chosen = std::getenv(kLibraryVariable);
    // A variable that is set but empty falls back to the default name, as if it were unset.
    return chosen && *chosen ? chosen : kDefaultLibrary;
}

// One pointer per VISA entry point, typed with decltype of the visa.h declaration so each call
// keeps the header's exact signature; decltype does not evaluate its operand, so nothing here
// links against VISA. Null means not looked up or not found.
struct Operations {
    decltype(&::viOpenDefaultRM) openDefaultRM = nullptr;
    decltype(&::viOpen) open = nullptr;
    decltype(&::viClose) close = nullptr;
    decltype(&::viFindRsrc) findRsrc = nullptr;
    decltype(&::viFindNext) findNext = nullptr;
    decltype(&::viGetAttribute) getAttribute = nullptr;
    decltype(&::viWrite) write = nullptr;
    decltype(&::viRead) read = nullptr;
    decltype(&::viReadSTB) readSTB = nullptr;
    decltype(&::viStatusDesc) statusDesc = nullptr;
    decltype(&::viSetAttribute) setAttribute = nullptr;
    decltype(&::viOut16) out16 = nullptr;
    decltype(&::viMoveOut16) moveOut16 = nullptr;
    decltype(&::viIn16) in16 = nullptr;
    decltype(&::viPrintf) printf = nullptr;
    decltype(&::viQueryf) queryf = nullptr;
};

// All changes happen under loading_; readers that find published_ set take no lock.
class Binding {
public:
    // The operations, loading the library first if it is not loaded yet. Null when it cannot be
    // loaded; the next call tries again, so a VISA installed later is picked up. The table is
    // published only once it is complete, so a thread that finds it never sees a loaded library
    // with operations still missing, and threads arriving together load the library once.
    const Operations* operations() {
        // The acquire load pairs with the release store in load(), so every table entry written
        // before publishing is visible here.
        if (const Operations* ready = published_.load(std::memory_order_acquire)) return ready;
        const std::lock_guard lock(loading_);
        // Checked again under the lock because another thread may have finished loading while this
        // one waited; the mutex already orders it, so relaxed is enough.
        if (!published_.load(std::memory_order_relaxed)) load();
        // Still null here when load() failed.
        return published_.load(std::memory_order_relaxed);
    }

    // Unloading clears published_, so the next operations() call loads the new name, and clearing
    // reported_ lets that file's failure be reported too.
    void use(std::string fileName) {
        const std::lock_guard lock(loading_);
        unload();
        fileName_ = std::move(fileName);
        reported_ = false;
    }

private:
    template <typename Function>
    void resolve(Function& target, const char* name) {
        // The dlsym result is cast to the member's own pointer type.
        target = reinterpret_cast<Function>(dlsym(library_, name));
        // Only the first missing name is kept: a library lacking both viMoveOut16 and viIn16 is
        // reported as having no viMoveOut16.
        if (!target && !missing_) missing_ = name;
    }

    // Every call fails with VI_ERROR_LIBRARY_NFOUND then, so the reason is worth saying once.
    void report(const std::string& reason) {
        // Once per file name; use() clears the flag.
        if (reported_) return;
        reported_ = true;
        std::fprintf(stderr,
                     "kq7120: cannot use the VISA library %s: %s\n"
                     "kq7120: set %s to the path of a VISA library, or put the simulator's "
                     "lib/kq7120-sim folder on LD_LIBRARY_PATH\n",
                     fileName_.c_str(), reason.c_str(), kLibraryVariable);
    }

    void load() {
        // RTLD_NOW binds the library's own undefined symbols now, so a broken library fails here
        // and not inside a later call. RTLD_LOCAL keeps its symbols out of the global namespace.
        library_ = dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library_) {
            // dlerror can return null, hence the fallback text.
            const char* reason = dlerror();
            report(reason ? reason : "it cannot be loaded");
            return;
        }
        // Cleared because an earlier failed attempt may have left a name here.
        missing_ = nullptr;
        resolve(operations_.openDefaultRM, "viOpenDefaultRM");
        resolve(operations_.open, "viOpen");
        resolve(operations_.close, "viClose");
        resolve(operations_.findRsrc, "viFindRsrc");
        resolve(operations_.findNext, "viFindNext");
        resolve(operations_.getAttribute, "viGetAttribute");
        resolve(operations_.write, "viWrite");
        resolve(operations_.read, "viRead");
        resolve(operations_.readSTB, "viReadSTB");
        resolve(operations_.statusDesc, "viStatusDesc");
        resolve(operations_.setAttribute, "viSetAttribute");
        resolve(operations_.out16, "viOut16");
        resolve(operations_.moveOut16, "viMoveOut16");
        resolve(operations_.in16, "viIn16");
        resolve(operations_.printf, "viPrintf");
        resolve(operations_.queryf, "viQueryf");
        // A partial table is never published: unload() closes the handle and zeroes every entry,
        // and the next call starts over.
        if (missing_) {
            report(std::string("it has no ") + missing_);
            unload();
            return;
        }
        // The release store comes after all the resolve() writes, so readers see a complete table.
        published_.store(&operations_, std::memory_order_release);
    }

    void unload() {
        // Cleared before the handle is closed, so the fast path stops handing out the table first.
        published_.store(nullptr, std::memory_order_release);
        if (library_) dlclose(library_);
        library_ = nullptr;
        operations_ = {};
    }

    std::mutex loading_;
    std::atomic<const Operations*> published_ = nullptr;
    // Read from the environment when binding() first constructs the instance.
    std::string fileName_ = chosenLibrary();
    void* library_ = nullptr;
    Operations operations_;
    // Points at one of the string literals passed to resolve(), so it owns nothing.
    const char* missing_ = nullptr;
    bool reported_ = false;
};

Binding& binding() {
    // A function-local static is constructed once, even when threads arrive together.
    static Binding instance;
    return instance;
}

// Calls one operation, or reports the missing library (or a library without that operation).
template <auto Member, typename... Args>
ViStatus call(Args... args) {
    const Operations* operations = binding().operations();
    // The member test is a second guard, since a published table has no null entries.
    if (!operations || !(operations->*Member)) return VI_ERROR_LIBRARY_NFOUND;
    return (operations->*Member)(args...);
}

// The operation itself, or null when it cannot be called.
template <auto Member>
auto operation() -> std::remove_reference_t<decltype(std::declval<Operations>().*Member)> {
    // Hands out the pointer itself so the header's templates can pass their arguments straight
    // into the variadic function.
    const Operations* operations = binding().operations();
    return operations ? operations->*Member : nullptr;
}

}  // namespace

ViStatus openDefaultRM(ViSession* resourceManager) {
    return call<&Operations::openDefaultRM>(resourceManager);
}

ViStatus open(ViSession resourceManager, ViConstRsrc descriptor, ViSession* session) {
    // Passes VI_NULL for both the access mode and the open timeout.
    return call<&Operations::open>(resourceManager, descriptor, ViAccessMode{VI_NULL}, ViUInt32{VI_NULL},
                                   session);
}

ViStatus close(ViObject object) { return call<&Operations::close>(object); }

ViStatus findRsrc(ViSession resourceManager, ViConstString expression, ViFindList* list, ViUInt32* count,
                  ViChar descriptor[]) {
    return call<&Operations::findRsrc>(resourceManager, expression, list, count, descriptor);
}

ViStatus findNext(ViFindList list, ViChar descriptor[]) {
    return call<&Operations::findNext>(list, descriptor);
}

ViStatus getAttribute(ViObject object, ViAttr attribute, void* value) {
    return call<&Operations::getAttribute>(object, attribute, value);
}

ViStatus write(ViSession session, const void* bytes, ViUInt32 count, ViUInt32* written) {
    return call<&Operations::write>(session, static_cast<ViConstBuf>(bytes), count, written);
}

ViStatus read(ViSession session, void* buffer, ViUInt32 count, ViUInt32* received) {
    // Casts the buffer to the type VISA's prototype takes.
    return call<&Operations::read>(session, static_cast<ViPBuf>(buffer), count, received);
}

ViStatus readSTB(ViSession session, ViUInt16* status) { return call<&Operations::readSTB>(session, status); }

ViStatus statusDesc(ViObject object, ViStatus status, ViChar text[]) {
    return call<&Operations::statusDesc>(object, status, text);
}

ViStatus setAttribute(ViObject object, ViAttr attribute, ViAttrState value) {
    return call<&Operations::setAttribute>(object, attribute, value);
}

ViStatus out16(ViSession session, ViUInt16 space, ViBusAddress offset, ViUInt16 value) {
    return call<&Operations::out16>(session, space, offset, value);
}

ViStatus moveOut16(ViSession session, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                   const ViUInt16 words[]) {
    // VISA's prototype takes a non-const buffer; a move out only reads it.
    return call<&Operations::moveOut16>(session, space, offset, count, const_cast<ViUInt16*>(words));
}

ViStatus in16(ViSession session, ViUInt16 space, ViBusAddress offset, ViUInt16* value) {
    return call<&Operations::in16>(session, space, offset, value);
}

PrintfOperation printfOperation() { return operation<&Operations::printf>(); }

QueryfOperation queryfOperation() { return operation<&Operations::queryf>(); }

// Applies to the next call, which loads the new name.
void useLibrary(std::string fileName) { binding().use(std::move(fileName)); }

}  // namespace kq7120::visa
