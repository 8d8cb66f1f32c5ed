#pragma once
// The class library's streams, string lists and component base.
//
// Streams count bytes; positions and sizes are 64-bit. A file stream works on
// a POSIX file descriptor; file names are the file system's bytes, passed to
// the C library unchanged.

#include "AnsiString.h"
#include "SysUtils.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Errors of streams and files.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFilerError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EFilerError {
public:
    using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
public:
    using EFilerError::EFilerError;
};
// A component stream names a class nobody registered.
class EClassNotFound : public EFilerError {
public:
    using EFilerError::EFilerError;
};
// A list index outside the list.
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// A set of a small enumeration: s << a adds, s >> a removes.
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items) {
            bits_ |= Bit(e);
        }
    }
    TSet& operator<<(E e) {
        bits_ |= Bit(e);
        return *this;
    }
    TSet& operator>>(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }
    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

private:
    static constexpr uint64_t Bit(E e) { return uint64_t{1} << static_cast<unsigned>(e); }
    uint64_t bits_ = 0;
};

// ---------------------------------------------------------------------------
// Persistent objects and components

class TFiler;

class TPersistent {
public:
    TPersistent() = default;
    virtual ~TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;

    // Copies the source's state. A class that does not know the source
    // lets the source copy itself over (AssignTo); EConvertError when
    // neither can.
    virtual void Assign(const TPersistent* source);

    // The object's own class name without its namespace ("TKZExceptionDlg"
    // for ::TKZExceptionDlg or a class of an unnamed namespace), which
    // stored settings and dialogs use as a key.
    AnsiString ClassName() const;

protected:
    friend class TFiler;

    // Copies this object's state into `dest`, for sources that know more
    // kinds of destination than the destinations know of them (the
    // clipboard into a bitmap). EConvertError by default.
    virtual void AssignTo(TPersistent* dest) const;

    // Names the object's streamed properties, in declaration order, by
    // filer->DefineProperty (Filer.h); the same call serves writing and
    // reading. An override calls its base class's first. None by default.
    virtual void DefineProperties(TFiler* filer);
};

// An event that names the object raising it. Empty means no handler.
using TNotifyEvent = std::function<void(TPersistent* sender)>;

// A name clash among the components of one owner.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

enum TOperation { opInsert, opRemove };

class TComponent;
// Receives each child a component streams after its own properties.
using TGetChildProc = std::function<void(TComponent* child)>;

// How a text lies across its room.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// What a component is going through: being built (csLoading; csReading and
// csWriting belong to component streams), being destroyed, being designed
// (no design environment exists; only tests set csDesigning).
enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = TSet<TComponentStateItem>;

// A component belongs to its owner: destroying the owner destroys every
// component it owns. A component without owner belongs to whoever made it.
//
// A form or frame built by its builder is csLoading until the builder has
// finished. A component that is not a control, made while its owner is
// csLoading, is csLoading from its construction too; once the form or frame
// has run its own Loaded it runs Loaded of each such component, in the
// order they were made (LoadBuiltComponents). Controls are not held so:
// they apply their properties as they are set.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* GetOwner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // 0-based, as in the class library.
    TComponent* Components(int index) const;

    const AnsiString& GetName() const { return name_; }
    // EComponentError "A component named X already exists." when another
    // component of the same owner has that name, whatever its case.
    // Virtual: a component whose parts are named after it renames them too.
    virtual void SetName(const AnsiString& name);
    // The owned component of that name, whatever its case; null for none
    // and for "".
    TComponent* FindComponent(const AnsiString& name) const;
    int GetTag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Takes over a component (removing it from its former owner).
    void InsertComponent(TComponent* component);
    // Releases a component from this owner without destroying it.
    void RemoveComponent(TComponent* component);
    // Destroys every owned component, the most recently added first.
    void DestroyComponents();

    // A component that keeps a pointer to one it does not own asks to be
    // told when that one dies: Notification(dying, opRemove) reaches it
    // from the dying component's destructor. The owner of a dying component
    // and everything that owner owns are told as well.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // Run by whoever makes a component with a builder once its constructor
    // has finished, and by whoever frees a component before its destructor
    // starts (owners and parents do). BeforeDestruction marks the component
    // and everything it owns csDestroying (Destroying); an override calls
    // its base class's.
    virtual void AfterConstruction() {}
    virtual void BeforeDestruction();

    TComponentState ComponentState;

    // The components a component stream writes as this one's children, in
    // order; `root` is the component being written. None by default. A
    // reader makes each child with this component as its owner.
    virtual void GetChildren(const TGetChildProc& proc, TComponent* root);

