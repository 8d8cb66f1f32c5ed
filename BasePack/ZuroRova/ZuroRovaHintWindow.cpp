// TZuroRovaHintWindow: the balloon of a cell's comment.

#include "ZuroRovaHintWindow.h"

#include "ZuroRovaValues.h"

namespace {

constexpr int kWidth = 159;
constexpr int kHeight = 101;
// The balloon's frame lies inside the non-client area this border makes.
constexpr int kBorder = 15;
constexpr int kTextLeft = 2;

void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

} // namespace

TZuroRovaHintWindow::TZuroRovaHintWindow(TComponent* owner) : THintWindow(owner) {
    SetBorderWidth(kBorder);
}

TRect TZuroRovaHintWindow::CalcHintRect(int, const AnsiString&, void*) {
    return TRect(0, 0, kWidth, kHeight);
}

void TZuroRovaHintWindow::Paint() {
    TCanvas* canvas = GetCanvas();
    TRect r = GetClientRect();
    // The base's paint fills the client area too; its background is not
    // erased.
    canvas->GetBrush()->SetColor(GetColor());
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(r);
    canvas->GetBrush()->SetStyle(bsClear);
    r.Left += kTextLeft;
    canvas->GetFont()->SetColor(clInfoText);
    const WideString text(GetText());
    RECT box = r;
    DrawTextWide(canvas->GetHandle(), text.c_bstr(), text.Length(), &box,
                 DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
}

void TZuroRovaHintWindow::NCPaint(HDC dc) {
    // Around the balloon the border shows the window's colour, as inside it.
    RECT window{};
    GetWindowRect(GetWindowHandle(), &window);
    const int w = window.Width();
    const int h = window.Height();
    HRGN border = CreateRectRgn(0, 0, w, h);
    // The client area starts inside the base's one-pixel frame and the
    // border.
    const int inset = kBorder + 1;
    const TRect client = GetClientRect();
    HRGN inner = CreateRectRgn(inset, inset, inset + client.Width(), inset + client.Height());
    CombineRgn(border, border, inner, RGN_DIFF);
    HBRUSH fill = CreateSolidBrush(ColorToRGB(GetColor()));
    FillRgn(dc, border, fill);
    DeleteObject(fill);
    DeleteObject(inner);
    DeleteObject(border);

    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    const POINT tip[3] = {{0, 27}, {2, 21}, {6, 26}};
    Polygon(dc, tip, 3);
    Line(dc, 5, 22, 15, 15);
    // The frame.
    Line(dc, 15, 15, 15, 89);
    Line(dc, 15, 15, 143, 15);
    Line(dc, 15, 89, 143, 89);
    Line(dc, 143, 15, 143, 90);
    // The shadow, two pixels below and to the right.
    Line(dc, 18, 90, 146, 90);
    Line(dc, 18, 91, 146, 91);
    Line(dc, 144, 18, 144, 90);
    Line(dc, 145, 18, 145, 90);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}
