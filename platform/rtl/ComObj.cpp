#include "ComObj.h"

#include <exception>
#include <mutex>
#include <stdexcept>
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
    std::erase_if(table.servers,
                  [&](const Registration& r) { return r.name.CompareIC(progId) == 0; });
}

void RegisterOleServer(const AnsiString& className, std::shared_ptr<IOleServer> server) {
    if (!server) {
        UnregisterAutomationServer(className);
        return;
    }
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
        a = (a ^ static_cast<uint8_t>(ch)) * 0x100000001b3ULL;
        b = (b ^ static_cast<uint8_t>(ch)) * 0x100000001b3ULL;
        b ^= b >> 29;
    }
    TGUID g;
    g.D1 = static_cast<uint32_t>(a >> 32);
    g.D2 = static_cast<uint16_t>(a >> 16);
    g.D3 = static_cast<uint16_t>((a & 0x0FFF) | 0x3000);
    for (int i = 0; i < 8; ++i) {
        g.D4[i] = static_cast<uint8_t>(b >> (56 - 8 * i));
    }
    g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);
    return g;
}

AnsiString GUIDToString(const TGUID& g) {
    return AnsiString::Format("{%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}", g.D1,
                              unsigned{g.D2}, unsigned{g.D3}, unsigned{g.D4[0]}, unsigned{g.D4[1]},
                              unsigned{g.D4[2]}, unsigned{g.D4[3]}, unsigned{g.D4[4]},
                              unsigned{g.D4[5]}, unsigned{g.D4[6]}, unsigned{g.D4[7]});
}

HRESULT CoInitialize(void*) {
    return coInitializeCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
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

TOleDispatchObject::Member& TOleDispatchObject::Entry(const AnsiString& name) {
    for (Member& m : members_) {
        if (m.name.CompareIC(name) == 0) {
            m = Member{name, {}, {}, {}};
            return m;
        }
    }
    members_.push_back(Member{name, {}, {}, {}});
    return members_.back();
}

void TOleDispatchObject::AddMethod(const AnsiString& name, TMethod method) {
    Entry(name).method = std::move(method);
}

void TOleDispatchObject::AddProperty(const AnsiString& name, TMethod getter, TSetter setter) {
    Member& m = Entry(name);
    m.getter = std::move(getter);
    m.setter = std::move(setter);
}

Variant TOleDispatchObject::Invoke(const AnsiString& name, TOleInvokeKind kind,
                                   const std::vector<Variant>& args) {
    for (const Member& entry : members_) {
        if (entry.name.CompareIC(name) != 0) {
            continue;
        }
        // A copy, as a member may change the table while it runs.
        const Member m = entry;
        if (kind == TOleInvokeKind::PropertyPut) {
            if (!m.setter || args.empty()) {
                throw EOleSysError("Member not found", kOleMemberNotFound);
            }
            m.setter(std::vector<Variant>(args.begin(), args.end() - 1), args.back());
            return Variant();
        }
        const TMethod& first = kind == TOleInvokeKind::Method ? m.method : m.getter;
        const TMethod& second = kind == TOleInvokeKind::Method ? m.getter : m.method;
        if (first) {
            return first(args);
        }
        if (second) {
            return second(args);
        }
        throw EOleSysError("Member not found", kOleMemberNotFound);
    }
    throw EOleSysError("Unknown name", kOleUnknownName);
}
