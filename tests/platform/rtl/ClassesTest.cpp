#include "platform/rtl/Classes.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::ReadFile;

} // namespace

TEST(Component, OwnerDestroysWhatItOwns) {
    static int alive = 0;
    struct TCounted : TComponent {
        explicit TCounted(TComponent* owner) : TComponent(owner) { ++alive; }
        ~TCounted() override { --alive; }
    };
    {
        TComponent owner(nullptr);
        auto* a = new TCounted(&owner);
        auto* b = new TCounted(a);
        new TCounted(&owner);
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_EQ(owner.Components(0), a);
        EXPECT_EQ(b->GetOwner(), a);
        EXPECT_EQ(alive, 3);
        // A component destroyed early leaves its owner's list.
        delete owner.Components(1);
        EXPECT_EQ(owner.ComponentCount(), 1);
        EXPECT_EQ(alive, 2);
        // Moving to another owner.
        TComponent other(nullptr);
        other.InsertComponent(b);
        EXPECT_EQ(a->ComponentCount(), 0);
        EXPECT_EQ(b->GetOwner(), &other);
        EXPECT_EQ(alive, 2);
        other.RemoveComponent(b);
        EXPECT_EQ(b->GetOwner(), nullptr);
        delete b;
        EXPECT_THROW(owner.Components(5), EStringListError);
    }
    EXPECT_EQ(alive, 0);
    TComponent named(nullptr);
    named.SetName("parser");
    named.SetTag(7);
    EXPECT_EQ(named.GetName(), AnsiString("parser"));
    EXPECT_EQ(named.GetTag(), 7);
}