protected:
    // `loadsWithOwner` false: the component is not held csLoading while its
    // owner is (the controls' constructor).
    TComponent(TComponent* owner, bool loadsWithOwner);

    // "Tag", written when it is not 0.
    void DefineProperties(TFiler* filer) override;

    // The component is complete: clears csLoading. An override calls its
    // base class's first.
    virtual void Loaded();
    // Sets csDestroying on the component and, first time only, on
    // everything it owns.
    void Destroying();
    // Runs Loaded of each component this one owns, at any depth, that was
    // made csLoading with its owner and has not been loaded yet, in the
    // order they were made. A Loaded may free components: each is looked
    // up again before its turn.
    void LoadBuiltComponents();

    // Called while `component` is still a valid address but already being
    // destroyed: compare it, clear what points at it, never call into it.
    // The default passes the news on to every owned component.
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void Unlink(TComponent* component);

    // The least built-order number among the components owned at any depth
    // whose Loaded is still due, with that component; null for none.
    TComponent* NextBuiltComponent(uint64_t& order) const;

    TComponent* owner_ = nullptr;
    // Its place in the order of construction while its Loaded is due after
    // its owner's build; 0 otherwise.
    uint64_t buildOrder_ = 0;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    AnsiString name_;
    int tag_ = 0;
};

// Observers of every component's end: TComponent's destructor, before it
// destroys what the component owns, tells each the dying component's
// address. An observer compares the address and forgets what it holds for
// it, never calling into the component; it may run on any thread that
// frees a component, and must not register or remove observers itself.
using TComponentDestroyedObserver = std::function<void(const TComponent* dying)>;
// Answers the key that removes the observer again.
int AddComponentDestroyedObserver(TComponentDestroyedObserver observer);
void RemoveComponentDestroyedObserver(int key);

// Makes a component of a registered class for a component stream; the
// owner (which may be null) takes it over.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

// Registers the class a component stream names `name` (the class's
// ClassName, as TWriter writes it); a second registration of a name, in
// any ASCII case, replaces the first. Any thread.
void RegisterClass(const AnsiString& name, TComponentFactory factory);
// Forgets a registration, for tests and for units that end.
void UnRegisterClass(const AnsiString& name);
// The factory of a registered class, whatever its ASCII case; FindClass
// raises EClassNotFound "Class X not found" where GetClass answers an
// empty factory.
TComponentFactory FindClass(const AnsiString& name);
TComponentFactory GetClass(const AnsiString& name);

// ---------------------------------------------------------------------------
// Streams

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    TStream() = default;
    virtual ~TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Up to count bytes; the number done, 0 at the end or on failure.
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }
    virtual int64_t GetSize();
    virtual void SetSize(int64_t size);

    // All count bytes or EReadError "Stream read error".
    void ReadBuffer(void* buffer, int count);
    // All count bytes or EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, int count);
    // Copies count bytes from the source's position; count 0 copies the
    // whole source from its beginning. Answers the bytes copied.
    int64_t CopyFrom(TStream* source, int64_t count);
};

// A stream over a growing block of memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;

    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;

    // The bytes; valid until the next change of size.
    uint8_t* Memory() { return data_.data(); }
    const uint8_t* Memory() const { return data_.data(); }
    void Clear();
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream);
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName);

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

