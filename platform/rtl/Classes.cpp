#include "Classes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <utility>

// ---------------------------------------------------------------------------
// TPersistent, TComponent

void TPersistent::Assign(const TPersistent* source) {
    if (source == nullptr)
        throw EConvertError("Cannot assign to this object");
    source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const {
    (void)dest;
    throw EConvertError("Cannot assign to this object");
}

AnsiString TPersistent::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    const std::string full = status == 0 && demangled ? demangled.get() : mangled;
    // The last "::" outside template arguments ends the namespace part.
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i + 1 < full.size(); ++i) {
        if (full[i] == '<') {
            ++depth;
        } else if (full[i] == '>') {
            --depth;
        } else if (depth == 0 && full[i] == ':' && full[i + 1] == ':') {
            start = i + 2;
        }
    }
    return AnsiString(full.substr(start));
}

namespace {

// The observers as one immutable list, replaced whole on a change, so that a
// destructor reads it without holding the lock while the observers run.
struct DestroyedObservers {
    std::mutex mutex;
    std::shared_ptr<const std::vector<std::pair<int, TComponentDestroyedObserver>>> list;
    int nextKey = 1;
};

DestroyedObservers& Observers() {
    static DestroyedObservers* observers = new DestroyedObservers; // outlives static components
    return *observers;
}

void ReportDestroyed(const TComponent* dying) {
    std::shared_ptr<const std::vector<std::pair<int, TComponentDestroyedObserver>>> list;
    {
        DestroyedObservers& observers = Observers();
        std::lock_guard<std::mutex> lock(observers.mutex);
        list = observers.list;
    }
    if (list) {
        for (const auto& entry : *list) {
            entry.second(dying);
        }
    }
}

} // namespace

int AddComponentDestroyedObserver(TComponentDestroyedObserver observer) {
    DestroyedObservers& observers = Observers();
    std::lock_guard<std::mutex> lock(observers.mutex);
    auto list = std::make_shared<std::vector<std::pair<int, TComponentDestroyedObserver>>>();
    if (observers.list) {
        *list = *observers.list;
    }
    const int key = observers.nextKey++;
    list->emplace_back(key, std::move(observer));
    observers.list = std::move(list);
    return key;
}

void RemoveComponentDestroyedObserver(int key) {
    DestroyedObservers& observers = Observers();
    std::lock_guard<std::mutex> lock(observers.mutex);
    if (!observers.list) {
        return;
    }
    auto list = std::make_shared<std::vector<std::pair<int, TComponentDestroyedObserver>>>();
    for (const auto& entry : *observers.list) {
        if (entry.first != key) {
            list->push_back(entry);
        }
    }
    if (list->empty()) {
        observers.list.reset();
    } else {
        observers.list = std::move(list);
    }
}

namespace {

std::atomic<uint64_t> buildOrder{0};

} // namespace

TComponent::TComponent(TComponent* owner) : TComponent(owner, true) {}

TComponent::TComponent(TComponent* owner, bool loadsWithOwner) {
    if (owner) {
        owner->InsertComponent(this);
        if (loadsWithOwner && owner->ComponentState.Contains(csLoading)) {
            ComponentState << csLoading;
            buildOrder_ = ++buildOrder;
        }
    }
}

TComponent::~TComponent() {
    Destroying();
    ReportDestroyed(this);
    // Those that keep a pointer to this component let go of it first.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        other->Unlink(this);
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    return components_[static_cast<std::size_t>(index)];
}

void TComponent::SetName(const AnsiString& name) {
    if (name == name_)
        return;
    if (owner_ && !name.IsEmpty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError("A component named " + name + " already exists.");
    }
    name_ = name;
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    if (name.IsEmpty())
        return nullptr;
    for (TComponent* c : components_) {
        const AnsiString& n = c->name_;
        if (n.Length() == name.Length() && strncasecmp(n.c_str(), name.c_str(), n.Length()) == 0)
            return c;
    }
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->owner_ == this)
        return;
    if (!component->name_.IsEmpty() && FindComponent(component->name_))
        throw EComponentError("A component named " + component->name_ + " already exists.");
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end())
        return;
    components_.erase(it);
    component->owner_ = nullptr;
    Notification(component, opRemove);
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        last->owner_ = nullptr;
        last->BeforeDestruction();
        delete last;
    }
}

