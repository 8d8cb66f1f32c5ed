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

// An automation object answering from a table of members. A method call
// reads a property, and a property read calls a method, as late-bound
// callers use both forms. Unknown names raise EOleSysError "Unknown name", a
// write to a property without a setter "Member not found"; a member reading
// an argument beyond those given (args.at) raises "Invalid number of
// parameters".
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
        AnsiString name;
        TMethod method;
        TMethod getter;
        TSetter setter;
    };
    Member& Entry(const AnsiString& name);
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