namespace {

// Records into a shared log when it is loaded ("load NAME", with "!" when
// it was not csLoading then) and the states it saw of itself and what it
// owns when its destruction began.
class TStaged : public TComponent {
public:
    TStaged(TComponent* owner, const char* name, std::vector<std::string>& log)
        : TComponent(owner), name_(name), log_(log) {}
    TStaged(TComponent* owner, const char* name, std::vector<std::string>& log, bool control)
        : TComponent(owner, !control), name_(name), log_(log) {}
    ~TStaged() override {
        std::string seen = "die " + name_ + (ComponentState.Contains(csDestroying) ? " D" : " -");
        for (int i = 0; i < ComponentCount(); ++i)
            seen += Components(i)->ComponentState.Contains(csDestroying) ? "D" : "-";
        log_.push_back(seen);
    }
    // As a form or frame finishes its build.
    void FinishBuild() {
        Loaded();
        LoadBuiltComponents();
    }
    void StartBuild() { ComponentState << csLoading; }
    void LoadAgain() { LoadBuiltComponents(); }
    std::function<void()> onLoaded;

protected:
    void Loaded() override {
        const bool was = ComponentState.Contains(csLoading);
        TComponent::Loaded();
        log_.push_back("load " + name_ + (was ? "" : "!"));
        EXPECT_FALSE(ComponentState.Contains(csLoading)) << name_;
        if (onLoaded)
            onLoaded();
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

} // namespace

// A component made while its owner is being built is csLoading until the
// owner, once loaded itself, runs its Loaded; all of them in the order they
// were made, at any depth. A component that opts out (as controls do) and
// one made after the build are never held.
TEST(Component, BuiltComponentsLoadAfterTheirOwnerInCreationOrder) {
    std::vector<std::string> log;
    TStaged form(nullptr, "form", log);
    form.StartBuild();
    auto* a = new TStaged(&form, "a", log);
    auto* control = new TStaged(&form, "control", log, true);
    auto* b = new TStaged(a, "b", log); // owned by a, made while a loads
    auto* c = new TStaged(&form, "c", log);
    auto* underControl = new TStaged(control, "under", log);
    EXPECT_TRUE(a->ComponentState.Contains(csLoading));
    EXPECT_TRUE(b->ComponentState.Contains(csLoading));
    EXPECT_FALSE(control->ComponentState.Contains(csLoading));
    EXPECT_FALSE(underControl->ComponentState.Contains(csLoading));
    // A Loaded that frees a component still due skips it.
    auto* doomed = new TStaged(&form, "doomed", log);
    a->onLoaded = [&] { delete doomed; };
    form.FinishBuild();
    EXPECT_EQ(
        log, (std::vector<std::string>{"load form", "load a", "die doomed -", "load b", "load c"}));
    EXPECT_FALSE(c->ComponentState.Contains(csLoading));
    log.clear();
    form.LoadAgain(); // each only once
    new TStaged(&form, "late", log);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(form.Components(form.ComponentCount() - 1)->ComponentState.Contains(csLoading));
}

// BeforeDestruction marks the component and all it owns csDestroying before
// any destructor runs, also when an owner destroys what it owns; nothing
// sets csDesigning.
TEST(Component, DestructionMarksTheComponentAndAllItOwnsFirst) {
    std::vector<std::string> log;
    auto* top = new TStaged(nullptr, "top", log);
    auto* mid = new TStaged(top, "mid", log);
    new TStaged(mid, "leaf1", log);
    new TStaged(mid, "leaf2", log);
    EXPECT_TRUE(mid->ComponentState.Empty());
    top->BeforeDestruction();
    EXPECT_TRUE(top->ComponentState.Contains(csDestroying));
    EXPECT_TRUE(mid->ComponentState.Contains(csDestroying));
    EXPECT_FALSE(mid->ComponentState.Contains(csDesigning));
    delete top;
    EXPECT_EQ(
        log, (std::vector<std::string>{"die top DD", "die mid DDD", "die leaf2 D", "die leaf1 D"}));

    // An owner destroying what it owns marks each with all it owns before
    // the destructor runs.
    log.clear();
    TComponent owner(nullptr);
    auto* first = new TStaged(&owner, "first", log);
    new TStaged(first, "inner", log);
    new TStaged(&owner, "second", log);
    owner.DestroyComponents();
    EXPECT_EQ(log, (std::vector<std::string>{"die second D", "die first DD", "die inner D"}));
}

TEST(Component, FindComponentIgnoresCaseAndNamesAreUniquePerOwner) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("DSF_0");
    auto* b = new TComponent(&owner);
    b->SetName("DSF_1");
    EXPECT_EQ(owner.FindComponent("dsf_0"), a);
    EXPECT_EQ(owner.FindComponent("DSF_1"), b);
    EXPECT_EQ(owner.FindComponent("DSF_2"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    // A clash in any case is refused and leaves the name as it was.
    EXPECT_THROW(b->SetName("dsf_0"), EComponentError);
    EXPECT_EQ(b->GetName(), AnsiString("DSF_1"));
    try {
        b->SetName("DSF_0");
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message, AnsiString("A component named DSF_0 already exists."));
    }
    b->SetName("dsf_1"); // its own name in another case
    EXPECT_EQ(b->GetName(), AnsiString("dsf_1"));
    // Unnamed components never clash; owners apart never clash.
    new TComponent(&owner);
    new TComponent(&owner);
    TComponent other(nullptr);
    auto* c = new TComponent(&other);
    c->SetName("DSF_0");
    // Taking over a component whose name the new owner has is refused too.
    EXPECT_THROW(owner.InsertComponent(c), EComponentError);
    EXPECT_EQ(c->GetOwner(), &other);
    // A freed component's name is free again.
    delete a;
    EXPECT_EQ(owner.FindComponent("DSF_0"), nullptr);
    owner.InsertComponent(c);
    EXPECT_EQ(owner.FindComponent("dsf_0"), c);
}

TEST(Component, FreeNotificationTellsWhoKeepsAPointer) {
    struct Keeper : TComponent {
        using TComponent::TComponent;
        TComponent* kept = nullptr;
        int removals = 0;
        void Keep(TComponent* c) {
            kept = c;
            if (c != nullptr) {
                c->FreeNotification(this);
            }
        }

    protected:
        void Notification(TComponent* component, TOperation operation) override {
            TComponent::Notification(component, operation);
            if (operation == opRemove && component == kept) {
                kept = nullptr;
                ++removals;
            }
        }
    };
    // Apart from each other: only the free notification tells.
    auto keeper = std::make_unique<Keeper>(nullptr);
    auto* images = new TComponent(nullptr);
    keeper->Keep(images);
    delete images;
    EXPECT_EQ(keeper->kept, nullptr);
    EXPECT_EQ(keeper->removals, 1);
    // The keeper dies first: the kept one forgets it.
    auto* popup = new TComponent(nullptr);
    keeper->Keep(popup);
    keeper.reset();
    delete popup; // must not reach the freed keeper
    // Under one owner: the owner passes the news to everything it owns.
    TComponent form(nullptr);
    auto* label = new Keeper(&form);
    auto* edit = new TComponent(&form);
    label->kept = edit; // no free notification asked for
    delete edit;
    EXPECT_EQ(label->kept, nullptr);
    EXPECT_EQ(label->removals, 1);
    // Asked for twice, told once.
    auto* images2 = new TComponent(nullptr);
    label->Keep(images2);
    images2->FreeNotification(label);
    delete images2;
    EXPECT_EQ(label->removals, 2);
    // Withdrawn, told never.
    auto* action = new TComponent(nullptr);
    label->Keep(action);
    label->RemoveFreeNotification(action);
    delete action;
    EXPECT_EQ(label->removals, 2);
    label->kept = nullptr;
}

class TNamedForTest : public TComponent {
public:
    using TComponent::TComponent;
};

namespace outer::inner {
template <class T> class THolder : public TPersistent {};
} // namespace outer::inner

TEST(Component, ClassNameIsTheOwnClassWithoutNamespace) {
    struct Case {
        const char* name;
        std::unique_ptr<TPersistent> object;
        const char* expected;
    };
    Case cases[] = {
        {"a base class", std::make_unique<TComponent>(nullptr), "TComponent"},
        {"a class of an unnamed namespace, through its base",
         std::make_unique<TNamedForTest>(nullptr), "TNamedForTest"},
        {"a template in nested namespaces", std::make_unique<outer::inner::THolder<int>>(),
         "THolder<int>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->ClassName(), c.expected);
    }
}

TEST(Component, DestructionIsReportedToEveryObserverUntilRemoved) {
    std::vector<const TComponent*> first;
    std::vector<const TComponent*> second;
    const int a = AddComponentDestroyedObserver([&](const TComponent* c) { first.push_back(c); });
    const int b = AddComponentDestroyedObserver([&](const TComponent* c) { second.push_back(c); });
    auto* owner = new TComponent(nullptr);
    auto* owned = new TComponent(owner);
    const TComponent* ownerAddress = owner;
    const TComponent* ownedAddress = owned;
    delete owner;
    // The owner is reported before what it owns goes.
    const std::vector<const TComponent*> expected{ownerAddress, ownedAddress};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    RemoveComponentDestroyedObserver(a);
    delete new TComponent(nullptr);
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 3u);
    RemoveComponentDestroyedObserver(b);
    delete new TComponent(nullptr);
    EXPECT_EQ(second.size(), 3u);
}

TEST(Streams, MemoryStream) {
    TMemoryStream stream;
    EXPECT_EQ(stream.Write("abcdef", 6), 6);
    EXPECT_EQ(stream.GetPosition(), 6);
    EXPECT_EQ(stream.GetSize(), 6);
    stream.SetPosition(2);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 3), 3);
    EXPECT_STREQ(buffer, "cde");
    EXPECT_EQ(stream.Read(buffer, 10), 1);
    EXPECT_EQ(stream.Read(buffer, 10), 0);
    EXPECT_EQ(stream.Seek(-2, soEnd), 4);
    EXPECT_EQ(stream.Seek(-10, soCurrent), 4); // refused, position kept
    stream.SetPosition(10);
    stream.Write("!", 1);
    EXPECT_EQ(stream.GetSize(), 11);
    EXPECT_EQ(stream.Memory()[7], 0);
    stream.SetSize(3);
    EXPECT_EQ(stream.GetPosition(), 3);
    stream.SetPosition(0);
    EXPECT_THROW(stream.ReadBuffer(buffer, 4), EReadError);
    stream.Clear();
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(Streams, StringStreamAndCopy) {
    TStringStream stream("hello");
    EXPECT_EQ(stream.ReadString(2), AnsiString("he"));
    stream.WriteString("LLO world");
    EXPECT_EQ(stream.DataString(), AnsiString("heLLO world"));
    TMemoryStream copy;
    EXPECT_EQ(copy.CopyFrom(&stream, 0), 11);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Memory()), 11), "heLLO world");
    stream.SetPosition(6);
    TStringStream tail;
    tail.CopyFrom(&stream, 5);
    EXPECT_EQ(tail.DataString(), AnsiString("world"));
    EXPECT_THROW(tail.CopyFrom(&stream, 1), EReadError);
    TStringStream binary(AnsiString("a\0b", 3));
    EXPECT_EQ(binary.GetSize(), 3);
}

