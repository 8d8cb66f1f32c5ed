#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/ServiceScope.h"
#include "platform/rtl/WideString.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using ClipboardScope = ServiceScope<ClipboardBackend, SetClipboardBackend>;

struct BackendCase {
    const char* name;
    std::shared_ptr<ClipboardBackend> (*make)();
};

const BackendCase kBackends[] = {{"toolkit", MakeToolkitClipboard},
                                 {"memory", MakeMemoryClipboard}};

// Runs the check on the toolkit's clipboard, where the native widgets'
// copies arrive, and on the one in memory.
void OnEachBackend(const std::function<void(ClipboardBackend&)>& check) {
    for (const BackendCase& backend : kBackends) {
        SCOPED_TRACE(backend.name);
        const std::shared_ptr<ClipboardBackend> made = backend.make();
        const ClipboardScope scope(made);
        check(*made);
    }
}

std::string BlockBytes(HGLOBAL handle) {
    const std::size_t size = GlobalSize(handle);
    const void* p = GlobalLock(handle);
    std::string bytes(static_cast<const char*>(p), size);
    GlobalUnlock(handle);
    return bytes;
}

HGLOBAL NewBlock(const std::string& bytes) {
    const HGLOBAL handle = GlobalAlloc(GHND, bytes.size());
    std::memcpy(GlobalLock(handle), bytes.data(), bytes.size());
    GlobalUnlock(handle);
    return handle;
}

TEST(Clipboard, Text) {
    OnEachBackend([](ClipboardBackend& backend) {
        TClipboard* clip = ::Clipboard();

        // Tabs and line breaks of a copied block of cells come back unchanged,
        // in both text formats.
        clip->SetTextBuf("a\tb\r\nc");
        EXPECT_EQ(clip->GetAsText(), "a\tb\r\nc");
        const std::string wide = BlockBytes(clip->GetAsHandle(CF_UNICODETEXT));
        EXPECT_EQ(wide, std::string(reinterpret_cast<const char*>(u"a\tb\r\nc"), 6 * 2 + 2));
        char buffer[4];
        EXPECT_EQ(clip->GetTextBuf(buffer, sizeof buffer), 3);
        EXPECT_STREQ(buffer, "a\tb");

        // Windows-1252 bytes survive inside the program; other programs get the
        // text as UTF-8.
        clip->SetTextBuf("50\xB0 C");
        EXPECT_EQ(clip->GetAsText(), "50\xB0 C");
        const TClipboardData outside = backend.Read();
        ASSERT_NE(outside.Find("text/plain"), nullptr);
        EXPECT_EQ(*outside.Find("text/plain"), "50\xC2\xB0 C");

        // One session: the text and a format of the program's own go out
        // together, in one data object, at the last Close.
        const UINT cells = RegisterClipboardFormat("QV Grid Cells");
        const int before = backend.Changes();
        clip->Open();
        clip->Open();
        clip->SetTextBuf("1\t2");
        clip->SetAsHandle(cells, NewBlock(std::string("\x01\x00\x02", 3)));
        clip->Close();
        EXPECT_EQ(backend.Changes(), before);
        // Inside the session the program reads what it put.
        EXPECT_TRUE(clip->HasFormat(cells));
        clip->Close();
        EXPECT_EQ(backend.Changes(), before + 1);
        const TClipboardData data = backend.Read();
        EXPECT_NE(data.Find("text/plain"), nullptr);
        EXPECT_TRUE(clip->HasFormat(CF_TEXT));
        EXPECT_TRUE(clip->HasFormat(CF_UNICODETEXT));
        EXPECT_TRUE(clip->HasFormat(cells));
        EXPECT_EQ(clip->GetAsText(), "1\t2");
        EXPECT_EQ(BlockBytes(clip->GetAsHandle(cells)), std::string("\x01\x00\x02", 3));

        // Text put by another program reads as UTF-8 and replaces ours.
        TClipboardData foreign;
        foreign.Set("text/plain", "50\xC2\xB0 C");
        backend.Write(foreign);
        EXPECT_EQ(clip->GetAsText(), "50\xC2\xB0 C");
        EXPECT_FALSE(clip->HasFormat(cells));
    });
}

TEST(Clipboard, UnicodeTextAndClear) {
    OnEachBackend([](ClipboardBackend& backend) {
        TClipboard* clip = ::Clipboard();
        const std::u16string text = u"x \u00B0 \u03A9";
        std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        bytes.append(2, '\0');
        clip->SetAsHandle(CF_UNICODETEXT, NewBlock(bytes));
        EXPECT_EQ(clip->GetAsText(), "x \xC2\xB0 \xCE\xA9");
        EXPECT_EQ(BlockBytes(clip->GetAsHandle(CF_UNICODETEXT)), bytes);

        // Both text formats in one session: the UTF-16 text is what others see,
        // the bytes what the program reads.
        clip->Open();
        clip->SetAsHandle(CF_UNICODETEXT, NewBlock(bytes));
        clip->SetTextBuf("x \xB0 ?");
        clip->Close();
        EXPECT_EQ(clip->GetAsText(), "x \xB0 ?");
        EXPECT_EQ(*backend.Read().Find("text/plain"), "x \xC2\xB0 \xCE\xA9");

        const int before = backend.Changes();
        clip->Clear();
        EXPECT_EQ(backend.Changes(), before + 1);
        EXPECT_FALSE(clip->HasFormat(CF_TEXT));
        EXPECT_EQ(clip->GetAsText(), "");
        EXPECT_EQ(clip->GetAsHandle(CF_TEXT), nullptr);
    });
}

