#pragma once
// Automation: late-bound objects whose members are called by name. A server
// is registered under a class name and makes objects; CreateOleObject asks
// the server of a name for one and hands it out in a Variant, through which
// members are called (Variant::OleFunction and kin). No server is registered
// unless the program or a test registers one, so a program asking for an
// outside application gets "Invalid class string".

#include "HResult.h"
#include "SysUtils.h"
#include "Variant.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// Result codes that automation errors carry.
constexpr int32_t kOleClassString = static_cast<int32_t>(0x800401F3);
constexpr int32_t kOleServerExecFailure = static_cast<int32_t>(0x80080005);
constexpr int32_t kOleUnknownName = static_cast<int32_t>(0x80020006);
constexpr int32_t kOleMemberNotFound = static_cast<int32_t>(0x80020003);
constexpr int32_t kOleBadParamCount = static_cast<int32_t>(0x8002000E);
constexpr int32_t kOleException = static_cast<int32_t>(0x80020009);
constexpr int32_t kOleParamNotFound = static_cast<int32_t>(0x80020004);
constexpr int32_t kOleUnavailable = static_cast<int32_t>(0x800401E3);

// The value of an argument left out: the error value "parameter not found".
// A server sees it as such (OleArgMissing) and takes its default.
inline const Variant EmptyParam = Variant::FromError(kOleParamNotFound);

class EOleError : public Exception {
public:
    using Exception::Exception;
};

// The automation machinery refused: no such class, no such member.
class EOleSysError : public EOleError {
public:
    EOleSysError(const AnsiString& msg, int32_t errorCode) : EOleError(msg), ErrorCode(errorCode) {}
    int32_t ErrorCode;
};

// An object or its server failed; the message is the server's.
class EOleException : public EOleSysError {
public:
    explicit EOleException(const AnsiString& msg) : EOleSysError(msg, kOleException) {}
};

// An automation object. Invoke gets the member's name as the caller spelled
// it (members are matched ignoring case), the kind of call and the
// arguments, for a property write the new value last. To fail it throws: an
// EOleSysError reaches the caller as it is, any other exception as an
// EOleException with its message. An object it returns to the caller goes
// in a Variant::FromDispatch; the caller releases it by dropping the Variant.
class IOleDispatch {
public:
    virtual ~IOleDispatch() = default;
    virtual Variant Invoke(const AnsiString& name, TOleInvokeKind kind,
                           const std::vector<Variant>& args) = 0;
};

// True for an argument a caller left out: beyond the list, or EmptyParam.
bool OleArgMissing(const std::vector<Variant>& args, std::size_t index);
// Raises EOleSysError "Invalid number of parameters" unless the count lies
// within min and max.
void OleCheckArgCount(const std::vector<Variant>& args, std::size_t min, std::size_t max);

// Makes the objects of one class name.
class IOleServer {
public:
    virtual ~IOleServer() = default;
    virtual std::shared_ptr<IOleDispatch> CreateObject() = 0;
};

// Member names of one table, matched ignoring ASCII case by a hash, so that
// a call finds its member in constant time however many the table holds.
class TOleMemberNames {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    TOleMemberNames();
    ~TOleMemberNames();
    TOleMemberNames(TOleMemberNames&&) noexcept;
    TOleMemberNames& operator=(TOleMemberNames&&) noexcept;
    // The position of the name: that of the same name in any case when the
    // table has it, else a new one after the others.
    std::size_t Add(const AnsiString& name);
    // The position of the name, or npos.
    std::size_t Find(const AnsiString& name) const;
    std::size_t Size() const;

private:
    struct Index;
    std::unique_ptr<Index> index_;
};

// Which part of a member a call runs: a method call reads a property, and a
// property read calls a method, as late-bound callers use both forms.
// Raises EOleSysError "Member not found" when the member has no part for
// the call, or for a property write, no setter or no value.
enum class TOleMemberPart { Method, Getter, Setter };
TOleMemberPart OleMemberPart(TOleInvokeKind kind, bool method, bool getter, bool setter,
                             std::size_t argCount);
// Raises EOleSysError "Unknown name".
[[noreturn]] void OleUnknownName();

// An automation object answering from a table of members. Unknown names
// raise EOleSysError "Unknown name", a write to a property without a setter
// "Member not found" (see OleMemberPart); a member reading an argument
// beyond those given (args.at) raises "Invalid number of parameters".
class TOleDispatchObject : public IOleDispatch {
public:
    using TMethod = std::function<Variant(const std::vector<Variant>& args)>;
    // Gets the arguments before the value and the value.
    using TSetter = std::function<void(const std::vector<Variant>& args, const Variant& value)>;

    // A later member of the same name, in any case, replaces the earlier.
    void AddMethod(const AnsiString& name, TMethod method);
    void AddProperty(const AnsiString& name, TMethod getter, TSetter setter = {});