TEST(Streams, FileStream) {
    const qvtest::TempFolder folder;
    const std::string path = folder.File("stream.bin");
    {
        TFileStream out(path, fmCreate);
        out.WriteBuffer("12345", 5);
        EXPECT_EQ(out.GetSize(), 5);
        out.SetSize(3);
    }
    EXPECT_EQ(ReadFile(path), "123");
    {
        TFileStream in(path, fmOpenRead | fmShareDenyWrite);
        char buffer[4] = {};
        EXPECT_EQ(in.Read(buffer, 4), 3);
        EXPECT_STREQ(buffer, "123");
        EXPECT_EQ(in.Write("x", 1), 0);
    }
    TMemoryStream memory;
    memory.LoadFromFile(path);
    EXPECT_EQ(memory.GetSize(), 3);
    memory.SaveToFile(path);
    std::remove(path.c_str());
    EXPECT_THROW(TFileStream("/nonexistent/dir/f", fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream("/nonexistent/file", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("/tmp", fmOpenRead), EFOpenError);
    try {
        TFileStream missing("/nonexistent/file", fmOpenRead);
    } catch (EStreamError& e) {
        EXPECT_EQ(e.Message.Pos("Cannot open file \"/nonexistent/file\""), 1);
    }
}

TEST(StringList, ChangesAreAnnounced) {
    TStringList list;
    std::vector<std::string> seen; // the text at each announcement
    list.OnChange = [&](TPersistent* sender) {
        EXPECT_EQ(sender, &list);
        seen.push_back(list.GetText().std_str());
    };
    list.Add("a");
    list.Insert(0, "b");
    list.Strings[1] = "c";
    list.Put(0, "d");
    list.Delete(0);
    list.Clear();
    EXPECT_EQ(seen, (std::vector<std::string>{"a\r\n", "b\r\na\r\n", "b\r\nc\r\n", "d\r\nc\r\n",
                                              "c\r\n", ""}));
    // A bad index changes and announces nothing.
    EXPECT_THROW(list.Put(0, "x"), EStringListError);
    EXPECT_EQ(seen.size(), 6u);
    // Read through the indexer, a string is the list's own.
    list.Add("word");
    const AnsiString& word = list.Strings[0];
    EXPECT_EQ(word, AnsiString("word"));
    EXPECT_EQ(list.Strings[0].Length(), 4);
    EXPECT_STREQ(list.Strings[0].c_str(), "word");
    list.Strings[0] = list.Strings[0];
    EXPECT_EQ(list.Get(0), AnsiString("word"));
}

TEST(StringList, AnUpdateAnnouncesItsChangesOnceAtTheOutermostEnd) {
    TStringList list;
    list.Add("old");
    std::vector<std::string> events; // "changing:TEXT" or "change:TEXT"
    list.OnChanging = [&](TPersistent* sender) {
        EXPECT_EQ(sender, &list);
        events.push_back("changing:" + list.GetText().std_str());
    };
    list.OnChange = [&](TPersistent* sender) {
        EXPECT_EQ(sender, &list);
        events.push_back("change:" + list.GetText().std_str());
    };

    // Nested updates: the announcement before the first change sees the
    // old strings, the one after comes only at the outermost end.
    list.BeginUpdate();
    list.BeginUpdate();
    EXPECT_EQ(list.GetUpdateCount(), 2);
    list.Add("a");
    list.Delete(0);
    list.Put(0, "b");
    list.EndUpdate();
    EXPECT_EQ(events, (std::vector<std::string>{"changing:old\r\n"}));
    list.Insert(0, "c");
    list.EndUpdate();
    EXPECT_EQ(list.GetUpdateCount(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"changing:old\r\n", "change:c\r\nb\r\n"}));

    // An update without a change, a failed change inside one, and an end
    // without a beginning announce nothing.
    events.clear();
    list.BeginUpdate();
    EXPECT_THROW(list.Delete(5), EStringListError);
    list.EndUpdate();
    list.EndUpdate();
    EXPECT_EQ(list.GetUpdateCount(), 0);
    EXPECT_TRUE(events.empty());

    // Outside an update every change is announced around itself again.
    list.Add("d");
    EXPECT_EQ(events, (std::vector<std::string>{"changing:c\r\nb\r\n", "change:c\r\nb\r\nd\r\n"}));

    // The whole-list operations are one change each.
    struct Whole {
        const char* name;
        std::function<void()> run;
        const char* text;
    };
    TStringList other;
    other.SetText("x\ny");
    TMemoryStream stream;
    stream.WriteBuffer("p\r\nq\r\nr", 7);
    const Whole wholes[] = {
        {"SetText", [&] { list.SetText("1\n2\n3"); }, "1\r\n2\r\n3\r\n"},
        {"AddStrings", [&] { list.AddStrings(&other); }, "1\r\n2\r\n3\r\nx\r\ny\r\n"},
        {"Assign", [&] { list.Assign(&other); }, "x\r\ny\r\n"},
        {"LoadFromStream",
         [&] {
             stream.SetPosition(0);
             list.LoadFromStream(&stream);
         },
         "p\r\nq\r\nr\r\n"},
    };
    for (const Whole& w : wholes) {
        events.clear();
        w.run();
        ASSERT_EQ(events.size(), 2u) << w.name;
        EXPECT_EQ(events[1], std::string("change:") + w.text) << w.name;
        EXPECT_EQ(list.GetUpdateCount(), 0) << w.name;
    }
    // Inside an update of the caller's, they wait for its end too.
    events.clear();
    {
        TStringsUpdate update(&list);
        list.SetText("z");
        list.Add("w");
        EXPECT_EQ(events.size(), 1u);
    }
    EXPECT_EQ(events.back(), "change:z\r\nw\r\n");
    EXPECT_EQ(events.size(), 2u);
}

namespace {

// A string list that records the primitive steps other operations go
// through: "-i" for a Delete, "+i:s" for an Insert.
class TStepList : public TStringList {
public:
    void Insert(int index, const AnsiString& s) override {
        steps.push_back("+" + std::to_string(index) + ":" + s.std_str());
        TStringList::Insert(index, s);
    }
    void Delete(int index) override {
        steps.push_back("-" + std::to_string(index));
        TStringList::Delete(index);
    }
    // "s=object's tag" for each string, "s" for none.
    std::string Pairs() const {
        std::string out;
        for (int i = 0; i < Count(); ++i) {
            out += (i > 0 ? " " : "") + Get(i).std_str();
            if (const auto* c = dynamic_cast<const TComponent*>(GetObject(i)))
                out += "=" + std::to_string(c->GetTag());
        }
        return out;
    }
    std::vector<std::string> steps;
};

} // namespace

// Objects ride with their strings through every edit and are never freed
// by the list; Move goes through Delete and InsertObject so a list that
// overrides them sees both steps, and each whole operation announces one
// change.
TEST(StringList, ObjectsTravelWithTheirStrings) {
    TComponent a(nullptr), b(nullptr), c(nullptr);
    a.SetTag(1);
    b.SetTag(2);
    c.SetTag(3);
    TStepList list;
    int changes = 0;
    list.OnChange = [&](TPersistent*) { ++changes; };
    EXPECT_EQ(list.AddObject("a", &a), 0);
    list.Add("n");
    list.InsertObject(1, "b", &b);
    list.Objects[2] = &c;
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(list.Pairs(), "a=1 b=2 n=3");
    EXPECT_EQ(static_cast<TObject*>(list.Objects[1]), &b);
    EXPECT_EQ(list.IndexOfObject(&c), 2);
    EXPECT_EQ(list.IndexOfObject(nullptr), -1);
    EXPECT_THROW(list.Objects[3], EStringListError);
    EXPECT_THROW(list.PutObject(-1, &a), EStringListError);

    list.steps.clear();
    changes = 0;
    list.Move(0, 2);
    EXPECT_EQ(list.Pairs(), "b=2 n=3 a=1");
    EXPECT_EQ(list.steps, (std::vector<std::string>{"-0", "+2:a"}));
    EXPECT_EQ(changes, 1);
    list.Move(1, 1);
    EXPECT_EQ(changes, 1);

    list.Exchange(0, 2);
    EXPECT_EQ(list.Pairs(), "a=1 n=3 b=2");
    EXPECT_EQ(changes, 2);
    EXPECT_THROW(list.Exchange(0, 3), EStringListError);
    EXPECT_EQ(list.Pairs(), "a=1 n=3 b=2");

    // Copies carry the objects; a string added plainly carries none, and a
    // deleted string's object is not freed.
    TStringList copy;
    copy.Assign(&list);
    copy.Add("plain");
    EXPECT_EQ(copy.GetObject(2), &b);
    EXPECT_EQ(copy.GetObject(3), nullptr);
    copy.Delete(0);
    copy.Clear();
    EXPECT_EQ(a.GetTag(), 1);

    // Nested updates of the caller's: one OnChange at the outermost end.
    changes = 0;
    list.BeginUpdate();
    list.BeginUpdate();
    list.Move(2, 0);
    list.Objects[1] = nullptr;
    list.EndUpdate();
    EXPECT_EQ(changes, 0);
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.Pairs(), "b=2 a n=3");
}