void TComponent::BeforeDestruction() {
    Destroying();
}

void TComponent::Destroying() {
    if (ComponentState.Contains(csDestroying))
        return;
    ComponentState << csDestroying;
    for (TComponent* c : components_)
        c->Destroying();
}

void TComponent::Loaded() {
    ComponentState >> csLoading;
}

TComponent* TComponent::NextBuiltComponent(uint64_t& order) const {
    TComponent* best = nullptr;
    for (TComponent* c : components_) {
        if (c->buildOrder_ != 0 && (best == nullptr || c->buildOrder_ < order)) {
            best = c;
            order = c->buildOrder_;
        }
        uint64_t inner = 0;
        if (TComponent* found = c->NextBuiltComponent(inner);
            found != nullptr && (best == nullptr || inner < order)) {
            best = found;
            order = inner;
        }
    }
    return best;
}

void TComponent::LoadBuiltComponents() {
    for (;;) {
        uint64_t order = 0;
        TComponent* next = NextBuiltComponent(order);
        if (next == nullptr)
            return;
        next->buildOrder_ = 0;
        next->Loaded();
    }
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this)
        return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
        freeNotifies_.push_back(component);
        component->freeNotifies_.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component)
        return;
    Unlink(component);
    component->Unlink(this);
}

void TComponent::Unlink(TComponent* component) {
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                        freeNotifies_.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    // A handler may free components meanwhile: walk down and stay in range.
    for (std::size_t i = components_.size(); i-- > 0;) {
        if (i >= components_.size())
            continue;
        components_[i]->Notification(component, operation);
    }
}

// ---------------------------------------------------------------------------
// TStream

