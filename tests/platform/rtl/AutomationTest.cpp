/*
 * Drives late-bound automation from both ends: small servers are registered under a name, and the
 * tests create their objects, call members through Variants and check results, errors and
 * lifetimes. A call goes from the Variant's Ole methods to the object's Invoke, which looks the
 * name up among the members added in its constructor. The counted objects share one census, so a
 * test can see when the last reference to an object goes. The fixture registers the counted server
 * before each test and removes the names after it; tests that use the probe register it
 * themselves.
 */
#include "platform/rtl/ComObj.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Objects of the test server count themselves, so that a test sees when the
// last Variant holding one lets it go.
struct Census {
    // Raised by each counted object's constructor and lowered by its destructor, so 0 means that
    // no application or sheet is left.
    int live = 0;
    // One entry per Invoke in the form name/kind/number of arguments, for example "VISIBLE/1/0"
    // for a read without arguments.
    std::vector<std::string> calls;
};

// Shares ownership of the census, so the destructor can still count down even if an object
// outlives the fixture that made it.
class CountedObject : public TOleDispatchObject {
public:
    explicit CountedObject(std::shared_ptr<Census> census) : census_(std::move(census)) {
        ++census_->live;
    }
    ~CountedObject() override { --census_->live; }

    Variant Invoke(const AnsiString& name, TOleInvokeKind kind,
                   const std::vector<Variant>& args) override {
        // The call is recorded before it is passed on, so calls that end in an exception are
        // listed too, with the name as the caller spelled it.
        census_->calls.push_back(std::string(name.c_str()) + "/" +
                                 std::to_string(static_cast<int>(kind)) + "/" +
                                 std::to_string(args.size()));
        return TOleDispatchObject::Invoke(name, kind, args);
    }

protected:
    std::shared_ptr<Census> census_;
};

// A sheet: a name and a 2 x 3 block of values from row 1, column 1.
class Sheet : public CountedObject {
public:
    Sheet(std::shared_ptr<Census> census, int index) : CountedObject(std::move(census)) {
        AddProperty("Name", [index](const std::vector<Variant>&) {
            return Variant("Sheet" + IntToStr(index));
        });
        AddProperty("Value", [](const std::vector<Variant>&) {
            // The bounds come as low and high pairs, one pair per dimension: rows 1 to 2, columns
            // 1 to 3.
            Variant block = VarArrayCreate({1, 2, 1, 3}, varVariant);
            for (int r = 1; r <= 2; ++r) {
                for (int c = 1; c <= 3; ++c) {
                    // Each value spells its own position, so the element at row 2, column 3 is 23
                    // and a mix-up of indices shows at once.
                    block.PutElement(Variant(r * 10 + c), r, c);
                }
            }
            return block;
        });
    }
};

// The application: a property, methods with results, nested objects and
// members that fail.
class Application : public CountedObject {
public:
    // The census is copied to the base, not moved, because the "Sheets" method below still
    // captures it.
    explicit Application(std::shared_ptr<Census> census) : CountedObject(census) {
        AddProperty(
            "Visible", [this](const std::vector<Variant>&) { return Variant(visible_); },
            [this](const std::vector<Variant>&, const Variant& value) {
                visible_ = value.AsBool();
            });
        AddProperty(
            "Cells",
            [this](const std::vector<Variant>& a) {
                // With both indices 0 or 1 the pair maps to one of the four cells: (1, 0) is 2 and
                // (0, 1) is 1. The getter and the setter must use the same formula.
                return cells_[static_cast<std::size_t>(a.at(0).AsInt() * 2 + a.at(1).AsInt())];
            },
            [this](const std::vector<Variant>& a, const Variant& value) {
                cells_[static_cast<std::size_t>(a.at(0).AsInt() * 2 + a.at(1).AsInt())] = value;
            });
        AddMethod("Add", [](const std::vector<Variant>& a) { return VarAdd(a.at(0), a.at(1)); });
        // Each call makes a new sheet that shares the census but holds no reference to the
        // application, so either can be released first.
        AddMethod("Sheets", [census](const std::vector<Variant>& a) {
            return Variant::FromDispatch(std::make_shared<Sheet>(census, a.at(0).AsInt()));
        });
        AddMethod("Keep", [this](const std::vector<Variant>& a) {
            // This copy keeps the passed object alive until another one is kept or the application
            // goes.
            kept_ = a.at(0);
            return Variant();
        });
        AddMethod("Echo", [](const std::vector<Variant>& a) { return a.at(0); });
        // The return type is spelled out because a body that only throws would be deduced as void,
        // which is no member result.
        AddMethod("Protect", [](const std::vector<Variant>&) -> Variant {
            throw Exception("The sheet is protected");
        });
        AddMethod("Overflow", [](const std::vector<Variant>&) -> Variant {
            // A standard exception, unlike the library's Exception above; the caller must get both
            // as EOleException with the message intact.
            throw std::runtime_error("Out of cells");
        });
    }

private:
    bool visible_ = false;
    Variant cells_[4];
    Variant kept_;
};

