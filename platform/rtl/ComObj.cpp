/*
 * Keeps a process-wide table of object factories under case-insensitive names, and carries calls
 * by member name to the objects they make. CreateOleObject copies a factory out of the table, runs
 * it unlocked and records the result, which GetActiveOleObject can find while someone still holds
 * it. Member calls enter through Variant::OleInvoke, which prepares the arguments and translates
 * failures; a TOleDispatchObject then looks the name up and lets OleMemberPart choose which stored
 * function runs. One mutex guards the server table, while the member tables have no lock of their
 * own.
 */
#include "ComObj.h"

#include "NameIndex.h"

#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace {

struct Registration {
    AnsiString name;
    TOleFactory factory;
    // The running instance: held weakly, so that it runs while callers hold it.
    std::weak_ptr<IOleDispatch> running;
};

struct ServerTable {
    std::mutex lock;
    std::vector<Registration> servers;

    // Call with the lock held, and drop the pointer before releasing it: a later registration or
    // removal can move the entries.
    Registration* Find(const AnsiString& name) {
        for (Registration& r : servers) {
            if (r.name.CompareIC(name) == 0) {
                return &r;
            }
        }
        return nullptr;
    }
};

ServerTable& Servers() {
    // Built on first use, so a registration made during another file's static initialisation finds
    // a working table.
    static ServerTable table;
    return table;
}

[[noreturn]] void InvalidClassString() {
    throw EOleSysError("Invalid class string", kOleClassString);
}

// Runs a call into a server or object and turns its failures into the
// automation exceptions callers catch. An argument a member read beyond
// those given (args.at) is a wrong argument count.
template <typename Call> auto Guarded(Call&& call) {
    // The order of the handlers matters. EOleSysError is itself an Exception and must pass first
    // to keep its code, and out_of_range must come before its base std::exception. An out_of_range
    // from anywhere inside the call is reported as a wrong argument count, not just one from
    // args.at.
    try {
        return call();
    } catch (const EOleSysError&) {
        throw;
    } catch (const std::out_of_range&) {
        throw EOleSysError("Invalid number of parameters", kOleBadParamCount);
    } catch (const Exception& e) {
        throw EOleException(e.Message);
    } catch (const std::exception& e) {
        throw EOleException(e.what());
    }
}

thread_local int coInitializeCount = 0;

} // namespace

bool OleArgMissing(const std::vector<Variant>& args, std::size_t index) {
    return index >= args.size() ||
           (args[index].IsError() && args[index].ErrorCode() == kOleParamNotFound);
}

void OleCheckArgCount(const std::vector<Variant>& args, std::size_t min, std::size_t max) {
    if (args.size() < min || args.size() > max) {
        throw EOleSysError("Invalid number of parameters", kOleBadParamCount);
    }
}

void RegisterAutomationServer(const AnsiString& progId, TOleFactory factory) {
    ServerTable& table = Servers();
    const std::lock_guard guard(table.lock);
    // Registering again also forgets the running instance, so GetActiveOleObject reports
    // "Operation unavailable" until the new factory has made an object, even if the old one is
    // still held. An empty factory is stored too, but lookups treat it as unregistered.
    if (Registration* r = table.Find(progId)) {
        r->factory = std::move(factory);
        r->running.reset();
        return;
    }
    table.servers.push_back({progId, std::move(factory), {}});
}

void UnregisterAutomationServer(const AnsiString& progId) {
    ServerTable& table = Servers();
    const std::lock_guard guard(table.lock);
    // Objects already made live on, since the table refers to them only weakly.
    std::erase_if(table.servers,
                  [&](const Registration& r) { return r.name.CompareIC(progId) == 0; });
}

void RegisterOleServer(const AnsiString& className, std::shared_ptr<IOleServer> server) {
    if (!server) {
        UnregisterAutomationServer(className);
        return;
    }
    // The lambda owns a share of the server, which therefore lives as long as the registration or
    // a copy of the factory in use.
    RegisterAutomationServer(className, [server] { return server->CreateObject(); });
}

void UnregisterOleServer(const AnsiString& className) {
    UnregisterAutomationServer(className);
}

Variant CreateOleObject(const AnsiString& className) {
    TOleFactory factory;
    {
        ServerTable& table = Servers();
        const std::lock_guard guard(table.lock);
        if (const Registration* r = table.Find(className); r && r->factory) {
            // A copy, so the factory stays valid if its entry is replaced or removed while it
            // runs.
            factory = r->factory;
        }
    }
    if (!factory) {
        InvalidClassString();
    }
    // The server runs outside the table's lock: it may register or look up
    // other servers.
    std::shared_ptr<IOleDispatch> object = Guarded([&] { return factory(); });
    if (!object) {
        throw EOleSysError("Server execution failed", kOleServerExecFailure);
    }
    {
        ServerTable& table = Servers();
        const std::lock_guard guard(table.lock);
        // Looked up afresh, because the entry may have moved or gone while the factory ran. If it
        // is gone, the caller still gets the object, but it is not recorded as running.
        if (Registration* r = table.Find(className)) {
            r->running = object;
        }
    }
    return Variant::FromDispatch(std::move(object));
}

