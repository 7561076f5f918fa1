/*
 * Builds the library's view of the current mainframe's modules, keeps the attribute values a
 * caller may set on each session, and keeps the process-wide handle table. mainframeResources
 * turns each mounted module into a ResourceDetails with its canonical descriptor.
 * AttributeSettings is seeded once from attributeTable with the writable attributes of one owner
 * kind, and later reads and writes only touch those seeded entries. SessionTable hands out handles
 * under one mutex and records the resource manager each object came from. close removes a resource
 * manager together with everything opened from it, and flags instrument sessions as closed only
 * after the mutex is released.
 */
#include "session.h"

#include <algorithm>

#include "kqsim/mainframe_in_use.h"

namespace kqvisa {

// Returns an empty list when no mainframe is in use; otherwise one entry per mounted module, and
// tcpip stays empty.
std::vector<ResourceDetails> mainframeResources() {
    const std::shared_ptr<kqsim::Mainframe> mainframe = kqsim::currentMainframe();
    std::vector<ResourceDetails> resources;
    if (!mainframe) return resources;
    for (const kqsim::MountedModule& module : mainframe->modules()) {
        ResourceDetails details;
        // The interface comes from the mainframe, while the number and logical address come from
        // each module's own config.
        details.name = {mainframe->interface(), module.config.interfaceNumber, module.config.logicalAddress};
        details.descriptor = canonicalName(details.name);
        details.module = module;
        // Holding the shared_ptr keeps the mainframe alive for as long as any copy of these
        // details exists.
        details.mainframe = mainframe;
        resources.push_back(std::move(details));
    }
    return resources;
}

// An attribute is seeded only if it is writable and its owners mask shares a bit with `owner`, and
// it starts at its table default. Read-only attributes and those of the other owner kind are never
// stored.
AttributeSettings::AttributeSettings(unsigned owner) {
    for (const AttributeInfo& info : attributeTable()) {
        if (info.writable && (info.owners & owner) != 0) values_.emplace_back(info.id, info.defaultValue);
    }
}

// Linear scan over the seeded pairs; an id that was not seeded gives nullopt.
std::optional<ViAttrState> AttributeSettings::find(ViAttr id) const {
    for (const auto& [attribute, value] : values_) {
        if (attribute == id) return value;
    }
    return std::nullopt;
}

// An unseeded id reads as 0, the same as a stored 0, so callers that must tell these apart use
// find.
ViAttrState AttributeSettings::get(ViAttr id) const { return find(id).value_or(0); }

// Overwrites only an already seeded entry. An id that was not seeded is ignored, and a later get
// still returns 0.
void AttributeSettings::set(ViAttr id, ViAttrState value) {
    for (auto& [attribute, stored] : values_) {
        if (attribute == id) stored = value;
    }
}

// VI_TMO_INFINITE gives no deadline at all. Any other value counts from now, so a
// VI_ATTR_TMO_VALUE of 2000 ends two seconds later and 0 ends at once.
kqsim::Deadline operationDeadline(const InstrumentSession& session) {
    const auto timeout = static_cast<ViUInt32>(session.settings.get(VI_ATTR_TMO_VALUE));
    if (timeout == VI_TMO_INFINITE) return std::nullopt;
    return kqsim::deadlineAfter(std::chrono::milliseconds(timeout));
}

// Drops any buffered read data and its end-of-message mark, so the next formatted read asks the
// device afresh.
void FormattedBuffers::discardRead() {
    readData.clear();
    readPosition = 0;
    readEndsMessage = false;
}

// The caller holds mutex_. The loop skips VI_NULL and any id still in use, which matters once the
// counter wraps round. From the initial lastId_ the first handle handed out is 1.
ViSession SessionTable::add(Object object, ViSession owner) {
    // Handles are never reused while the process runs, so a stale handle cannot reach a newer session.
    do {
        ++lastId_;
    } while (lastId_ == VI_NULL || entries_.contains(lastId_));
    entries_.emplace(lastId_, Entry{std::move(object), owner});
    return lastId_;
}

// True only for a live entry that holds a ResourceManagerSession; an instrument or find-list
// handle gives false.
bool SessionTable::isResourceManager(ViSession id) const {
    const auto entry = entries_.find(id);
    return entry != entries_.end() &&
           std::holds_alternative<std::shared_ptr<ResourceManagerSession>>(entry->second.object);
}

ViSession SessionTable::addResourceManager() {
    std::lock_guard lock(mutex_);
    return add(std::make_shared<ResourceManagerSession>(), VI_NULL);
}

// The reference is taken before `session` is moved into the table. The id is stored while the
// mutex is still held, so a lookup can never see the session without it.
ViSession SessionTable::addInstrument(ViSession resourceManager, std::shared_ptr<InstrumentSession> session) {
    std::lock_guard lock(mutex_);
    if (!isResourceManager(resourceManager)) return VI_NULL;
    InstrumentSession& instrument = *session;
    instrument.id = add(std::move(session), resourceManager);
    return instrument.id;
}

ViSession SessionTable::addFindList(ViSession resourceManager, std::shared_ptr<FindList> list) {
    std::lock_guard lock(mutex_);
    if (!isResourceManager(resourceManager)) return VI_NULL;
    return add(std::move(list), resourceManager);
}

// Gives null both for an unknown handle and for a handle of another kind, such as an instrument
// handle passed to findList.
template <class T>
std::shared_ptr<T> SessionTable::lookup(ViSession id) const {
    std::lock_guard lock(mutex_);
    const auto entry = entries_.find(id);
    if (entry == entries_.end()) return nullptr;
    const auto* object = std::get_if<std::shared_ptr<T>>(&entry->second.object);
    return object ? *object : nullptr;
}

std::shared_ptr<ResourceManagerSession> SessionTable::resourceManager(ViSession id) const {
    return lookup<ResourceManagerSession>(id);
}

std::shared_ptr<InstrumentSession> SessionTable::instrument(ViSession id) const {
    return lookup<InstrumentSession>(id);
}

std::shared_ptr<FindList> SessionTable::findList(ViSession id) const { return lookup<FindList>(id); }

bool SessionTable::contains(ViSession id) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(id);
}

std::string SessionTable::resourceOf(ViSession id) const {
    const std::shared_ptr<InstrumentSession> session = instrument(id);
    return session ? session->resource.descriptor : std::string();
}

// Only resource managers ever own entries (their own owner is VI_NULL), so one pass over the map
// finds every child. The objects are moved out so that their last references, and any destructors
// that follow, drop after the mutex is released.
bool SessionTable::close(ViSession id) {
    std::vector<Object> closed;  // released after the lock, outside the table
    {
        std::lock_guard lock(mutex_);
        const auto entry = entries_.find(id);
        if (entry == entries_.end()) return false;
        closed.push_back(std::move(entry->second.object));
        entries_.erase(entry);
        // erase returns the next iterator; the loop advances only when nothing was erased.
        for (auto child = entries_.begin(); child != entries_.end();) {
            if (child->second.owner == id) {
                closed.push_back(std::move(child->second.object));
                child = entries_.erase(child);
            } else {
                ++child;
            }
        }
    }
    // Setting closed lets a transfer that is still waiting on the module end, as the field's own
    // comment describes, even while another thread holds the session.
    for (const Object& object : closed) {
        if (const auto* instrument = std::get_if<std::shared_ptr<InstrumentSession>>(&object)) {
            (*instrument)->closed = true;
        }
    }
    return true;
}

SessionTable& sessionTable() {
    // Never destroyed: a client may still call in from its own static destructors at exit.
    static SessionTable* const table = new SessionTable;
    return *table;
}

}  // namespace kqvisa