// Makes a new application per request, or fails in the way a test has chosen through failure_.
class Server : public IOleServer {
public:
    explicit Server(std::shared_ptr<Census> census) : census_(std::move(census)) {}
    std::shared_ptr<IOleDispatch> CreateObject() override {
        if (failure_ == 1) {
            throw Exception("No licence for this class");
        }
        if (failure_ == 2) {
            return nullptr;
        }
        return std::make_shared<Application>(census_);
    }
    // 0 creates normally, 1 throws from the factory, 2 returns no object. It is read at each
    // creation, so a test can switch it after registration.
    int failure_ = 0;

private:
    std::shared_ptr<Census> census_;
};

class Automation : public qvtest::FullStopDecimals {
protected:
    // The base class is set up first and, in TearDown, taken down last, so its settings cover the
    // registration as well.
    void SetUp() override {
        FullStopDecimals::SetUp();
        server_ = std::make_shared<Server>(census_);
        RegisterOleServer("Quarvel.Recorder", server_);
    }
    // Runs after every test, so it also names servers that the test never registered or has
    // already removed.
    void TearDown() override {
        UnregisterOleServer("Quarvel.Recorder");
        UnregisterAutomationServer("Quarvel.Probe");
        UnregisterAutomationServer("Quarvel.Other");
        FullStopDecimals::TearDown();
    }

    // Created with the fixture, before SetUp hands it to the server.
    std::shared_ptr<Census> census_ = std::make_shared<Census>();
    // The test keeps its own reference, so that it can set failure_ on the server that is
    // registered.
    std::shared_ptr<Server> server_;
};

// Members are called by name, ignoring case, as are the servers.
TEST_F(Automation, LateBound) {
    // Each spelling must reach the same server. app dies at the end of a turn, which is why live
    // is 1 again in the next one.
    for (const char* name : {"Quarvel.Recorder", "quarvel.recorder", "QUARVEL.RECORDER"}) {
        SCOPED_TRACE(name);
        Variant app = CreateOleObject(name);
        EXPECT_EQ(app.VType(), varDispatch);
        EXPECT_EQ(census_->live, 1);

        app.OlePropertySet("visible", true);
        EXPECT_TRUE(app.OlePropertyGet("VISIBLE").AsBool());
        // A method call reads a property too, as late-bound callers do.
        EXPECT_TRUE(app.OleFunction("Visible").AsBool());
        app.OlePropertySet("Visible", false);
        EXPECT_FALSE(app.OlePropertyGet("visible").AsBool());

        // An integer and a real argument add up to a real, 5.5.
        EXPECT_EQ(app.OleFunction("add", 2, 3.5).AsDouble(), 5.5);
        // Indexed property: the value comes last.
        app.OlePropertySet("Cells", 1, 0, "x");
        app.OlePropertySet("cells", 0, 1, 7);
        EXPECT_EQ(app.OlePropertyGet("Cells", 1, 0).AsString(), "x");
        EXPECT_EQ(app.OlePropertyGet("CELLS", 0, 1).AsInt(), 7);
        // Cell (1, 1) was never written in this application, so it is still an empty Variant.
        EXPECT_TRUE(app.OlePropertyGet("Cells", 1, 1).IsEmpty());

        // The object receives the name as spelled and the kind of call.
        EXPECT_EQ(census_->calls.front(), "visible/2/1");
        EXPECT_EQ(census_->calls.at(1), "VISIBLE/1/0");
        census_->calls.clear();
    }
    EXPECT_EQ(census_->live, 0);
}

