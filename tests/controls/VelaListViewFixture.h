#pragma once
// A borderless form holding one TVelaListView set up as the graph settings
// dialog's trace list (report view, owner drawn, headers hidden, no
// border), on the layer's headless toolkit and virtual clock, with input
// through the toolkit in the list's client coordinates and its pixels.

#include "controls/VelaListView.h"

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class VelaListViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        Fresh();
    }
    void TearDown() override {
        form.reset();
        LayerTest::Reset();
    }
    // A new form and list, for the next case of a table.
    void Fresh() {
        list = nullptr;
        form.reset();
        form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(10, 10, 400, 200);
        list = new TVelaListView(form.get());
        list->SetBorderStyle(bsNone);
        list->SetViewStyle(vsReport);
        list->SetOwnerDraw(true);
        list->SetShowColumnHeaders(false);
        list->SetBounds(0, 0, 400, 200);
        list->SetParent(form.get());
        Prepare();
    }
    // What a fixture adds to each new list.
    virtual void Prepare() {}

    // Columns of these widths; rows of TAB-free fields (caption first).
    void AddColumn(const char* caption, int width, TAlignment alignment = taLeftJustify) {
        TListColumn* c = list->GetColumns()->Add();
        c->SetCaption(caption);
        c->SetWidth(width);
        c->SetAlignment(alignment);
    }
    TListItem* AddRow(const std::vector<std::string>& fields) {
        TListItem* item = list->GetItems()->Add();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i == 0) {
                item->SetCaption(fields[i].c_str());
            } else {
                item->GetSubItems()->Add(fields[i].c_str());
            }
        }
        return item;
    }
    void Show() {
        form->Show();
        LayerTest::Pump();
    }
    // Through the toolkit's input, in the list's client coordinates.
    void Mouse(RawMouseKind kind, int x, int y, int button = 0) {
        POINT p{x, y};
        MapWindowPoints(list->GetHandle(), form->GetHandle(), &p, 1);
        LayerTest::QtMouse(form->GetHandle(), kind, p, button);
        LayerTest::Pump();
    }
    void Click(int x, int y, int button = 1) {
        Mouse(RawMouseKind::Move, x, y);
        Mouse(RawMouseKind::Press, x, y, button);
        Mouse(RawMouseKind::Release, x, y, button);
    }
    void Key(UINT vk) {
        LayerTest::QtKey(form->GetHandle(), true, vk);
        LayerTest::QtKey(form->GetHandle(), false, vk);
        LayerTest::Pump();
    }
    // The list's pixels after a full repaint.
    CapturedImage Picture() {
        list->Invalidate();
        list->Update();
        LayerTest::Pump();
        return LayerTest::Capture(list->GetHandle());
    }

    // The row's rectangle as the control reports it.
    RECT ItemRect(int index) {
        RECT r{};
        r.Left = LVIR_BOUNDS;
        SendMessageA(list->GetHandle(), LVM_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // How many pixels of the rectangle have the colour.
    static int Count(const CapturedImage& image, const RECT& r, COLORREF colour) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                n += image.At(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }
    // The first and last columns of the rectangle holding a pixel other
    // than `background`; -1, -1 when there is none.
    static std::pair<int, int> InkColumns(const CapturedImage& image, const RECT& r,
                                          COLORREF background) {
        int first = -1;
        int last = -1;
        for (int x = r.Left; x < r.Right; ++x) {
            for (int y = r.Top; y < r.Bottom; ++y) {
                if (image.At(x, y) != background) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        return {first, last};
    }

    std::unique_ptr<TForm> form;
    TVelaListView* list = nullptr;
};