int64_t TStream::GetSize() {
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(int64_t size) {
    (void)size;
    throw EStreamError("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, int count) {
    if (count > 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int count) {
    if (count > 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream* source, int64_t count) {
    if (count == 0) {
        source->SetPosition(0);
        count = source->GetSize();
    }
    if (count <= 0)
        return 0;
    std::vector<uint8_t> buffer(static_cast<std::size_t>(std::min<int64_t>(count, 1 << 16)) + 1);
    int64_t done = 0;
    while (done < count) {
        int n = static_cast<int>(std::min<int64_t>(count - done, 1 << 16));
        source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        done += n;
    }
    return done;
}

namespace {

// The position a seek asks for, or -1 when it lies before the start or
// beyond what a 64-bit position holds.
int64_t SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position : size;
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
        return -1;
    int64_t target = base + offset;
    return target < 0 ? -1 : target;
}

// Memory streams keep their bytes in one block; its size must fit in memory.
void CheckMemorySize(int64_t size) {
    if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<std::size_t>::max() / 2)
        throw EStreamError("Out of memory while expanding memory stream");
}

// Reading, writing, seeking and sizing of the streams that keep their bytes
// in one growing block (a byte vector or a string) at a position of their own.
template <class Block>
int ReadBlock(const Block& data, int64_t& position, void* buffer, int count) {
    const auto size = static_cast<int64_t>(data.size());
    if (count <= 0 || position >= size)
        return 0;
    int64_t n = std::min<int64_t>(count, size - position);
    std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(n));
    position += n;
    return static_cast<int>(n);
}

template <class Block>
int WriteBlock(Block& data, int64_t& position, const void* buffer, int count) {
    if (count <= 0)
        return 0;
    // A position sought far beyond the end must not overflow the sum: such
    // an end counts as too large (-1).
    const int64_t end =
        position > std::numeric_limits<int64_t>::max() - count ? -1 : position + count;
    CheckMemorySize(end);
    if (end > static_cast<int64_t>(data.size()))
        data.resize(static_cast<std::size_t>(end));
    std::memcpy(data.data() + position, buffer, static_cast<std::size_t>(count));
    position = end;
    return count;
}

template <class Block>
int64_t SeekBlock(const Block& data, int64_t& position, int64_t offset, TSeekOrigin origin) {
    int64_t target = SeekTarget(offset, origin, position, static_cast<int64_t>(data.size()));
    if (target >= 0)
        position = target;
    return position;
}

template <class Block> void ResizeBlock(Block& data, int64_t& position, int64_t size) {
    CheckMemorySize(size);
    data.resize(static_cast<std::size_t>(size));
    if (position > size)
        position = size;
}

} // namespace

// ---------------------------------------------------------------------------
// TMemoryStream

int TMemoryStream::Read(void* buffer, int count) {
    return ReadBlock(data_, position_, buffer, count);
}

int TMemoryStream::Write(const void* buffer, int count) {
    return WriteBlock(data_, position_, buffer, count);
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    return SeekBlock(data_, position_, offset, origin);
}

void TMemoryStream::SetSize(int64_t size) {
    ResizeBlock(data_, position_, size);
}

void TMemoryStream::Clear() {
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
    stream->SetPosition(0);
    int64_t size = stream->GetSize();
    SetSize(size);
    position_ = 0;
    int64_t done = 0;
    while (done < size) {
        int n = static_cast<int>(std::min<int64_t>(size - done, 1 << 30));
        stream->ReadBuffer(data_.data() + done, n);
        done += n;
    }
}

void TMemoryStream::SaveToStream(TStream* stream) {
    int64_t done = 0;
    int64_t size = GetSize();
    while (done < size) {
        int n = static_cast<int>(std::min<int64_t>(size - done, 1 << 30));
        stream->WriteBuffer(data_.data() + done, n);
        done += n;
    }
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

void TMemoryStream::SaveToFile(const AnsiString& fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(&file);
}

// ---------------------------------------------------------------------------
// TStringStream

TStringStream::TStringStream(const AnsiString& text) : data_(text.std_str()) {}

int TStringStream::Read(void* buffer, int count) {
    return ReadBlock(data_, position_, buffer, count);
}

int TStringStream::Write(const void* buffer, int count) {
    return WriteBlock(data_, position_, buffer, count);
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
    return SeekBlock(data_, position_, offset, origin);
}

void TStringStream::SetSize(int64_t size) {
    ResizeBlock(data_, position_, size);
}

AnsiString TStringStream::ReadString(int count) {
    if (count <= 0 || position_ >= GetSize())
        return AnsiString();
    int64_t n = std::min<int64_t>(count, GetSize() - position_);
    AnsiString s(data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return s;
}

void TStringStream::WriteString(const AnsiString& text) {
    Write(text.data(), text.Length());
}

// ---------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const AnsiString& fileName, uint16_t mode) : fileName_(fileName) {
    if (mode == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw EFCreateError(AnsiString::Format("Cannot create file \"%s\". %s",
                                                   fileName.c_str(), std::strerror(errno)));
        return;
    }
    int access = mode & 0x0003;
    int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
    if (fd_ >= 0) {
        struct stat st;
        // A directory opens read-only on POSIX but is no file to stream.
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            errno = EISDIR;
        }
    }
    if (fd_ < 0)
        throw EFOpenError(AnsiString::Format("Cannot open file \"%s\". %s", fileName.c_str(),
                                             std::strerror(errno)));
}

TFileStream::~TFileStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

int TFileStream::Read(void* buffer, int count) {
    if (count <= 0)
        return 0;
    int done = 0;
    while (done < count) {
        ssize_t n =
            ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

int TFileStream::Write(const void* buffer, int count) {
    if (count <= 0)
        return 0;
    int done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done,
                            static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (pos < 0)
        pos = ::lseek(fd_, 0, SEEK_CUR);
    return static_cast<int64_t>(pos);
}

void TFileStream::SetSize(int64_t size) {
    if (size < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw EStreamError(AnsiString::Format("Cannot set the size of \"%s\". %s",
                                              fileName_.c_str(),
                                              std::strerror(size < 0 ? EINVAL : errno)));
    if (GetPosition() > size)
        SetPosition(size);
}

// ---------------------------------------------------------------------------
// TStrings, TStringList

TStringsIndexer::Item::Item(TStrings* owner, int index)
    : owner_(owner), index_(index), value_(&owner->Get(index)) {}

TStringsIndexer::Item& TStringsIndexer::Item::operator=(const AnsiString& s) {
    owner_->Put(index_, s);
    value_ = &owner_->Get(index_);
    return *this;
}

TStringsIndexer::Item TStringsIndexer::operator[](int index) {
    return Item(owner_, index);
}

const AnsiString& TStringsIndexer::operator[](int index) const {
    return static_cast<const TStrings*>(owner_)->Get(index);
}

TStringsObjects::Item::Item(TStrings* owner, int index)
    : owner_(owner), index_(index), object_(owner->GetObject(index)) {}

TStringsObjects::Item& TStringsObjects::Item::operator=(TObject* object) {
    owner_->PutObject(index_, object);
    object_ = object;
    return *this;
}

int TStrings::Add(const AnsiString& s) {
    int index = Count();
    Insert(index, s);
    return index;
}

void TStrings::AddStrings(const TStrings* other) {
    if (!other)
        return;
    TStringsUpdate update(this);
    int n = other->Count();
    for (int i = 0; i < n; ++i)
        AddObject(other->Get(i), other->GetObject(i));
}

int TStrings::AddObject(const AnsiString& s, TObject* object) {
    TStringsUpdate update(this);
    const int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* object) {
    TStringsUpdate update(this);
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

void TStrings::Exchange(int index1, int index2) {
    TStringsUpdate update(this);
    const AnsiString first = Get(index1);
    TObject* firstObject = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, first);
    PutObject(index2, firstObject);
}

void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    TStringsUpdate update(this);
    const AnsiString s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
}

int TStrings::IndexOf(const AnsiString& s) const {
    for (int i = 0; i < Count(); ++i)
        if (Get(i).CompareIC(s) == 0)
            return i;
    return -1;
}

AnsiString TStrings::GetText() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i).std_str();
        out += "\r\n";
    }
    return AnsiString(std::move(out));
}