TEST_F(Automation, LateBoundNestedObjectsAreReleasedWithTheirLastVariant) {
    Variant app = CreateOleObject("quarvel.recorder");
    {
        Variant sheet = app.OleFunction("Sheets", 2);
        // The application and one sheet.
        EXPECT_EQ(census_->live, 2);
        EXPECT_EQ(sheet.OlePropertyGet("name").AsString(), "Sheet2");
        // A chain of calls holds each intermediate object only for the call.
        EXPECT_EQ(app.OleFunction("sheets", 3).OlePropertyGet("Name").AsString(), "Sheet3");
        // The third sheet was held by a temporary that ended with the statement, so the count is
        // back at two.
        EXPECT_EQ(census_->live, 2);

        // Copying a Variant shares the object: no new one is counted, and both compare as the same
        // value.
        Variant copy = sheet;
        EXPECT_TRUE(VarSameValue(copy, sheet));
        // Two sheets with the same index are still different objects, as sameness goes by identity
        // and not by content.
        EXPECT_FALSE(VarSameValue(copy, app.OleFunction("Sheets", 2)));
        // Assigning a number drops this Variant's reference; the copy still holds the sheet until
        // it is cleared.
        sheet = 5;
        EXPECT_EQ(census_->live, 2);
        copy.Clear();
        EXPECT_EQ(census_->live, 1);
    }

    // An object the server keeps outlives the caller's Variant; one passed
    // through and returned is the same object.
    Variant sheet = app.OleFunction("Sheets", 4);
    EXPECT_TRUE(VarSameValue(app.OleFunction("Echo", sheet), sheet));
    app.OleProcedure("Keep", sheet);
    sheet.Clear();
    // The application and the sheet in kept_ remain, although the caller has let go of the sheet.
    EXPECT_EQ(census_->live, 2);

    // Objects inside an array go with the array.
    Variant list = VarArrayCreate({1, 2}, varVariant);
    list.PutElement(app.OleFunction("Sheets", 5), 1);
    list.PutElement(app.OleFunction("Sheets", 6), 2);
    // The application, the kept sheet and the two sheets in the array.
    EXPECT_EQ(census_->live, 4);
    EXPECT_EQ(list.GetElement(2).OlePropertyGet("Name").AsString(), "Sheet6");
    list.Clear();
    EXPECT_EQ(census_->live, 2);

    // The server's object lives on after its class is unregistered.
    UnregisterOleServer("QUARVEL.recorder");
    EXPECT_EQ(app.OleFunction("Add", 1, 1).AsInt(), 2);
    // Destroying the application destroys kept_ with it, so both remaining objects go in one step.
    app.Clear();
    EXPECT_EQ(census_->live, 0);
}

TEST_F(Automation, LateBoundFailuresRaiseAndReleaseEverything) {
    // None is registered by default, so outside applications are missing.
    for (const char* name : {"excel.application", "word.application", "", "Quarvel.Recorder2"}) {
        SCOPED_TRACE(name);
        try {
            CreateOleObject(name);
            ADD_FAILURE() << "created";
        } catch (const EOleException&) {
            ADD_FAILURE() << "an object failure instead of a missing class";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.Message, "Invalid class string");
            EXPECT_EQ(e.ErrorCode, kOleClassString);
        }
    }

    // The server is registered and found, but its factory throws, so the failure comes as
    // EOleException with the server's text.
    server_->failure_ = 1;
    try {
        CreateOleObject("Quarvel.Recorder");
        ADD_FAILURE() << "created";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message, "No licence for this class");
    }
    // A factory that returns null is a system error instead, since the server gave no message of
    // its own.
    server_->failure_ = 2;
    try {
        CreateOleObject("Quarvel.Recorder");
        ADD_FAILURE() << "created";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.Message, "Server execution failed");
    }
    // Must go back to 0, or the creation below would fail as well.
    server_->failure_ = 0;

    Variant app = CreateOleObject("Quarvel.Recorder");
    Variant sheet = app.OleFunction("Sheets", 1);
    struct Case {
        const char* name;
        std::function<void()> call;
        // True expects EOleException, for failures thrown by a member's own code; false expects
        // EOleSysError, for calls refused before any member runs.
        bool fromServer;
        const char* message;
    };
    const Case cases[] = {
        {"server raises the class library's exception",
         [&] { app.OleFunction("Protect", sheet, app.OleFunction("Sheets", 9)); }, true,
         "The sheet is protected"},
        {"server raises a standard exception", [&] { app.OleProcedure("overflow", sheet); }, true,
         "Out of cells"},
        {"unknown member", [&] { app.OleFunction("Sheetz", app.OleFunction("Sheets", 9)); }, false,
         "Unknown name"},
        {"write to a read-only property", [&] { sheet.OlePropertySet("Name", "x"); }, false,
         "Member not found"},
        {"unknown member of a nested object",
         [&] { app.OleFunction("Sheets", 2).OleFunction("Protect"); }, false, "Unknown name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Several cases create a sheet inside the argument list or in the middle of a chain;
            // unwinding has to release it, which the count after the handlers checks.
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const EOleException& e) {
            EXPECT_TRUE(c.fromServer);
            EXPECT_EQ(e.Message, c.message);
        } catch (const EOleSysError& e) {
            EXPECT_FALSE(c.fromServer);
            EXPECT_EQ(e.Message, c.message);
        }
        // Arguments and intermediate objects are gone; the caller's remain.
        EXPECT_EQ(census_->live, 2);
    }

    // Members of a Variant that holds no object.
    for (const Variant& none : {Variant(), Variant(3), Variant("Quarvel.Recorder")}) {
        EXPECT_THROW(none.OleFunction("Add", 1, 2), EOleError);
    }
    // A put needs at least the new value, so an empty argument list is refused.
    EXPECT_THROW(app.OleInvoke("Visible", TOleInvokeKind::PropertyPut, {}), EOleSysError);
    // An object is no number, no text and no array.
    EXPECT_THROW(app.AsString(), EConvertError);
    EXPECT_THROW(VarAdd(app, Variant(1)), EConvertError);
    Variant converted;
    // The Try form reports the failed conversion by its result, where AsString above throws.
    EXPECT_FALSE(TryChangeVarType(converted, app, varOleStr));
    EXPECT_EQ(VarArrayDimCount(app), 0);

    sheet.Clear();
    app.Clear();
    EXPECT_EQ(census_->live, 0);
}