Variant GetActiveOleObject(const AnsiString& className) {
    std::shared_ptr<IOleDispatch> object;
    {
        ServerTable& table = Servers();
        const std::lock_guard guard(table.lock);
        const Registration* r = table.Find(className);
        if (!r || !r->factory) {
            InvalidClassString();
        }
        // Yields a strong reference, or null once the last holder has let go. It is taken under
        // the mutex because CreateOleObject writes this same weak pointer.
        object = r->running.lock();
    }
    if (!object) {
        throw EOleSysError("Operation unavailable", kOleUnavailable);
    }
    return Variant::FromDispatch(std::move(object));
}

TGUID ProgIDToClassID(const AnsiString& progId) {
    {
        ServerTable& table = Servers();
        const std::lock_guard guard(table.lock);
        if (const Registration* r = table.Find(progId); !r || !r->factory) {
            InvalidClassString();
        }
    }
    // Two 64-bit FNV-1a hashes of the upper-cased identifier, marked as a
    // name-based identifier of the standard variant.
    const AnsiString key = progId.UpperCase();
    uint64_t a = 0xcbf29ce484222325ULL;
    uint64_t b = 0x84222325cbf29ce4ULL;
    for (const char ch : std::string_view(key.c_str(), static_cast<std::size_t>(key.Length()))) {
        // The cast keeps a byte above 0x7F from being sign-extended where char is signed, which
        // would give another identifier. The product wraps modulo 2^64 by design of the hash.
        a = (a ^ static_cast<uint8_t>(ch)) * 0x100000001b3ULL;
        b = (b ^ static_cast<uint8_t>(ch)) * 0x100000001b3ULL;
        // Multiplying carries changes only towards the higher bits; this folds them back down, so
        // the two hashes differ in more than their start value.
        b ^= b >> 29;
    }
    TGUID g;
    g.D1 = static_cast<uint32_t>(a >> 32);
    g.D2 = static_cast<uint16_t>(a >> 16);
    // Keeps the low 12 bits of a and sets the top digit to 3: a value of a ending in 0xABCD gives
    // 0x3BCD.
    g.D3 = static_cast<uint16_t>((a & 0x0FFF) | 0x3000);
    for (int i = 0; i < 8; ++i) {
        // The highest byte goes first: i = 0 shifts by 56, i = 7 by 0.
        g.D4[i] = static_cast<uint8_t>(b >> (56 - 8 * i));
    }
    // The top two bits become binary 10, so 0xFF turns into 0xBF.
    g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);
    return g;
}

AnsiString GUIDToString(const TGUID& g) {
    // The precision pads with zeros, so a D2 of 0x1F prints as 001F. The narrow fields are widened
    // to the unsigned int that %X takes.
    return AnsiString::Format("{%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}", g.D1,
                              unsigned{g.D2}, unsigned{g.D3}, unsigned{g.D4[0]}, unsigned{g.D4[1]},
                              unsigned{g.D4[2]}, unsigned{g.D4[3]}, unsigned{g.D4[4]},
                              unsigned{g.D4[5]}, unsigned{g.D4[6]}, unsigned{g.D4[7]});
}

HRESULT CoInitialize(void*) {
    // The count is tested before it is raised: the first call sees 0, the second sees 1, and both
    // must be balanced.
    return coInitializeCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    // A surplus call is ignored. A count of -1 would make the thread's next first CoInitialize
    // answer S_FALSE.
    if (coInitializeCount > 0) {
        --coInitializeCount;
    }
}

int CoInitializeCount() {
    return coInitializeCount;
}

Variant Variant::OleInvoke(const AnsiString& name, TOleInvokeKind kind,
                           std::vector<Variant> args) const {
    // Held for the call, so that the object outlives a call that drops the
    // caller's last other reference.
    const std::shared_ptr<IOleDispatch> object = DispatchObject();
    if (!object) {
        throw EOleError("Variant does not reference an automation object");
    }
    // Refused before the object sees it, so an Invoke reached from here can take the last argument
    // of a property write as its value.
    if (kind == TOleInvokeKind::PropertyPut && args.empty()) {
        throw EOleSysError("Invalid number of parameters", kOleBadParamCount);
    }
    // A by-reference argument passes the value it refers to.
    for (Variant& arg : args) {
        if (arg.IsByRef()) {
            arg = Variant(arg.Referenced());
        }
    }
    return Guarded([&] { return object->Invoke(name, kind, args); });
}

// A name's position indexes both names and hashes, and is the item number that slots holds.
// Storing the hashes lets Insert ask for an earlier item's hash without computing it again.
struct TOleMemberNames::Index {
    std::vector<std::string> names;
    std::vector<uint64_t> hashes;
    rtlindex::NameIndex slots;
};

// Defaulted here, where Index is complete, because the unique_ptr must be able to delete it. A
// table moved from has no index and reads as empty.
TOleMemberNames::TOleMemberNames() = default;
TOleMemberNames::~TOleMemberNames() = default;
TOleMemberNames::TOleMemberNames(TOleMemberNames&&) noexcept = default;
TOleMemberNames& TOleMemberNames::operator=(TOleMemberNames&&) noexcept = default;