// A list of another kind keeps no objects: it answers null and ignores
// them, and Exchange and Move still work through its own primitives.
TEST(StringList, AListWithoutObjectsIgnoresThem) {
    class TPlain : public TStrings {
    public:
        int Count() const override { return static_cast<int>(items.size()); }
        using TStrings::Get;
        AnsiString& Get(int index) override { return items.at(static_cast<size_t>(index)); }
        void Insert(int index, const AnsiString& s) override {
            items.insert(items.begin() + index, s);
        }
        void Delete(int index) override { items.erase(items.begin() + index); }
        void Clear() override { items.clear(); }
        std::vector<AnsiString> items;
    } plain;
    TComponent a(nullptr);
    plain.AddObject("x", &a);
    plain.Add("y");
    plain.Add("z");
    EXPECT_EQ(plain.GetObject(0), nullptr);
    EXPECT_EQ(plain.IndexOfObject(&a), -1);
    plain.Exchange(0, 2);
    plain.Move(0, 1);
    EXPECT_EQ(plain.GetText(), AnsiString("y\r\nz\r\nx\r\n"));
}

TEST(StringList, LinesAndText) {
    TStringList list;
    EXPECT_EQ(list.Add("one"), 0);
    list.Add("two");
    list.Insert(1, "between");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings[1], AnsiString("between"));
    list.Strings[1] = "mid";
    EXPECT_EQ(list.Get(1), AnsiString("mid"));
    EXPECT_EQ(list.IndexOf("TWO"), 2);
    EXPECT_EQ(list.IndexOf("none"), -1);
    EXPECT_EQ(list.GetText(), AnsiString("one\r\nmid\r\ntwo\r\n"));
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list.Strings[2], EStringListError);
    EXPECT_THROW(list.Delete(-1), EStringListError);

    list.SetText("a\r\nb\nc\rd\r\n\r\ne");
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Strings[3], AnsiString("d"));
    EXPECT_EQ(list.Strings[4], AnsiString(""));
    EXPECT_EQ(list.Strings[5], AnsiString("e"));
    list.SetText("x\n");
    EXPECT_EQ(list.Count(), 1);
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);

    TStringList copy;
    list.Add("\xB0 bytes");
    copy.Assign(&list);
    EXPECT_EQ(copy.Strings[0], AnsiString("\xB0 bytes"));
    copy.Assign(&copy);
    EXPECT_EQ(copy.Count(), 1);
    TComponent notStrings(nullptr);
    EXPECT_THROW(copy.Assign(&notStrings), EConvertError);
}