    Variant Invoke(const AnsiString& name, TOleInvokeKind kind,
                   const std::vector<Variant>& args) override;

private:
    struct Member {
        TMethod method;
        TMethod getter;
        TSetter setter;
    };
    TOleMemberNames names_;
    // Shared, so that a call holds its member while the member changes the
    // table.
    std::vector<std::shared_ptr<const Member>> members_;
};

// The members of a class of automation objects, built once and shared by
// every object of the class: each object holds only its own state, which
// its members get with the arguments. Members are added before the first
// object is made; the answers are those of TOleDispatchObject.
template <class State> class TOleClass : public std::enable_shared_from_this<TOleClass<State>> {
public:
    using TMethod = std::function<Variant(const State& self, const std::vector<Variant>& args)>;
    using TSetter = std::function<void(const State& self, const std::vector<Variant>& args,
                                       const Variant& value)>;

    // A later member of the same name, in any case, replaces the earlier.
    void AddMethod(const AnsiString& name, TMethod method) {
        Entry(name) = Member{std::move(method), {}, {}};
    }
    void AddProperty(const AnsiString& name, TMethod getter, TSetter setter = {}) {
        Entry(name) = Member{{}, std::move(getter), std::move(setter)};
    }

    // A new object of the class holding the state; it holds the class.
    std::shared_ptr<IOleDispatch> MakeObject(State state) const {
        return std::make_shared<Object>(this->shared_from_this(), std::move(state));
    }

    Variant Invoke(const State& self, const AnsiString& name, TOleInvokeKind kind,
                   const std::vector<Variant>& args) const {
        const std::size_t i = names_.Find(name);
        if (i == TOleMemberNames::npos) {
            OleUnknownName();
        }
        const Member& m = members_[i];
        switch (OleMemberPart(kind, static_cast<bool>(m.method), static_cast<bool>(m.getter),
                              static_cast<bool>(m.setter), args.size())) {
        case TOleMemberPart::Setter:
            m.setter(self, std::vector<Variant>(args.begin(), args.end() - 1), args.back());
            return Variant();
        case TOleMemberPart::Method:
            return m.method(self, args);
        case TOleMemberPart::Getter:
            break;
        }
        return m.getter(self, args);
    }

private:
    struct Member {
        TMethod method;
        TMethod getter;
        TSetter setter;
    };
    class Object : public IOleDispatch {
    public:
        Object(std::shared_ptr<const TOleClass> cls, State state)
            : cls_(std::move(cls)), state_(std::move(state)) {}
        Variant Invoke(const AnsiString& name, TOleInvokeKind kind,
                       const std::vector<Variant>& args) override {
            return cls_->Invoke(state_, name, kind, args);
        }

    private:
        std::shared_ptr<const TOleClass> cls_;
        State state_;
    };
    Member& Entry(const AnsiString& name) {
        const std::size_t i = names_.Add(name);
        if (i == members_.size()) {
            members_.emplace_back();
        }
        return members_[i];
    }
    TOleMemberNames names_;
    std::vector<Member> members_;
};

// Program identifiers are matched ignoring case; registering one again
// replaces its factory; unregistering one that has none does nothing. A
// factory makes a new object for each CreateOleObject (it may hand out one
// shared application object instead); what it throws reaches the caller as
// EOleException.
using TOleFactory = std::function<std::shared_ptr<IOleDispatch>()>;
void RegisterAutomationServer(const AnsiString& progId, TOleFactory factory);
void UnregisterAutomationServer(const AnsiString& progId);
// The same registry, for a server object.
void RegisterOleServer(const AnsiString& className, std::shared_ptr<IOleServer> server);
void UnregisterOleServer(const AnsiString& className);

// A new object of the class; it becomes the running instance of its
// identifier. Raises EOleSysError "Invalid class string" when no server has
// the name, EOleException when the server fails.
Variant CreateOleObject(const AnsiString& className);
// The running instance: the last object CreateOleObject made for the
// identifier while some Variant still holds it. Raises EOleSysError
// "Invalid class string" for an identifier nobody registered and
// "Operation unavailable" (0x800401E3) when none runs.
Variant GetActiveOleObject(const AnsiString& className);

// A class identifier: the same for an identifier in any case, different for
// different identifiers, as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// Raises EOleSysError "Invalid class string" for an unregistered one.
struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
    friend bool operator==(const TGUID&, const TGUID&) = default;
};
TGUID ProgIDToClassID(const AnsiString& progId);
AnsiString GUIDToString(const TGUID& guid);

// The object services of the calling thread: the first CoInitialize of a
// thread answers S_OK, each further one S_FALSE; every call wants its
// CoUninitialize. Automation calls work without them; the count is kept so
// that code written against the services runs as written.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// How many CoInitialize calls of the calling thread are still open.
int CoInitializeCount();