TEST_F(Automation, LateBoundArraysHaveTwoDimensionsWithBounds) {
    Variant app = CreateOleObject("Quarvel.Recorder");
    // The block outlives its sheet and the application, because it is a value of its own that
    // holds only numbers.
    const Variant block = app.OleFunction("Sheets", 1).OlePropertyGet("Value");
    app.Clear();
    EXPECT_EQ(census_->live, 0);

    ASSERT_TRUE(VarIsArray(block));
    EXPECT_EQ(block.VType(), varArray | varVariant);
    EXPECT_EQ(VarArrayDimCount(block), 2);
    // Dimensions are numbered from 1: the first is the rows, the second the columns.
    EXPECT_EQ(VarArrayLowBound(block, 1), 1);
    EXPECT_EQ(VarArrayHighBound(block, 1), 2);
    EXPECT_EQ(VarArrayLowBound(block, 2), 1);
    EXPECT_EQ(VarArrayHighBound(block, 2), 3);
    EXPECT_EQ(block.GetElement(2, 3).AsInt(), 23);
    EXPECT_EQ(VarArrayGet(block, {1, 2}).AsInt(), 12);
    // As one list the last index runs fastest.
    EXPECT_EQ(block.ArrayHigh(), 6);
    // Row 1 takes places 1 to 3, so place 4 is row 2, column 1, which holds 21.
    EXPECT_EQ(block.ArrayItem(4).AsInt(), 21);

    // Bounds need not start at 1; a put leaves copies as they were.
    Variant grid = VarArrayCreate({0, 1, -2, 2}, varVariant);
    EXPECT_EQ(VarArrayLowBound(grid, 2), -2);
    EXPECT_TRUE(grid.GetElement(0, -2).IsEmpty());
    // Arrays are copied by value as far as the caller can see: the two writes that follow must not
    // show up here.
    Variant copy = grid;
    VarArrayPut(grid, Variant("corner"), {1, 2});
    grid.PutElement(Variant(-1), 0, -2);
    EXPECT_EQ(grid.GetElement(1, 2).AsString(), "corner");
    EXPECT_EQ(grid.GetElement(0, -2).AsInt(), -1);
    EXPECT_TRUE(copy.GetElement(1, 2).IsEmpty());
    EXPECT_FALSE(VarSameValue(copy, grid));
    // Same elements in another shape are another value.
    EXPECT_FALSE(VarSameValue(VarArrayCreate({1, 2, 1, 3}, varVariant),
                              VarArrayCreate({1, 3, 1, 2}, varVariant)));
    EXPECT_TRUE(VarSameValue(VarArrayCreate({1, 2, 1, 3}, varVariant),
                             VarArrayCreate({1, 2, 1, 3}, varVariant)));

    // The one-dimensional arrays of values have the same bounds and access.
    const Variant values = Variant::FromArray({Variant(4), Variant("b")});
    EXPECT_EQ(VarArrayDimCount(values), 1);
    EXPECT_EQ(VarArrayLowBound(values, 1), 1);
    EXPECT_EQ(VarArrayHighBound(values, 1), 2);
    EXPECT_EQ(values.GetElement(2).AsString(), "b");

    // Typed elements start at zero and take values converted to their kind.
    Variant reals = VarArrayCreate({1, 2, 1, 2}, varDouble);
    // The element type is part of the array's type, and untouched elements already have it, here
    // as 0.0.
    EXPECT_EQ(reals.VType(), varArray | varDouble);
    EXPECT_EQ(reals.GetElement(2, 2).VType(), varDouble);
    // The text is converted on the way in, so the element reads back as a real and not as a
    // string.
    reals.PutElement(Variant("2.5"), 1, 2);
    EXPECT_EQ(reals.GetElement(1, 2).VType(), varDouble);
    EXPECT_EQ(reals.GetElement(1, 2).AsDouble(), 2.5);
    // The conversion fails before anything is stored, so the element keeps its 0.0.
    EXPECT_THROW(reals.PutElement(Variant("many"), 1, 1), EConvertError);
    EXPECT_EQ(reals.GetElement(1, 1).AsDouble(), 0.0);
    EXPECT_EQ(VarArrayCreate({1, 1}, varOleStr).GetElement(1).VType(), varOleStr);

    struct Access {
        const char* name;
        // An initializer_list does not own its numbers. They last as long as the outside array
        // initialised below, so an Access must not be copied to somewhere that outlives it.
        std::initializer_list<int> indices;
        const char* message;
    };
    // The message gives the indices as passed and then the bounds of every dimension. A wrong
    // number of indices is reported in the same form as a value out of range.
    const Access outside[] = {
        {"row past the high bound",
         {3, 1},
         "Variant array index (3, 1) out of bounds (1..2, 1..3)"},
        {"row below the low bound",
         {0, 1},
         "Variant array index (0, 1) out of bounds (1..2, 1..3)"},
        {"column past the high bound",
         {2, 4},
         "Variant array index (2, 4) out of bounds (1..2, 1..3)"},
        {"one index for two dimensions", {1}, "Variant array index (1) out of bounds (1..2, 1..3)"},
        {"three indices", {1, 1, 1}, "Variant array index (1, 1, 1) out of bounds (1..2, 1..3)"},
    };
    // Writes go to a copy because block is const; comparing the two after the loop proves that no
    // failed put changed an element.
    Variant target = block;
    for (const Access& a : outside) {
        SCOPED_TRACE(a.name);
        try {
            VarArrayGet(block, a.indices);
            ADD_FAILURE() << "read";
        } catch (const EVariantBadIndexError& e) {
            EXPECT_EQ(e.Message, a.message);
        }
        EXPECT_THROW(VarArrayPut(target, Variant(1), a.indices), EVariantBadIndexError);
    }
    EXPECT_TRUE(VarSameValue(target, block));

    // Dimension numbers run from 1 to 2 here, so both 3 and 0 are refused. A Variant that is no
    // array at all raises the general EVariantError instead.
    EXPECT_THROW(VarArrayLowBound(block, 3), EVariantBadIndexError);
    EXPECT_THROW(VarArrayHighBound(block, 0), EVariantBadIndexError);
    EXPECT_THROW(VarArrayLowBound(Variant(1), 1), EVariantError);
    EXPECT_THROW(Variant(1).GetElement(1), EVariantError);
    EXPECT_EQ(VarArrayDimCount(Variant("x")), 0);

    // An empty dimension is allowed; bad bound lists and sizes are refused.
    const Variant empty = VarArrayCreate({1, 0, 1, 5}, varVariant);
    EXPECT_EQ(empty.ArrayHigh(), 0);
    EXPECT_THROW(empty.GetElement(1, 1), EVariantBadIndexError);
    // Three numbers leave a low bound without its high one.
    EXPECT_THROW(VarArrayCreate({1, 2, 1}, varVariant), EVariantError);
    EXPECT_THROW(VarArrayCreate({}, varVariant), EVariantError);
    // 3 is more than one below 5, so this is a reversed range and not an empty one.
    EXPECT_THROW(VarArrayCreate({5, 3}, varVariant), EVariantError);
    // 2^20 rows by 2^20 columns would be 2^40 elements; the product has to be checked in a type
    // wider than 32 bits.
    EXPECT_THROW(VarArrayCreate({1, 1 << 20, 1, 1 << 20}, varVariant), EVariantError);
    // The full int range has 2^32 indices, a count that itself overflows 32 bits. The low bound is
    // written as a difference because 2147483648 does not fit an int.
    EXPECT_THROW(VarArrayCreate({-2147483647 - 1, 2147483647}, varVariant), EVariantError);
    EXPECT_THROW(VarArrayCreate({1, 2}, varDispatch), EVariantError);
}

