#include "ComObj.h"

#include <exception>
#include <mutex>
#include <utility>

namespace {

struct Registration {
    AnsiString name;
    std::shared_ptr<IOleServer> server;
};

struct ServerTable {
    std::mutex lock;
    std::vector<Registration> servers;
};

ServerTable& Servers() {
    static ServerTable table;
    return table;
}

// Runs a call into a server or object and turns its failures into the
// automation exceptions callers catch.
template <typename Call> auto Guarded(Call&& call) {
    try {
        return call();
    } catch (const EOleSysError&) {
        throw;
    } catch (const Exception& e) {
        throw EOleException(e.Message);
    } catch (const std::exception& e) {
        throw EOleException(e.what());
    }
}

} // namespace

void RegisterOleServer(const AnsiString& className, std::shared_ptr<IOleServer> server) {
    ServerTable& table = Servers();
    const std::lock_guard guard(table.lock);
    for (Registration& r : table.servers) {
        if (r.name.CompareIC(className) == 0) {
            r.server = std::move(server);
            return;
        }
    }
    table.servers.push_back({className, std::move(server)});
}

void UnregisterOleServer(const AnsiString& className) {
    ServerTable& table = Servers();
    const std::lock_guard guard(table.lock);
    std::erase_if(table.servers,
                  [&](const Registration& r) { return r.name.CompareIC(className) == 0; });
}

Variant CreateOleObject(const AnsiString& className) {
    std::shared_ptr<IOleServer> server;
    {
        ServerTable& table = Servers();
        const std::lock_guard guard(table.lock);
        for (const Registration& r : table.servers) {
            if (r.name.CompareIC(className) == 0 && r.server) {
                server = r.server;
            }
        }
    }
    if (!server) {
        throw EOleSysError("Invalid class string", kOleClassString);
    }
    // The server runs outside the table's lock: it may register or look up
    // other servers.
    std::shared_ptr<IOleDispatch> object = Guarded([&] { return server->CreateObject(); });
    if (!object) {
        throw EOleSysError("Server execution failed", kOleServerExecFailure);
    }
    return Variant::FromDispatch(std::move(object));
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