void TStrings::SetText(const AnsiString& text) {
    TStringsUpdate update(this);
    Clear();
    const std::string& s = text.std_str();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            Add(AnsiString(s.substr(start, i - start)));
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < s.size())
        Add(AnsiString(s.substr(start)));
}

void TStrings::SaveToStream(TStream* stream) const {
    AnsiString text = GetText();
    stream->WriteBuffer(text.data(), text.Length());
}

void TStrings::LoadFromStream(TStream* stream) {
    int64_t size = stream->GetSize() - stream->GetPosition();
    if (size < 0 || size > std::numeric_limits<int>::max())
        throw EReadError("Stream read error");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    stream->ReadBuffer(bytes.data(), static_cast<int>(size));
    SetText(AnsiString(std::move(bytes)));
}

void TStrings::SaveToFile(const AnsiString& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(&file);
}

void TStrings::LoadFromFile(const AnsiString& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

void TStrings::Assign(const TPersistent* source) {
    const TStrings* other = dynamic_cast<const TStrings*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this)
        return;
    TStringsUpdate update(this);
    Clear();
    AddStrings(other);
}

void TStrings::BeginUpdate() {
    if (updateCount_++ == 0)
        SetUpdateState(true);
}

void TStrings::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0)
        SetUpdateState(false);
}