// A registered application answering with what it was given, to see the
// arguments as a server receives them.
class Probe : public TOleDispatchObject {
public:
    Probe() {
        AddMethod("Describe", [](const std::vector<Variant>& a) {
            AnsiString out;
            for (std::size_t i = 0; i < a.size(); ++i) {
                // A left-out argument is recognised before any conversion to text is tried and
                // shows as "-", so the result still has one entry per position.
                out += OleArgMissing(a, i) ? AnsiString("-") : a[i].AsString();
                out += ";";
            }
            return Variant(out);
        });
        AddMethod("Pair", [](const std::vector<Variant>& a) {
            // Takes the least and the greatest number allowed; a call with one or three arguments
            // ends here with the parameter count error, before a[1] is read.
            OleCheckArgCount(a, 2, 2);
            return VarAdd(a[0], a[1]);
        });
        AddProperty(
            "Ratio", [this](const std::vector<Variant>&) { return Variant(ratio_); },
            [this](const std::vector<Variant>&, const Variant& value) {
                // The check comes before the assignment, so a refused value, zero included, leaves
                // the ratio as it was.
                if (value.AsDouble() <= 0) {
                    throw Exception("The ratio must be positive");
                }
                ratio_ = value.AsDouble();
            });
    }

private:
    double ratio_ = 1;
};

