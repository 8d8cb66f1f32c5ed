#pragma once
// Automation: late-bound objects whose members are called by name. A server
// is registered under a class name and makes objects; CreateOleObject asks
// the server of a name for one and hands it out in a Variant, through which
// members are called (Variant::OleFunction and kin). No server is registered
// unless the program or a test registers one, so a program asking for an
// outside application gets "Invalid class string".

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

// Makes the objects of one class name.
class IOleServer {
public:
    virtual ~IOleServer() = default;
    virtual std::shared_ptr<IOleDispatch> CreateObject() = 0;
};

// An automation object answering from a table of members. A method call
// reads a property, and a property read calls a method, as late-bound
// callers use both forms. Unknown names raise EOleSysError "Unknown name", a
// write to a property without a setter "Member not found".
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

// Class names are matched ignoring case; registering a name again replaces
// its server; unregistering a name that has none does nothing.
void RegisterOleServer(const AnsiString& className, std::shared_ptr<IOleServer> server);
void UnregisterOleServer(const AnsiString& className);

// A new object of the class. Raises EOleSysError "Invalid class string" when
// no server has the name, EOleException when the server fails.
Variant CreateOleObject(const AnsiString& className);