namespace {

// The view borrows the string's characters, so the string must outlive it unchanged.
std::string_view NameView(const AnsiString& name) {
    return {name.c_str(), static_cast<std::size_t>(name.Length())};
}

} // namespace

std::size_t TOleMemberNames::Add(const AnsiString& name) {
    const std::string_view key = NameView(name);
    const uint64_t hash = rtlindex::CaselessHash(key);
    if (!index_) {
        index_ = std::make_unique<Index>();
    }
    Index& x = *index_;
    // Different names can share a hash, so the spelling is compared as well.
    const uint32_t found = x.slots.Find(
        hash, [&](uint32_t item) { return rtlindex::CaselessEqual(x.names[item], key); });
    if (found != rtlindex::NameIndex::kNone) {
        return found;
    }
    const auto item = static_cast<uint32_t>(x.names.size());
    // Both vectors grow before Insert runs, so that its callback can answer for the new item too.
    // Names are never removed, which keeps positions handed out earlier valid.
    x.names.emplace_back(key);
    x.hashes.push_back(hash);
    x.slots.Insert(item, hash, [&](uint32_t i) { return x.hashes[i]; });
    return item;
}

std::size_t TOleMemberNames::Find(const AnsiString& name) const {
    if (!index_) {
        return npos;
    }
    const Index& x = *index_;
    const std::string_view key = NameView(name);
    const uint32_t found = x.slots.Find(rtlindex::CaselessHash(key), [&](uint32_t item) {
        return rtlindex::CaselessEqual(x.names[item], key);
    });
    return found == rtlindex::NameIndex::kNone ? npos : found;
}

std::size_t TOleMemberNames::Size() const {
    return index_ ? index_->names.size() : 0;
}

TOleMemberPart OleMemberPart(TOleInvokeKind kind, bool method, bool getter, bool setter,
                             std::size_t argCount) {
    if (kind == TOleInvokeKind::PropertyPut) {
        if (!setter || argCount == 0) {
            throw EOleSysError("Member not found", kOleMemberNotFound);
        }
        return TOleMemberPart::Setter;
    }
    // Any kind other than Method is a property read by now. The preferred part is tried first,
    // then the other: a Method call on a member with only a getter fails the first test and
    // returns Getter from the second.
    const bool methodFirst = kind == TOleInvokeKind::Method;
    if (methodFirst ? method : getter) {
        return methodFirst ? TOleMemberPart::Method : TOleMemberPart::Getter;
    }
    if (methodFirst ? getter : method) {
        return methodFirst ? TOleMemberPart::Getter : TOleMemberPart::Method;
    }
    throw EOleSysError("Member not found", kOleMemberNotFound);
}

void OleUnknownName() {
    throw EOleSysError("Unknown name", kOleUnknownName);
}

namespace {

// The slot of a name in a table of shared members: a new name's slot is
// made at the end.
template <class Member>
std::shared_ptr<const Member>& MemberSlot(TOleMemberNames& names,
                                          std::vector<std::shared_ptr<const Member>>& members,
                                          const AnsiString& name) {
    // Members grow in step with names, so a new name's position equals members.size() and a known
    // one lies below it. Add names only through here, and use the returned reference before the
    // next addition, which may move the slots.
    const std::size_t i = names.Add(name);
    if (i == members.size()) {
        members.emplace_back();
    }
    return members[i];
}

} // namespace

void TOleDispatchObject::AddMethod(const AnsiString& name, TMethod method) {
    // The right side is evaluated first, so a failed allocation there leaves no name without a
    // member.
    MemberSlot(names_, members_, name) =
        std::make_shared<const Member>(Member{std::move(method), {}, {}});
}

void TOleDispatchObject::AddProperty(const AnsiString& name, TMethod getter, TSetter setter) {
    // The whole slot is replaced: a property added under a method's name drops the method rather
    // than joining it.
    MemberSlot(names_, members_, name) =
        std::make_shared<const Member>(Member{{}, std::move(getter), std::move(setter)});
}

Variant TOleDispatchObject::Invoke(const AnsiString& name, TOleInvokeKind kind,
                                   const std::vector<Variant>& args) {
    const std::size_t i = names_.Find(name);
    if (i == TOleMemberNames::npos) {
        OleUnknownName();
    }
    // Held, as a member may change the table while it runs.
    const std::shared_ptr<const Member> m = members_[i];
    switch (OleMemberPart(kind, static_cast<bool>(m->method), static_cast<bool>(m->getter),
                          static_cast<bool>(m->setter), args.size())) {
    case TOleMemberPart::Setter:
        // OleMemberPart has already refused an empty list, so a last argument exists. Arguments
        // {2, "x"} reach the setter as {2} and the value "x".
        m->setter(std::vector<Variant>(args.begin(), args.end() - 1), args.back());
        return Variant();
    case TOleMemberPart::Method:
        return m->method(args);
    case TOleMemberPart::Getter:
        break;
    }
    return m->getter(args);
}