// Registers a factory that makes a new probe per creation. If made is given, the factory keeps the
// pointer and counts through it, so the int must live as long as creations can happen.
void RegisterProbe(int* made = nullptr) {
    RegisterAutomationServer("Quarvel.Probe", [made] {
        if (made != nullptr) {
            ++*made;
        }
        return std::make_shared<Probe>();
    });
}

// The code an automation failure carries, -1 for a server's own failure.
int32_t CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EOleException&) {
        return -1;
    } catch (const EOleSysError& e) {
        return e.ErrorCode;
    }
    return 0;
}

TEST_F(Automation, Calls) {
    RegisterProbe();
    const Variant app = CreateOleObject("quarvel.PROBE");
    ASSERT_EQ(app.VType(), varDispatch);

    // The four kinds of call, by name in any case.
    app.OlePropertySet("ratio", 2.5);
    EXPECT_EQ(app.OlePropertyGet("RATIO").AsDouble(), 2.5);
    // A method call on a property without arguments reads it.
    EXPECT_EQ(app.OleFunction("Ratio").AsDouble(), 2.5);
    EXPECT_EQ(app.OleFunction("pair", 2, 3).AsInt(), 5);
    EXPECT_NO_THROW(app.OleProcedure("Pair", 1, 1));

    // A left-out argument arrives as the error value the server recognises;
    // a by-reference argument passes the value it refers to at the call.
    EXPECT_EQ(EmptyParam.VType(), varError);
    // The standard code for a parameter that was not found, by which a server tells an omitted
    // argument from an empty one. The cast is needed because the constant exceeds the positive
    // range of int32_t.
    EXPECT_EQ(EmptyParam.ErrorCode(), static_cast<int32_t>(0x80020004));
    Variant target(7);
    // ref points at target and holds no copy, so target must outlive it, and the type it reports
    // is that of target at the moment.
    const Variant ref = Variant::ByRef(target);
    EXPECT_TRUE(ref.IsByRef());
    EXPECT_EQ(ref.VType(), varByRef | varInteger);
    target = Variant("late");
    // Between making ref and this call the number 7 was replaced by a text; the server sees
    // "late", with no trace of the reference.
    EXPECT_EQ(app.OleFunction("Describe", 1, EmptyParam, ref).AsString(), "1;-;late;");
}

TEST_F(Automation, CallErrors) {
    RegisterProbe();
    const Variant app = CreateOleObject("Quarvel.Probe");
    struct Case {
        const char* name;
        std::function<void()> call;
        int32_t code;
    };
    // Codes other than -1 come from the lookup and the argument check; -1 marks the one case where
    // the probe's setter itself refuses.
    const Case cases[] = {
        {"unknown member", [&] { app.OleFunction("Nothing"); }, kOleUnknownName},
        {"too few arguments", [&] { app.OleFunction("Pair", 1); }, kOleBadParamCount},
        {"too many arguments", [&] { app.OleFunction("Pair", 1, 2, 3); }, kOleBadParamCount},
        {"put without a setter", [&] { app.OlePropertySet("Describe", 1); }, kOleMemberNotFound},
        {"refused value", [&] { app.OlePropertySet("Ratio", -1); }, -1},
        {"unregistered identifier", [] { CreateOleObject("Quarvel.Nobody"); }, kOleClassString},
        {"no running instance of an unregistered identifier",
         [] { GetActiveOleObject("Quarvel.Nobody"); }, kOleClassString},
        {"class identifier of an unregistered identifier",
         [] { ProgIDToClassID("Quarvel.Nobody"); }, kOleClassString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeOf(c.call), c.code);
    }
    // The codes are compared as unsigned because as int32_t these values are negative.
    EXPECT_EQ(static_cast<uint32_t>(kOleClassString), 0x800401F3u);
    EXPECT_EQ(static_cast<uint32_t>(kOleUnknownName), 0x80020006u);
    EXPECT_EQ(static_cast<uint32_t>(kOleBadParamCount), 0x8002000Eu);

    // The server's own message, and the class string's text.
    try {
        // Zero is the edge of the setter's check, where the table above used -1.
        app.OlePropertySet("Ratio", 0);
        ADD_FAILURE() << "a refused value raises";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message, "The ratio must be positive");
    }
    try {
        CreateOleObject("Quarvel.Nobody");
        ADD_FAILURE() << "an unregistered identifier raises";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.Message, "Invalid class string");
    }
    // A refused value leaves the property as it was.
    EXPECT_EQ(app.OlePropertyGet("Ratio").AsDouble(), 1.0);
}