TEST(StringList, Files) {
    const qvtest::TempFolder folder;
    const std::string path = folder.File("list.txt");
    TStringList list;
    list.Add("first");
    list.Add("\xE9t\xE9");
    list.SaveToFile(path);
    EXPECT_EQ(ReadFile(path), "first\r\n\xE9t\xE9\r\n");
    TStringList back;
    back.LoadFromFile(path);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Strings[1], AnsiString("\xE9t\xE9"));
    std::remove(path.c_str());
    EXPECT_THROW(back.LoadFromFile(path), EFOpenError);
    EXPECT_THROW(list.SaveToFile("/nonexistent/dir/list.txt"), EFCreateError);
}

TEST(Streams, WriteAtAHugePositionFailsCleanly) {
    // A position taken from a file must not overflow the size computation.
    const int64_t huge = std::numeric_limits<int64_t>::max() - 1;
    TMemoryStream memory;
    memory.Seek(huge, soBeginning);
    EXPECT_THROW(memory.Write("ab", 2), EStreamError);
    EXPECT_EQ(memory.GetSize(), 0);
    TStringStream text("");
    text.Seek(huge, soBeginning);
    EXPECT_THROW(text.Write("ab", 2), EStreamError);
    EXPECT_EQ(text.GetSize(), 0);
}