TEST(Clipboard, BitmapAndBack) {
    OnEachBackend([](ClipboardBackend&) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(3, 2);
        const TColor colours[2][3] = {{clRed, clLime, clBlue},
                                      {clBlack, clWhite, TColor(0x00123456)}};
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                picture.GetCanvas()->SetPixel(x, y, colours[y][x]);
        }
        ::Clipboard()->Assign(&picture);
        EXPECT_TRUE(::Clipboard()->HasFormat(CF_BITMAP));
        EXPECT_FALSE(::Clipboard()->HasFormat(CF_TEXT));

        TBitmap back;
        back.Assign(::Clipboard());
        ASSERT_EQ(back.GetWidth(), 3);
        ASSERT_EQ(back.GetHeight(), 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(back.GetCanvas()->GetPixel(x, y), colours[y][x]) << x << "," << y;
        }

        ::Clipboard()->SetTextBuf("no picture");
        EXPECT_THROW(back.Assign(::Clipboard()), EConvertError);
        TStringList list;
        EXPECT_THROW(::Clipboard()->Assign(&list), EConvertError);
    });
}

// A component with one streamed property that streams what it owns.
class TClipTestPart : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString Text;

    void GetChildren(const TGetChildProc& proc, TComponent* root) override {
        (void)root;
        for (int i = 0; i < ComponentCount(); ++i)
            proc(Components(i));
    }

protected:
    void DefineProperties(TFiler* filer) override {
        TComponent::DefineProperties(filer);
        filer->DefineProperty(
            "Text", [this](TReader* r) { Text = r->ReadString(); },
            [this](TWriter* w) { w->WriteString(Text); }, !Text.IsEmpty());
    }
};

TEST(Clipboard, ComponentsTravelBesideTheTextsInOneSession) {
    RegisterClass("TClipTestPart", [](TComponent* owner) { return new TClipTestPart(owner); });
    const std::shared_ptr<ClipboardBackend> backend = MakeMemoryClipboard();
    const ClipboardScope scope(backend);
    TClipboard* clip = ::Clipboard();
    const UINT format = ComponentClipboardFormat();
    EXPECT_EQ(format, RegisterClipboardFormat("quarvel component"));

    TClipTestPart part(nullptr);
    part.Text = "outer";
    auto* inner = new TClipTestPart(&part);
    inner->Text = "inner";
    const int before = backend->Changes();
    clip->Open();
    clip->SetComponent(&part);
    clip->SetTextBuf("outer");
    clip->Close();
    EXPECT_EQ(backend->Changes(), before + 1);
    EXPECT_TRUE(clip->HasFormat(format));
    EXPECT_EQ(clip->GetAsText(), "outer");

    TComponent owner(nullptr);
    TComponent* read = clip->GetComponent(&owner, nullptr);
    auto* readPart = dynamic_cast<TClipTestPart*>(read);
    ASSERT_NE(readPart, nullptr);
    EXPECT_EQ(read->GetOwner(), &owner);
    EXPECT_EQ(readPart->Text, "outer");
    ASSERT_EQ(readPart->ComponentCount(), 1);
    EXPECT_EQ(static_cast<TClipTestPart*>(readPart->Components(0))->Text, "inner");
    const std::string stream = BlockBytes(clip->GetAsHandle(format));
    EXPECT_EQ(stream.substr(0, 4), "QVC1");

    // A cut stream is refused and nothing of it stays with the owner.
    clip->SetAsHandle(format, NewBlock(stream.substr(0, stream.size() - 1)));
    EXPECT_THROW(clip->GetComponent(&owner, nullptr), EReadError);
    EXPECT_EQ(owner.ComponentCount(), 1);

    // Text alone holds no component.
    clip->SetTextBuf("plain");
    EXPECT_FALSE(clip->HasFormat(format));
    EXPECT_EQ(clip->GetComponent(&owner, nullptr), nullptr);
    UnRegisterClass("TClipTestPart");
}

TEST(ClipboardFormats, RegisteredNumbersStartAt0xC000AndIgnoreCase) {
    const UINT a = RegisterClipboardFormat("QV Test Format A");
    const UINT b = RegisterClipboardFormat("QV Test Format B");
    EXPECT_GE(a, 0xC000u);
    EXPECT_GE(b, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterClipboardFormat("qv test format a"), a);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}

} // namespace