TEST_F(Automation, RegistrationAndRunningInstance) {
    int made = 0;
    RegisterProbe(&made);

    // Registered but not running.
    EXPECT_EQ(CodeOf([] { GetActiveOleObject("Quarvel.Probe"); }), kOleUnavailable);

    // Observes the object without keeping it alive.
    std::weak_ptr<IOleDispatch> watch;
    {
        Variant app = CreateOleObject("Quarvel.Probe");
        watch = app.DispatchObject();
        // Finds the running object and adds a reference; made stays at 1 because the factory is
        // not asked again.
        const Variant active = GetActiveOleObject("QUARVEL.probe");
        EXPECT_TRUE(VarSameValue(active, app));
        EXPECT_EQ(made, 1);

        // Unassigned releases this Variant's reference; the other keeps the
        // object running until it goes too.
        app = Unassigned;
        EXPECT_TRUE(app.IsEmpty());
        EXPECT_FALSE(watch.expired());
    }
    // Nothing but the two Variants owned the object, so the record of running instances does not
    // keep one alive.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(CodeOf([] { GetActiveOleObject("Quarvel.Probe"); }), kOleUnavailable);

    // Each CreateOleObject makes a new object; the last made is the running one.
    const Variant first = CreateOleObject("Quarvel.Probe");
    const Variant second = CreateOleObject("Quarvel.Probe");
    EXPECT_FALSE(VarSameValue(first, second));
    EXPECT_TRUE(VarSameValue(GetActiveOleObject("Quarvel.Probe"), second));
    // One object from the block above and two from here.
    EXPECT_EQ(made, 3);

    // Class identifiers: one per identifier whatever its case.
    RegisterAutomationServer("Quarvel.Other", [] { return std::make_shared<Probe>(); });
    // The identifier stays the same between calls and ignores case, while another name gets
    // another one.
    const TGUID id = ProgIDToClassID("Quarvel.Probe");
    EXPECT_EQ(id, ProgIDToClassID("quarvel.probe"));
    EXPECT_FALSE(id == ProgIDToClassID("Quarvel.Other"));
    const AnsiString text = GUIDToString(id);
    // 32 hex digits, four hyphens and two braces make 38, and the string is indexed from 1.
    EXPECT_EQ(text.Length(), 38);
    EXPECT_EQ(text[1], '{');
    EXPECT_EQ(text[38], '}');

    // Unregistering, in another case, makes the identifier unknown again; a
    // factory that fails reaches the caller as EOleException.
    UnregisterAutomationServer("QUARVEL.PROBE");
    EXPECT_EQ(CodeOf([] { CreateOleObject("Quarvel.Probe"); }), kOleClassString);
    // The explicit return type is needed because the body only throws and would otherwise be
    // deduced as void.
    RegisterAutomationServer("Quarvel.Probe", []() -> std::shared_ptr<IOleDispatch> {
        throw Exception("The application could not start");
    });
    EXPECT_EQ(CodeOf([] { CreateOleObject("Quarvel.Probe"); }), -1);
}