TEST(StringList, SortedKeepsOrderAndIgnoresDuplicates) {
    TStringList list;
    TObject first;
    TObject second;
    list.Add("pear");
    list.AddObject("Apple", &first);
    list.Add("fig");
    int changes = 0;
    list.OnChange = [&](TPersistent*) { ++changes; };

    // Turning Sorted on sorts what is there, case aside, as one change.
    list.SetSorted(true);
    EXPECT_TRUE(list.GetSorted());
    EXPECT_EQ(list.GetText(), AnsiString("Apple\r\nfig\r\npear\r\n"));
    EXPECT_EQ(list.GetObject(0), &first);
    EXPECT_EQ(changes, 1);

    // New strings go to their place; an equal one changes nothing and
    // answers the present index, its object untouched.
    EXPECT_EQ(list.Add("banana"), 1);
    EXPECT_EQ(list.Add("zucchini"), 4);
    EXPECT_EQ(list.Add("APPLE"), 0);
    EXPECT_EQ(list.AddObject("apple", &second), 0);
    EXPECT_EQ(list.GetObject(0), &first);
    EXPECT_EQ(list.GetText(), AnsiString("Apple\r\nbanana\r\nfig\r\npear\r\nzucchini\r\n"));
    EXPECT_EQ(changes, 3);
    int index = -1;
    EXPECT_TRUE(list.Find("FIG", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("grape", index));
    EXPECT_EQ(index, 3);

    // Placing a string by hand would break the order.
    EXPECT_THROW(list.Insert(0, "zzz"), EStringListError);
    EXPECT_THROW(list.Put(0, "zzz"), EStringListError);
    EXPECT_EQ(list.Count(), 5);

    // Strings copied in land sorted, duplicates dropped.
    TStringList other;
    other.SetText("kiwi\r\nbanana\r\nape\r\n");
    list.AddStrings(&other);
    EXPECT_EQ(list.GetText(),
              AnsiString("ape\r\nApple\r\nbanana\r\nfig\r\nkiwi\r\npear\r\nzucchini\r\n"));

    // Unsorted again, the list appends and keeps duplicates as before.
    list.SetSorted(false);
    EXPECT_EQ(list.Add("ape"), 7);
    list.Insert(0, "zzz");
    EXPECT_EQ(list.Get(0), AnsiString("zzz"));
}