// A stream over an 8-bit string.
class TStringStream : public TStream {
public:
    explicit TStringStream(const AnsiString& text = AnsiString());

    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;

    AnsiString DataString() const { return AnsiString(data_); }
    // Up to count bytes from the position.
    AnsiString ReadString(int count);
    void WriteString(const AnsiString& text);

private:
    std::string data_;
    int64_t position_ = 0;
};

// File open modes of the class library.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// A stream over a file. fmCreate creates or truncates the file (EFCreateError
// on failure); the open modes open an existing file (EFOpenError). The share
// bits have no effect here.
class TFileStream : public TStream {
public:
    TFileStream(const AnsiString& fileName, uint16_t mode);
    ~TFileStream() override;

    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

    const AnsiString& FileName() const { return fileName_; }
    int Handle() const { return fd_; }

private:
    AnsiString fileName_;
    int fd_ = -1;
};

// ---------------------------------------------------------------------------
// String lists

class TStrings;

// The class library's root class; here every object that lists and events
// carry is persistent.
using TObject = TPersistent;

// list->Strings[i] reads and writes the i-th string (0-based). A write
// goes through the list's Put, so a list that shows its strings hears of it.
class TStringsIndexer {
public:
    // The i-th string of a list, checked when taken.
    class Item {
    public:
        Item(TStrings* owner, int index);
        operator const AnsiString&() const { return *value_; }
        const AnsiString& Value() const { return *value_; }
        const char* c_str() const { return value_->c_str(); }
        int Length() const { return value_->Length(); }
        Item& operator=(const AnsiString& s);
        Item& operator=(const char* s) { return *this = AnsiString(s); }
        Item& operator=(const Item& other) { return *this = AnsiString(other.Value()); }

    private:
        TStrings* owner_;
        int index_;
        const AnsiString* value_;
    };

    explicit TStringsIndexer(TStrings* owner) : owner_(owner) {}
    Item operator[](int index);
    const AnsiString& operator[](int index) const;

private:
    TStrings* owner_;
};

// list->Objects[i] reads and writes the object kept with the i-th string
// (GetObject, PutObject).
class TStringsObjects {
public:
    class Item {
    public:
        Item(TStrings* owner, int index);
        operator TObject*() const { return object_; }
        TObject* operator->() const { return object_; }
        Item& operator=(TObject* object);
        Item& operator=(const Item& other) { return *this = other.object_; }

    private:
        TStrings* owner_;
        int index_;
        TObject* object_;
    };

    explicit TStringsObjects(TStrings* owner) : owner_(owner) {}
    Item operator[](int index) const { return Item(owner_, index); }

private:
    TStrings* owner_;
};

class TStrings : public TPersistent {
public:
    TStrings() : Strings(this), Objects(this) {}