// A class's members, shared by its objects, answer as an object's own
// table does: each object with its own state, names in any case, a later
// member of a name replacing the earlier, and the same failures.
TEST_F(Automation, ClassMembersAreSharedByItsObjects) {
    // The template argument is the state of one object. Each member receives it as its first
    // parameter, so a single table can serve many objects.
    auto cls = std::make_shared<TOleClass<std::shared_ptr<int>>>();
    // On a put the setter gets the new value apart from the indices in a: putting 5, 6 stores 6 +
    // 5 = 11, and putting 4 alone stores 4.
    cls->AddProperty(
        "Count",
        [](const std::shared_ptr<int>& n, const std::vector<Variant>&) { return Variant(*n); },
        [](const std::shared_ptr<int>& n, const std::vector<Variant>& a, const Variant& v) {
            *n = v.AsInt() + (a.empty() ? 0 : a[0].AsInt());
        });
    cls->AddMethod("Twice", [](const std::shared_ptr<int>& n, const std::vector<Variant>&) {
        return Variant(*n * 2);
    });
    // at(1) throws when a single argument is given; the caller must see that as a wrong parameter
    // count and not as a standard exception.
    cls->AddMethod(
        "Arg", [](const std::shared_ptr<int>&, const std::vector<Variant>& a) { return a.at(1); });
    cls->AddMethod("Gone", [](const std::shared_ptr<int>&, const std::vector<Variant>&) {
        return Variant(1);
    });
    // Replaces the method of the name in another case, getter only.
    cls->AddProperty("GONE", [](const std::shared_ptr<int>&, const std::vector<Variant>&) {
        return Variant(2);
    });
    auto first = std::make_shared<int>(3);
    auto second = std::make_shared<int>(10);
    const Variant a = Variant::FromDispatch(cls->MakeObject(first));
    const Variant b = Variant::FromDispatch(cls->MakeObject(second));

    a.OlePropertySet("count", 4);
    b.OlePropertySet("COUNT", 5, 6);
    // Each put reached only its own object's state, although both share the member table.
    EXPECT_EQ(*first, 4);
    EXPECT_EQ(*second, 11);
    EXPECT_EQ(a.OlePropertyGet("Count").AsInt(), 4);
    // A method call reads a property and a property read calls a method.
    EXPECT_EQ(b.OleFunction("Count").AsInt(), 11);
    // Reading a property that is really a method calls it: 11 * 2 = 22.
    EXPECT_EQ(b.OlePropertyGet("twice").AsInt(), 22);
    EXPECT_EQ(a.OleFunction("gone").AsInt(), 2);
    struct Case {
        const char* name;
        std::function<void()> call;
        int32_t code;
    };
    const Case cases[] = {
        {"unknown member", [&] { a.OleFunction("Nothing"); }, kOleUnknownName},
        {"put without a setter", [&] { a.OlePropertySet("Twice", 1); }, kOleMemberNotFound},
        {"put on a replaced member", [&] { a.OlePropertySet("Gone", 1); }, kOleMemberNotFound},
        {"argument beyond those given", [&] { a.OleFunction("Arg", 1); }, kOleBadParamCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeOf(c.call), c.code);
    }
    // The objects hold their class and their state.
    const std::weak_ptr<TOleClass<std::shared_ptr<int>>> held = cls;
    // The last reference held by the test goes, but the objects still refer to the class, so their
    // calls keep working: 4 * 2 = 8.
    cls.reset();
    EXPECT_FALSE(held.expired());
    EXPECT_EQ(a.OleFunction("Twice").AsInt(), 8);
}

// A member that replaces itself while it runs finishes as it began.
TEST_F(Automation, MemberReplacedWhileItRuns) {
    auto object = std::make_shared<TOleDispatchObject>();
    // The member captures a plain pointer; a shared_ptr stored in the object's own table would be
    // a cycle and the object would never be freed.
    TOleDispatchObject* self = object.get();
    // Forty characters exceed the usual small-string buffer, so the captured text lies on the heap
    // and its early destruction would be noticeable.
    const std::string tail(40, 'x');
    object->AddMethod("Once", [self, tail](const std::vector<Variant>&) {
        // This replaces the table entry that is running. The next line still reads the captured
        // tail, so the dispatcher must keep the running function alive until it returns.
        self->AddMethod("once", [](const std::vector<Variant>&) { return Variant("again"); });
        return Variant(AnsiString(("first" + tail).c_str()));
    });
    const Variant v = Variant::FromDispatch(object);
    EXPECT_EQ(v.OleFunction("Once").AsString(), AnsiString(("first" + tail).c_str()));
    // The second call, in another case, finds the replacement.
    EXPECT_EQ(v.OleFunction("ONCE").AsString(), "again");
}

TEST_F(Automation, InitializationIsCountedPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is a success too: the thread was already initialised, and this call needs its own
    // CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // The new thread starts at zero, so its first call gives S_OK even though this thread has
    // counted two.
    std::thread other([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
        EXPECT_EQ(CoInitializeCount(), 0);
    });
    other.join();
    // Both calls on this thread count, the S_FALSE one included, and the other thread's balance
    // has not touched them.
    EXPECT_EQ(CoInitializeCount(), 2);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeCount(), 0);
    // Balanced again: the next one is the first.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

} // namespace