AnsiString& TStringList::Get(int index) {
    if (index < 0 || index >= Count())
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    return items_[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, const AnsiString& s) {
    AnsiString& item = Get(index);
    if (sorted_)
        throw EStringListError("Operation not allowed on sorted list");
    BeforeChange();
    item = s;
    AfterChange();
}

void TStringList::Insert(int index, const AnsiString& s) {
    if (sorted_)
        throw EStringListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    InsertItem(index, s, nullptr);
}

void TStringList::InsertItem(int index, const AnsiString& s, TObject* object) {
    BeforeChange();
    items_.insert(items_.begin() + index, s);
    objects_.insert(objects_.begin() + index, object);
    AfterChange();
}

int TStringList::Add(const AnsiString& s) {
    if (!sorted_)
        return TStrings::Add(s);
    int index = 0;
    if (!Find(s, index))
        InsertItem(index, s, nullptr);
    return index;
}

int TStringList::AddObject(const AnsiString& s, TObject* object) {
    if (!sorted_)
        return TStrings::AddObject(s, object);
    int index = 0;
    // An equal string present keeps its own object.
    if (!Find(s, index))
        InsertItem(index, s, object);
    return index;
}

bool TStringList::Find(const AnsiString& s, int& index) const {
    // The first position whose string is not less than s.
    auto at = std::lower_bound(
        items_.begin(), items_.end(), s,
        [](const AnsiString& a, const AnsiString& b) { return a.CompareIC(b) < 0; });
    index = static_cast<int>(at - items_.begin());
    return at != items_.end() && at->CompareIC(s) == 0;
}

void TStringList::SetSorted(bool value) {
    if (value == sorted_)
        return;
    sorted_ = value;
    if (!sorted_ || items_.size() < 2)
        return;
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return items_[a].CompareIC(items_[b]) < 0;
    });
    bool moved = false;
    for (std::size_t i = 0; i < order.size(); ++i)
        moved = moved || order[i] != i;
    if (!moved)
        return;
    std::vector<AnsiString> items;
    std::vector<TObject*> objects;
    for (std::size_t i : order) {
        items.push_back(items_[i]);
        objects.push_back(objects_[i]);
    }
    BeforeChange();
    items_.swap(items);
    objects_.swap(objects);
    AfterChange();
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    BeforeChange();
    items_.erase(items_.begin() + index);
    objects_.erase(objects_.begin() + index);
    AfterChange();
}

void TStringList::Clear() {
    BeforeChange();
    items_.clear();
    objects_.clear();
    AfterChange();
}

TObject* TStringList::GetObject(int index) const {
    const_cast<TStringList*>(this)->Get(index); // the range check
    return objects_[static_cast<std::size_t>(index)];
}

void TStringList::PutObject(int index, TObject* object) {
    Get(index);
    BeforeChange();
    objects_[static_cast<std::size_t>(index)] = object;
    AfterChange();
}

void TStringList::Exchange(int index1, int index2) {
    Get(index1);
    Get(index2);
    BeforeChange();
    std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
    std::swap(objects_[static_cast<std::size_t>(index1)],
              objects_[static_cast<std::size_t>(index2)]);
    AfterChange();
}

void TStringList::BeforeChange() {
    if (GetUpdateCount() == 0) {
        Changing();
    } else if (!changingSent_) {
        changingSent_ = true;
        Changing();
    }
}

void TStringList::AfterChange() {
    if (GetUpdateCount() == 0)
        Changed();
    else
        changePending_ = true;
}

void TStringList::SetUpdateState(bool updating) {
    if (updating)
        return;
    changingSent_ = false;
    if (changePending_) {
        changePending_ = false;
        Changed();
    }
}

void TStringList::Changing() {
    if (OnChanging)
        OnChanging(this);
}

void TStringList::Changed() {
    if (OnChange)
        OnChange(this);
}