    virtual int Count() const = 0;
    // Index outside 0..Count-1: EStringListError "List index out of bounds (%d)".
    virtual AnsiString& Get(int index) = 0;
    virtual void Insert(int index, const AnsiString& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    const AnsiString& Get(int index) const { return const_cast<TStrings*>(this)->Get(index); }
    virtual void Put(int index, const AnsiString& s) { Get(index) = s; }
    // Appends and answers the new string's index.
    virtual int Add(const AnsiString& s);
    void AddStrings(const TStrings* other);
    // First index of a string equal without regard to ASCII case, -1 when none.
    int IndexOf(const AnsiString& s) const;

    // Each string may carry an object, which the list does not own. A list
    // that keeps none answers null and ignores a PutObject.
    virtual TObject* GetObject(int index) const {
        (void)index;
        return nullptr;
    }
    virtual void PutObject(int index, TObject* object) {
        (void)index;
        (void)object;
    }
    // Add or Insert, then PutObject, announced as one change.
    virtual int AddObject(const AnsiString& s, TObject* object);
    virtual void InsertObject(int index, const AnsiString& s, TObject* object);
    // First index of the object, -1 when none.
    int IndexOfObject(const TObject* object) const;
    // Swaps two strings with their objects, announced as one change.
    virtual void Exchange(int index1, int index2);
    // Takes the string and its object out (Delete) and puts them in at
    // `newIndex` (InsertObject), announced as one change; nothing when the
    // indexes are equal.
    virtual void Move(int curIndex, int newIndex);

    // Every string followed by CR LF.
    AnsiString GetText() const;
    // Splits at CR LF, a lone LF or a lone CR; a final line break adds no
    // empty string.
    void SetText(const AnsiString& text);

    // A list of another kind may keep its strings in another form (a rich
    // edit's in RTF).
    virtual void SaveToStream(TStream* stream) const;
    virtual void LoadFromStream(TStream* stream);
    // Writes the text's bytes (CR LF line ends); EFCreateError when the file
    // cannot be created.
    void SaveToFile(const AnsiString& fileName) const;
    // EFOpenError when the file cannot be opened.
    void LoadFromFile(const AnsiString& fileName);

    // Replaces the strings with the other list's, announced as one change.
    void Assign(const TPersistent* source) override;

    // Between the first BeginUpdate and the matching last EndUpdate a list
    // announces its changes once: a string list fires OnChanging before the
    // first change and OnChange at the outermost EndUpdate, and nothing
    // when nothing changed. SetText, AddStrings, Assign and the loads are
    // such updates of their own. An EndUpdate without a BeginUpdate is
    // ignored.
    void BeginUpdate();
    void EndUpdate();
    int GetUpdateCount() const { return updateCount_; }

    TStringsIndexer Strings;
    TStringsObjects Objects;

protected:
    // Told when the outermost update begins (true) and ends (false).
    virtual void SetUpdateState(bool updating) { (void)updating; }

private:
    int updateCount_ = 0;
};

// Keeps a list inside BeginUpdate and EndUpdate on every path out of a
// scope, exceptions included.
class TStringsUpdate {
public:
    explicit TStringsUpdate(TStrings* strings) : strings_(strings) { strings_->BeginUpdate(); }
    ~TStringsUpdate() { strings_->EndUpdate(); }
    TStringsUpdate(const TStringsUpdate&) = delete;
    TStringsUpdate& operator=(const TStringsUpdate&) = delete;

private:
    TStrings* strings_;
};

class TStringList : public TStrings {
public:
    TStringList() = default;

    int Count() const override { return static_cast<int>(items_.size()); }
    using TStrings::Get;
    // A string written through the reference is not announced; Put and
    // Strings[i] = ... are.
    AnsiString& Get(int index) override;
    void Put(int index, const AnsiString& s) override;
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Exchange(int index1, int index2) override;

    // A sorted list keeps its strings in ascending order without regard to
    // ASCII case: Add and AddObject put a string in its place and, when an
    // equal one is there already, change nothing and answer that one's index.
    // Insert and Put there raise EStringListError "Operation not allowed on
    // sorted list". Turning Sorted on sorts the strings present, announced as
    // one change; equal strings already present stay.
    int Add(const AnsiString& s) override;
    int AddObject(const AnsiString& s, TObject* object) override;
    bool GetSorted() const { return sorted_; }
    void SetSorted(bool value);
    // In a sorted list: true and the string's index when an equal string is
    // present, else false and the index where it belongs.
    bool Find(const AnsiString& s, int& index) const;

    // Before and after every change of the strings by Put, Insert, Delete,
    // Clear, PutObject or Exchange; inside an update, once for all of its
    // changes.
    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    // The announcements themselves: fire OnChanging and OnChange.
    virtual void Changing();
    virtual void Changed();
    void SetUpdateState(bool updating) override;

private:
    // Announce a change, or note it for the end of the update.
    void BeforeChange();
    void AfterChange();
    void InsertItem(int index, const AnsiString& s, TObject* object);

    std::vector<AnsiString> items_;
    std::vector<TObject*> objects_; // one per string
    bool sorted_ = false;
    bool changingSent_ = false;
    bool changePending_ = false;
};
